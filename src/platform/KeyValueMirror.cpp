/*
 * Implements the settings mirror twice. MemoryMirror keeps values in a map and counts writes and
 * synchronize calls. FolderMirror keeps one JSON file per key in a sync folder, holds the values
 * it last read in a map, and watches the folder and each key's file. Its own writes update the map
 * at once, so synchronize reports only changes made elsewhere. Watcher events schedule synchronize
 * once per event-loop turn, and it compares a fresh read of the folder against the map. The folder
 * is checked for owner and permissions before each write, removal and scan; each file is checked
 * before it is read.
 */
#include "platform/KeyValueMirror.h"

#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1StringView fileSuffix(".json");

// Settings keys become file names, so only plain names are accepted: no dots, no separators.
bool isPlainKey(const QString &key)
{
    // Example: "photo_dest-1" passes; "a.b", "../x" and an empty key do not; the cap of 100
    // characters bounds the file name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,100}$"));
    return plain.match(key).hasMatch();
}

// A settings value is small; a larger file is not one of ours.
constexpr qint64 largestFile = 16 * 1024 * 1024;

bool writableByOthers(mode_t mode)
{
    // Example: mode 0664 is refused for its group write bit; 0644 passes.
    return (mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why a key's file cannot be trusted, or none. lstat: a link could lead anywhere.
std::optional<QString> fileRefusal(const QString &path)
{
    struct stat info {};
    // lstat does not follow a symlink, so a link fails the S_ISREG test below, whatever it points
    // to.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("cannot be read");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("is not a regular file");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user");
    if (writableByOthers(info.st_mode))
        return QStringLiteral("can be changed by other users");
    // The limit is 16 MiB; readFolder also reads no more than this.
    if (info.st_size > largestFile)
        return QStringLiteral("is too large");
    return std::nullopt;
}

} // namespace

// MemoryMirror

QVariant MemoryMirror::value(const QString &key) const
{
    return m_values.value(key);
}

void MemoryMirror::setValue(const QString &key, const QVariant &value)
{
    // The count rises even when the value is unchanged, and remove counts a key that was absent.
    ++m_writeCount;
    m_values.insert(key, DefaultsStore::normalized(value));
}

void MemoryMirror::remove(const QString &key)
{
    ++m_writeCount;
    m_values.remove(key);
}

void MemoryMirror::changeExternally(const QMap<QString, QVariant> &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An invalid QVariant marks a key to remove.
        if (it.value().isValid())
            m_values.insert(it.key(), DefaultsStore::normalized(it.value()));
        else
            m_values.remove(it.key());
    }
    // Every key passed is announced, including one whose value did not change.
    Q_EMIT changedExternally(values.keys());
}

// FolderMirror

FolderMirror::FolderMirror(const QString &folderPath, QObject *parent)
    : KeyValueMirror(parent), m_folderPath(QDir::cleanPath(folderPath)),
      m_watcher(new QFileSystemWatcher(this))
{
    // Directory and file events both lead to the same single scheduled scan.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderMirror::scheduleScan);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FolderMirror::scheduleScan);
}

FolderMirror::~FolderMirror() = default;

FolderMirror::Opened FolderMirror::open(const QString &folderPath, QObject *parent)
{
    // A refused folder yields the error, and no mirror is built.
    if (auto refused = checkFolder(folderPath))
        return *refused;
    std::unique_ptr<FolderMirror> mirror(new FolderMirror(folderPath, parent));
    QStringList ignored;
    // The first read announces nothing; files that are refused or unreadable are left out of the
    // map.
    mirror->m_values = mirror->readFolder(&ignored);
    mirror->m_watcher->addPath(mirror->m_folderPath);
    for (auto it = mirror->m_values.cbegin(); it != mirror->m_values.cend(); ++it)
        mirror->m_watcher->addPath(mirror->filePath(it.key()));
    return mirror;
}

std::optional<KeyValueMirrorError> FolderMirror::checkFolder(const QString &folderPath)
{
    struct stat info {};
    // stat follows links, so the folder path may be a link to a directory; the directory it leads
    // to is what gets checked.
    if (folderPath.isEmpty() || ::stat(QFile::encodeName(folderPath).constData(), &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return KeyValueMirrorError{
            QStringLiteral("The sync folder \"%1\" doesn't exist.").arg(folderPath)};
    if (info.st_uid != ::geteuid())
        return KeyValueMirrorError{
            QStringLiteral("The sync folder \"%1\" belongs to another user.").arg(folderPath)};
    if (writableByOthers(info.st_mode))
        return KeyValueMirrorError{
            QStringLiteral("Other users can change the sync folder \"%1\".").arg(folderPath)};
    return std::nullopt;
}

QString FolderMirror::filePath(const QString &key) const
{
    // Example: folder "/s" and key "theme" give "/s/theme.json".
    return m_folderPath + QLatin1Char('/') + key + fileSuffix;
}

QByteArray FolderMirror::encode(const QString &key, const QVariant &value)
{
    return JsonDefaultsStore::encodeDocument({{key, value}});
}

std::optional<QVariant> FolderMirror::decode(const QString &key, const QByteArray &bytes)
{
    bool complete = false;
    const QMap<QString, QVariant> values = JsonDefaultsStore::decodeDocument(bytes, &complete);
    // Rejects a partial document, extra keys, or a file whose key differs from its name, such as
    // "a.json" holding key "b".
    if (!complete || values.size() != 1 || !values.contains(key))
        return std::nullopt;
    return values.value(key);
}

QVariant FolderMirror::value(const QString &key) const
{
    return m_values.value(key);
}

bool FolderMirror::usableFolder()
{
    // Checked again at each use because the folder's owner or permissions can change after open.
    if (auto refused = checkFolder(m_folderPath)) {
        fail(refused->message);
        return false;
    }
    return true;
}

void FolderMirror::setValue(const QString &key, const QVariant &value)
{
    const QVariant normal = DefaultsStore::normalized(value);
    // An invalid result means normalized gave the value no storable form.
    if (!isPlainKey(key) || !normal.isValid()) {
        fail(QStringLiteral("The setting \"%1\" can't be kept in the sync folder.").arg(key));
        return;
    }
    if (!usableFolder())
        return;
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees half a
    // file.
    QSaveFile file(filePath(key));
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("Couldn't write \"%1\": %2").arg(file.fileName(), file.errorString()));
        return;
    }
    // Owner-only permissions let the file pass fileRefusal when it is next read.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(encode(key, normal));
    if (!file.commit()) {
        fail(QStringLiteral("Couldn't write \"%1\": %2").arg(file.fileName(), file.errorString()));
        return;
    }
    // Known before the watcher reports the file, so our own write is never announced as a
    // change from elsewhere.
    m_values.insert(key, normal);
    // The rename on commit replaces the watched file, so its path is added again.
    m_watcher->addPath(filePath(key));
}

void FolderMirror::remove(const QString &key)
{
    // A key that is not plain returns without recording an error.
    if (!isPlainKey(key) || !usableFolder())
        return;
    QFile file(filePath(key));
    // A file that is already gone counts as removed.
    if (file.exists() && !file.remove()) {
        fail(QStringLiteral("Couldn't remove \"%1\": %2").arg(file.fileName(), file.errorString()));
        return;
    }
    // Dropped from the map now, so the scan that follows the deletion finds no difference to
    // report.
    m_values.remove(key);
}

void FolderMirror::scheduleScan()
{
    // A sync service replaces many files at once: read the folder once per burst.
    if (m_scanScheduled)
        return;
    m_scanScheduled = true;
    // The zero-delay timer runs after the current signals are handled, so a burst of events leads
    // to one scan.
    QTimer::singleShot(0, this, &FolderMirror::synchronize);
}

void FolderMirror::synchronize()
{
    // Cleared first, so an event during this scan schedules another.
    m_scanScheduled = false;
    if (!usableFolder())
        return;
    QStringList ignored;
    const QMap<QString, QVariant> current = readFolder(&ignored);

    QStringList changed;
    for (auto it = current.cbegin(); it != current.cend(); ++it) {
        // A new key reads as an invalid QVariant in m_values, which differs from any value read.
        if (m_values.value(it.key()) != it.value())
            changed.append(it.key());
    }
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        // A key whose file is now refused or unreadable is not announced. It still drops out of
        // m_values below, so value() reads it as absent.
        if (!current.contains(it.key()) && !ignored.contains(it.key()))
            changed.append(it.key());
    }
    // The new map holds only accepted files; ignored keys now read as absent.
    m_values = current;

    // Files replaced by rename leave the watch list; watch the ones there now.
    QStringList paths;
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        paths.append(filePath(it.key()));
    const QStringList watched = m_watcher->files();
    for (const QString &path : paths) {
        if (!watched.contains(path))
            m_watcher->addPath(path);
    }
    // The folder itself may have left the watch list, for example when it was replaced.
    if (!m_watcher->directories().contains(m_folderPath))
        m_watcher->addPath(m_folderPath);

    if (!changed.isEmpty())
        Q_EMIT changedExternally(changed);
}

QMap<QString, QVariant> FolderMirror::readFolder(QStringList *ignored) const
{
    QMap<QString, QVariant> values;
    // Hidden and System widen the listing so that no candidate is skipped; isPlainKey then filters
    // the names, and name order keeps the scan order stable.
    const QStringList names = QDir(m_folderPath)
                                  .entryList({QStringLiteral("*") + fileSuffix},
                                             QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        // Example: "theme.json" gives "theme"; "a.b.json" gives "a.b", which is refused.
        const QString key = name.chopped(fileSuffix.size());
        if (!isPlainKey(key))
            continue;
        const QString path = filePath(key);
        // A refused file is never opened.
        if (auto refusal = fileRefusal(path)) {
            qWarning("Sync folder: ignoring \"%s\": it %s", qUtf8Printable(path),
                     qUtf8Printable(*refusal));
            ignored->append(key);
            continue;
        }
        QFile file(path);
        std::optional<QVariant> value;
        if (file.open(QIODevice::ReadOnly))
            value = decode(key, file.read(largestFile));
        if (!value) {
            qWarning("Sync folder: ignoring \"%s\": it holds no readable value",
                     qUtf8Printable(path));
            ignored->append(key);
            continue;
        }
        values.insert(key, *value);
    }
    return values;
}

void FolderMirror::fail(const QString &message)
{
    // Only the latest failure is kept, and a later success does not clear it.
    m_lastError = KeyValueMirrorError{message};
    qWarning("Sync folder: %s", qUtf8Printable(message));
}
