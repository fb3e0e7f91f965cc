/*
 * Tracks mounts by re-reading the mount table on each change. It compares the top mount at each
 * mount point, by mount id, with the previous read. From that it emits unmounts first, then
 * mounts, then card insertions. The card test needs the whole of a volume, mounted below a mount
 * root, not hidden and not the root file system. The volume must then carry a card's folders or
 * sit on a removable, ejectable, non-internal device. Eject finds the mount on the caller's thread
 * and blocks on UDisks2 or umount in the worker pool. Its reply is posted back to the application
 * object's thread.
 */
#include "app/VolumeWatcher.h"

#include "platform/MountTableWatcher.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

#include <array>

namespace {

// umount gets one minute before it is killed.
constexpr int umountTimeoutMs = 60 * 1000;

// Camera makers' video folders, tested in this order below the volume's root.
const std::array<QLatin1String, 4> vendorFolders = {
    QLatin1String("PRIVATE/AVCHD"), QLatin1String("PRIVATE/M4ROOT"), QLatin1String("PRIVATE/JVC"),
    QLatin1String("PRIVATE/CANON")};

// The mount point must lie strictly below a root: with "/media", "/media/card" passes, while
// "/media" itself and "/mediax" fail. cleanPath drops a trailing slash, so "/media/" behaves the
// same.
bool isBelowMountRoot(const QString &mountPoint, const QStringList &mountRoots)
{
    for (const QString &root : mountRoots) {
        const QString cleanRoot = QDir::cleanPath(root);
        const QString prefix =
            cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
        if (mountPoint.startsWith(prefix) && mountPoint.size() > prefix.size())
            return true;
    }
    return false;
}

// A volume the desktop is told to keep out of sight is no card either: a mount point named with
// a leading dot, or one marked x-gvfs-hide (the kernel's table keeps that mark only for some
// mounts; libmount keeps it for the rest).
bool isHiddenVolume(const MountEntry &entry, const QString &userTablePath)
{
    // Cheapest tests first; the last one reads the user mount table from disk on every call.
    static const QString hide = QStringLiteral("x-gvfs-hide");
    if (QFileInfo(entry.mountPoint).fileName().startsWith(QLatin1Char('.')))
        return true;
    if (entry.mountOptions.contains(hide) || entry.superOptions.contains(hide))
        return true;
    return MountTable::readUserOptions(userTablePath).value(entry.mountPoint).contains(hide);
}

bool existsBelow(const QString &root, const QString &relative)
{
    return QFileInfo::exists(root + QLatin1Char('/') + relative);
}

// A card's own folders: DCIM, a vendor's video folder, or MISC beside CLIPINFO.
bool carriesCardFolders(const QString &root)
{
    // DCIM or a single vendor folder is enough, but MISC counts only together with CLIPINFO.
    if (existsBelow(root, QStringLiteral("DCIM")))
        return true;
    for (const QLatin1String &folder : vendorFolders)
        if (existsBelow(root, folder))
            return true;
    return existsBelow(root, QStringLiteral("MISC")) &&
           existsBelow(root, QStringLiteral("CLIPINFO"));
}

// The mount on top at each mount point, by mount point.
QHash<QString, MountEntry> topEntries(const MountTable &table)
{
    QHash<QString, MountEntry> top;
    // QHash::insert replaces, so the last entry for a mount point wins: the mount stacked on top.
    for (const MountEntry &entry : table.entries())
        top.insert(entry.mountPoint, entry); // later entries hide earlier ones
    return top;
}

std::optional<QString> umountVolume(const QString &path)
{
    QProcess umount;
    // "--" ends option parsing, so a mount point starting with a dash is still taken as a path.
    umount.start(QStringLiteral("umount"), {QStringLiteral("--"), path});
    if (!umount.waitForStarted())
        return umount.errorString();
    if (!umount.waitForFinished(umountTimeoutMs)) {
        // After the timeout the process is killed and reaped before this returns.
        umount.kill();
        umount.waitForFinished();
        return QStringLiteral("umount did not finish");
    }
    // Success needs both a normal exit and status 0; otherwise umount's own error text is used, or
    // its exit status when it printed nothing.
    if (umount.exitStatus() == QProcess::NormalExit && umount.exitCode() == 0)
        return std::nullopt;
    const QString said = QString::fromUtf8(umount.readAllStandardError()).trimmed();
    return said.isEmpty() ? QStringLiteral("umount ended with status %1").arg(umount.exitCode())
                          : said;
}

std::optional<QString> ejectThroughUDisks2(UDisks2 &udisks, const QString &device)
{
    const UDisks2::BlockLookup found = udisks.findBlock(device);
    // Uses the service's error when the lookup failed, otherwise a message naming the device.
    if (!found.block)
        return found.error ? found.error->message : QStringLiteral("No disk is known as ") + device;
    if (const auto failure = udisks.unmount(found.block->objectPath))
        return failure->message;
    // With no drive behind the block, unmounting is all there is to do.
    if (found.block->drive.isEmpty())
        return std::nullopt;
    // Power-off fails after a successful unmount, so the message says the card is already
    // unmounted.
    if (const auto failure = udisks.powerOff(found.block->drive))
        return QStringLiteral("The card was unmounted but could not be powered off: ") +
               failure->message;
    return std::nullopt;
}

// Runs on a worker thread: both ways block.
std::optional<QString> ejectNow(const MountEntry &entry, const std::shared_ptr<UDisks2> &udisks)
{
    // UDisks2 is used only for device-backed mounts while the service is reachable; other sources,
    // such as network mounts, go through umount on the mount point.
    if (udisks && entry.source.startsWith(QLatin1String("/dev/")) && udisks->isAvailable())
        return ejectThroughUDisks2(*udisks, entry.source);
    return umountVolume(entry.mountPoint);
}

} // namespace

const VolumeWatcher::Environment &VolumeWatcher::Environment::live()
{
    // Built once; the remaining fields keep their defaults, the live table paths and
    // VolumeFacts::read.
    static const Environment environment = [] {
        Environment made;
        made.mountRoots = defaultMountRoots();
        made.udisks = UDisks2::system();
        return made;
    }();
    return environment;
}

QStringList VolumeWatcher::defaultMountRoots()
{
    return {QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
}

VolumeWatcher::VolumeWatcher(QObject *parent) : VolumeWatcher(Environment::live(), parent) {}

VolumeWatcher::VolumeWatcher(Environment environment, QObject *parent)
    : QObject(parent), m_environment(std::move(environment))
{
    // Volumes already mounted at construction emit nothing; only later changes are compared.
    m_table = MountTable::read(m_environment.mountTablePath).table;
    m_watcher = new MountTableWatcher(m_environment.mountTablePath, this);
    connect(m_watcher, &MountTableWatcher::changed, this, &VolumeWatcher::tableChanged);
}

VolumeWatcher::~VolumeWatcher() = default;

bool VolumeWatcher::isWatching() const
{
    return m_watcher->isWatching();
}

QString VolumeWatcher::errorString() const
{
    return m_watcher->errorString();
}

void VolumeWatcher::tableChanged()
{
    MountTableRead read = MountTable::read(m_environment.mountTablePath);
    // A table that cannot be read would make every volume look unmounted: wait for the next.
    if (read.error)
        return;
    const QHash<QString, MountEntry> before = topEntries(m_table);
    const QHash<QString, MountEntry> after = topEntries(read.table);
    m_table = std::move(read.table);

    // A mount is new when it is the top entry at its point now and its id differs from the
    // previous top there. Mounting over an existing volume therefore yields an unmount of the old
    // one and a mount of the new.
    QList<MountEntry> mounted;
    for (const MountEntry &entry : m_table.entries())
        if (after.value(entry.mountPoint) == entry &&
            before.value(entry.mountPoint).mountId != entry.mountId)
            mounted.append(entry);
    // A point unmounts when it is gone or its top mount id changed.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto now = after.constFind(it.key());
        if (now == after.cend() || now->mountId != it->mountId)
            Q_EMIT volumeUnmounted(QUrl::fromLocalFile(it.key()));
    }
    // All volumeMounted signals go out before any cardInserted, so listeners see the mount first.
    for (const MountEntry &entry : mounted)
        Q_EMIT volumeMounted(QUrl::fromLocalFile(entry.mountPoint));
    for (const MountEntry &entry : mounted)
        if (isMemoryCard(entry, m_table, m_environment))
            Q_EMIT cardInserted(QUrl::fromLocalFile(entry.mountPoint));
}

bool VolumeWatcher::isMemoryCard(const QUrl &volume, const Environment &environment)
{
    if (!volume.isLocalFile())
        return false;
    // Each call re-reads the table; a read error means no card.
    const MountTableRead read = MountTable::read(environment.mountTablePath);
    if (read.error)
        return false;
    // The path is cleaned so a trailing slash still finds the entry.
    const auto entry = read.table.entryAt(QDir::cleanPath(volume.toLocalFile()));
    return entry && isMemoryCard(*entry, read.table, environment);
}

bool VolumeWatcher::isMemoryCard(const MountEntry &entry, const MountTable &table,
                                 const Environment &environment)
{
    // Only the whole of a volume, mounted where removable volumes go, can be a card: a folder
    // bound from inside a volume is a part of it.
    if (entry.root != QLatin1String("/") ||
        !isBelowMountRoot(entry.mountPoint, environment.mountRoots) ||
        isHiddenVolume(entry, environment.userMountTablePath))
        return false;
    // With no facts source, only the folder test can pass; the mount at / is passed so facts can
    // compare against the root device.
    const std::optional<VolumeFacts> facts =
        environment.facts ? environment.facts(entry, table.entryAt(QStringLiteral("/")))
                          : std::nullopt;
    // The root file system is refused even if it carries DCIM.
    if (facts && facts->isRootFileSystem.value_or(false))
        return false;
    // Card folders decide before device facts, so a disk image carrying DCIM still passes.
    if (carriesCardFolders(entry.mountPoint))
        return true;
    if (!facts || facts->isDiskImageOrVirtual || !facts->removability)
        return false;
    const VolumeFacts::Removability &device = *facts->removability;
    // An unknown internal flag counts as external.
    return device.removable && device.ejectable && !device.internal.value_or(false);
}

QList<QUrl> VolumeWatcher::mountedCards(const Environment &environment)
{
    const MountTableRead read = MountTable::read(environment.mountTablePath);
    if (read.error)
        return {};
    const QHash<QString, MountEntry> top = topEntries(read.table);
    QList<QUrl> cards;
    // Only the top mount at each point is tested, so covered mounts are skipped; results follow
    // table order.
    for (const MountEntry &entry : read.table.entries())
        if (top.value(entry.mountPoint) == entry && isMemoryCard(entry, read.table, environment))
            cards.append(QUrl::fromLocalFile(entry.mountPoint));
    return cards;
}

void VolumeWatcher::eject(const QUrl &volume, QObject *context, EjectReply reply,
                          const Environment &environment)
{
    QPointer<QObject> guard(context);
    // Every reply is queued to the application object, so it arrives asynchronously even for the
    // immediate failure below; the guard drops it once context is destroyed.
    const auto answer = [guard, reply](std::optional<QString> failure) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, reply, failure] {
                if (guard)
                    reply(failure);
            },
            Qt::QueuedConnection);
    };
    const QString path = QDir::cleanPath(volume.toLocalFile());
    const MountTableRead read = MountTable::read(environment.mountTablePath);
    const auto entry = read.table.entryAt(path);
    // A non-file URL or an unmounted path is answered with a failure naming the path, without
    // touching the pool.
    if (!volume.isLocalFile() || !entry)
        return answer(QStringLiteral("%1 is not mounted").arg(path));
    // The entry is copied into the task so the blocking eject runs off the calling thread.
    platform::workPool().start(
        [entry = *entry, udisks = environment.udisks, answer] { answer(ejectNow(entry, udisks)); });
}
