/*
 * Keeps the listed settings keys in step between the local defaults store and a key-value mirror.
 * start connects to the mirror's external-change signal and to the defaults' change signal, then
 * runs a first merge that fills whichever side lacks a key. After that, changed remote key names
 * and a push flag collect until flush, which the scheduler runs later: it copies remote changes in
 * first, then pushes local differences. While a remote value is being copied in, m_applyingRemote
 * stops pushLocalChanges from sending it back. A folder mirror opened here is owned by this
 * object; a mirror passed to setMirror is not.
 */
#include "model/SettingsSync.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Keychain.h"
#include "platform/Text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QTimer>

#include <utility>

namespace {

// Both stores hold the same objects; data is compared by the JSON it holds when both sides are
// JSON, because two computers may encode one value with different bytes (key order, spacing):
// comparing bytes would make each re-upload its own form of the other's upload for ever.
bool sameValue(const QVariant &local, const QVariant &remote)
{
    // Equal variants need no parsing; otherwise only two byte arrays get the JSON comparison.
    if (local == remote)
        return true;
    if (local.typeId() != QMetaType::QByteArray || remote.typeId() != QMetaType::QByteArray)
        return false;
    QJsonParseError localError, remoteError;
    const QJsonDocument a = QJsonDocument::fromJson(local.toByteArray(), &localError);
    const QJsonDocument b = QJsonDocument::fromJson(remote.toByteArray(), &remoteError);
    // If either side fails to parse, the two count as different, so a push writes the local value
    // over the mirror's.
    return localError.error == QJsonParseError::NoError &&
           remoteError.error == QJsonParseError::NoError && a == b;
}

const QString cloudDestinationsKey = QStringLiteral("cloudDestinations");

} // namespace

SettingsSync::SettingsSync(AppSettings &settings, KeyValueMirror *mirror, QObject *parent)
    : QObject(parent), m_settings(settings), m_store(mirror), m_defaults(settings.defaults())
{
    // The default scheduler uses a zero-delay single shot, which runs the job after control
    // returns to the event loop; because the timer is tied to this object, the job is dropped if
    // the object is destroyed first.
    m_scheduler = [this](std::function<void()> job) {
        QTimer::singleShot(0, this, std::move(job));
    };
}

SettingsSync::~SettingsSync()
{
    // Disconnects both observers so that no signal reaches a destroyed object.
    stop();
}

SettingsSync &SettingsSync::shared()
{
    // Created once on the first call and never deleted; the remembered folder is opened here, but
    // the sync is not started.
    static auto *sync = [] {
        auto *instance = new SettingsSync(AppSettings::shared());
        instance->openRememberedFolder();
        return instance;
    }();
    return *sync;
}

const QStringList &SettingsSync::syncedKeys()
{
    static const QStringList keys = {
        QStringLiteral("destinationPath"),
        QStringLiteral("concurrentFiles"),
        QStringLiteral("concurrentFilesAutomatic"),
        QStringLiteral("preserveFolderStructure"),
        QStringLiteral("verifyMode"),
        QStringLiteral("autoCreateTaskOnInsert"),
        QStringLiteral("autoStartCopy"),
        QStringLiteral("copyOneCardAtATime"),
        QStringLiteral("typeSubfoldersEnabled"),
        QStringLiteral("jpegSubfolderName"),
        QStringLiteral("rawSubfolderName"),
        QStringLiteral("videoSubfolderName"),
        QStringLiteral("allowedExtensions"),
        QStringLiteral("afterCopyOpenFinder"),
        QStringLiteral("afterCopyDeleteOriginals"),
        QStringLiteral("afterCopyEject"),
        QStringLiteral("afterCopyNotify"),
        QStringLiteral("extraDestinations"),
        QStringLiteral("primaryKinds"),
        QStringLiteral("mirrorKinds"),
        QStringLiteral("renameEnabled"),
        QStringLiteral("renamePattern"),
        QStringLiteral("timeShiftDays"),
        QStringLiteral("timeShiftHours"),
        QStringLiteral("timeShiftMinutes"),
        QStringLiteral("presets"),
        QStringLiteral("activePresetName"),
        QStringLiteral("namingEngine"),
        QStringLiteral("folderNameTemplate"),
        QStringLiteral("shootTypes"),
        QStringLiteral("namingRules"),
        QStringLiteral("namingExamples"),
        QStringLiteral("namingFields"),
        QStringLiteral("namePatternSource"),
        QStringLiteral("namePatternIndex"),
        QStringLiteral("namePatternConfirmed"),
        QStringLiteral("useEventKit"),
        QStringLiteral("icsFeeds"),
        QStringLiteral("excludeKeywords"),
        QStringLiteral("cloudDestinations"),
    };
    return keys;
}

QString SettingsSync::syncFolderKey()
{
    return QStringLiteral("syncFolderPath");
}

void SettingsSync::setScheduler(Scheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void SettingsSync::setMirror(KeyValueMirror *mirror)
{
    stop();
    m_store = mirror;
    // The owned folder mirror is dropped when a different mirror replaces it, and kept when it is
    // the one passed in.
    if (m_ownedMirror && m_ownedMirror.get() != mirror)
        m_ownedMirror.reset();
}

std::optional<KeyValueMirrorError> SettingsSync::setSyncFolder(const QString &folderPath)
{
    FolderMirror::Opened opened = FolderMirror::open(folderPath);
    if (auto *error = std::get_if<KeyValueMirrorError>(&opened))
        return *error;
    // Read before setMirror, which stops the sync, so the restart below knows whether the sync had
    // been running.
    const bool wasStarted = isStarted();
    auto mirror = std::move(std::get<std::unique_ptr<FolderMirror>>(opened));
    setMirror(mirror.get());
    m_ownedMirror = std::move(mirror);
    m_folderError.reset();
    // The folder is remembered only after it opened, so a refused folder leaves the earlier choice
    // in place.
    m_defaults.setString(syncFolderKey(), folderPath);
    if (wasStarted)
        start();
    return std::nullopt;
}

QString SettingsSync::syncFolder() const
{
    return m_defaults.stringValue(syncFolderKey()).value_or(QString());
}

void SettingsSync::openRememberedFolder()
{
    const QString folder = syncFolder();
    if (folder.isEmpty())
        return;
    FolderMirror::Opened opened = FolderMirror::open(folder);
    // Unlike setSyncFolder, a refusal here is kept for folderError, and the current mirror stays
    // as it was.
    if (auto *error = std::get_if<KeyValueMirrorError>(&opened)) {
        m_folderError = *error;
        return;
    }
    auto mirror = std::move(std::get<std::unique_ptr<FolderMirror>>(opened));
    setMirror(mirror.get());
    m_ownedMirror = std::move(mirror);
    m_folderError.reset();
}

void SettingsSync::start()
{
    // iCloudSync is read on each call; while it is off, start does nothing and isStarted stays
    // false.
    if (!m_settings.get(settingkeys::iCloudSync) || isStarted() || !m_store)
        return;
    m_observers.append(connect(m_store, &KeyValueMirror::changedExternally, this,
                               &SettingsSync::storeDidChangeExternally));
    m_observers.append(
        connect(&m_defaults, &DefaultsStore::changed, this, &SettingsSync::defaultsDidChange));
    // Synchronizes before the first merge so that the merge sees the mirror's latest values.
    m_store->synchronize();
    firstMerge();
}

void SettingsSync::stop()
{
    for (const QMetaObject::Connection &observer : std::as_const(m_observers))
        disconnect(observer);
    m_observers.clear();
    // Pending work is dropped; a flush that is already scheduled finds the sync stopped and only
    // clears its flag.
    m_pendingRemote.clear();
    m_pushPending = false;
}

void SettingsSync::firstMerge()
{
    for (const QString &key : syncedKeys()) {
        // A key found only in the mirror is copied in, a key found only locally is sent out, and a
        // key absent on both sides is left alone.
        const bool local = m_defaults.contains(key);
        const bool remote = m_store->value(key).isValid();
        if (!local && remote)
            copyRemoteToLocal(key);
        else if (local && !remote)
            m_store->setValue(key, m_defaults.value(key));
        // Both present: each side keeps its value until one of them changes.
    }
}

void SettingsSync::copyRemoteToLocal(const QString &key)
{
    // For the destinations key, the list is captured before the copy so it can be compared with
    // the new list afterwards.
    const bool destinations = key == cloudDestinationsKey;
    const QList<CloudDestination> before =
        destinations ? m_settings.get(settingkeys::cloudDestinations) : QList<CloudDestination>();

    // While this flag is set, pushLocalChanges returns without sending, so the value just copied
    // from the mirror is not pushed back from inside this call.
    m_applyingRemote = true;
    const QVariant remote = m_store->value(key);
    if (remote.isValid())
        m_defaults.setValue(key, remote);
    else
        m_defaults.remove(key);
    // AppSettings re-reads only this key so that its value follows the defaults.
    m_settings.reload(key);
    m_applyingRemote = false;

    if (destinations)
        dropSecretsOfMovedDestinations(before);
}

// A destination whose endpoint or bucket changed through the shared folder would otherwise send
// this computer's secret key's signatures and the user's photos wherever the folder says; the
// folder is less private than the keyring, so the secret must be entered again.
void SettingsSync::dropSecretsOfMovedDestinations(const QList<CloudDestination> &before)
{
    const QList<CloudDestination> &after = m_settings.get(settingkeys::cloudDestinations);
    // Destinations are matched by id, so ones added or removed remotely are skipped. A moved
    // destination has its keyring secret cleared by writing no value; a failure only logs a
    // warning.
    for (const CloudDestination &old : before) {
        for (const CloudDestination &now : after) {
            if (now.id != old.id)
                continue;
            if (now.endpoint != old.endpoint || now.bucket != old.bucket) {
                if (auto error = setKeychainString(std::nullopt, cloudSecretAccount(now.id)))
                    qWarning("Settings sync: %s", qUtf8Printable(error->message));
            }
        }
    }
}

void SettingsSync::applyRemoteChanges(const QStringList &keys)
{
    QStringList kept;
    for (const QString &key : keys) {
        // Keys outside the synced list are ignored, and a repeated key is copied only once.
        if (syncedKeys().contains(key) && !kept.contains(key))
            kept.append(key);
    }
    for (const QString &key : std::as_const(kept))
        copyRemoteToLocal(key);
}

void SettingsSync::pushLocalChanges()
{
    if (m_applyingRemote)
        return;
    for (const QString &key : syncedKeys()) {
        const QVariant local = m_defaults.value(key);
        const QVariant remote = m_store->value(key);
        // With nothing on either side, or the same JSON on both, the key is skipped; otherwise the
        // local side wins and is written to the mirror, or removed from it when absent locally.
        if (!local.isValid() && !remote.isValid())
            continue;
        if (local.isValid() && remote.isValid() && sameValue(local, remote))
            continue;
        if (local.isValid())
            m_store->setValue(key, local);
        else
            m_store->remove(key);
    }
}

void SettingsSync::storeDidChangeExternally(const QStringList &keys)
{
    for (const QString &key : keys) {
        // Keys collect here without duplicates until the next flush.
        if (!m_pendingRemote.contains(key))
            m_pendingRemote.append(key);
    }
    scheduleFlush();
}

void SettingsSync::defaultsDidChange()
{
    // Only a flag is set, because pushLocalChanges compares every synced key and does not need to
    // know which one changed.
    m_pushPending = true;
    scheduleFlush();
}

void SettingsSync::scheduleFlush()
{
    // At most one flush is queued at a time; later events only add to the pending state.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    m_scheduler([this] { flush(); });
}

// Remote changes first, then one push: the push then sees the mirror's newest values as applied
// and never sends an older local value over a change that is still waiting.
void SettingsSync::flush()
{
    if (!isStarted() || !m_store) {
        m_flushScheduled = false;
        return;
    }
    // The pending keys are taken out before the apply, so keys that arrive during it are kept for
    // a later flush.
    const QStringList remote = std::exchange(m_pendingRemote, {});
    if (!remote.isEmpty())
        applyRemoteChanges(remote);
    if (std::exchange(m_pushPending, false))
        pushLocalChanges();
    // The flag is cleared before the recheck so that scheduleFlush can queue another flush for
    // work that arrived during this one.
    m_flushScheduled = false;
    if (!m_pendingRemote.isEmpty() || m_pushPending)
        scheduleFlush();
}
