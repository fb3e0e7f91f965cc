/*
 * Gathers every place a volume is or may be mounted, from the live and user mount tables, fstab
 * and systemd mount units. It uses them to tell whether a path's volume is present and whether a
 * missing folder may be made. Parsed files are cached by modification time and size under a mutex,
 * and every mount point once seen mounted stays known for the object's life. holderOf finds the
 * deepest known mount point above a path. placeToMake and makeFolder use it so that no folder is
 * created on the disk beneath a volume that is away. makeFolder then creates each level through
 * held directory descriptors.
 */
#include "platform/KnownMountPoints.h"

#include "platform/FolderPaths.h"
#include "platform/LiveMountTable.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which callers treat as listing nothing.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.readAll();
}

QStringList userTableMountPoints(const QString &path)
{
    // The keys of the user options map are its mount points.
    return MountTable::readUserOptions(path).keys();
}

QStringList fstabMountPoints(const QString &path)
{
    QStringList points;
    for (const MountTable::FstabEntry &entry : MountTable::parseFstab(readAllOf(path)))
        points.append(entry.mountPoint);
    return points;
}

QStringList unitMountPointsIn(const QString &folder)
{
    QStringList points;
    // System lists entries that are not regular files, such as links to /dev/null, so masked units
    // are found and then skipped by the empty check below.
    QDirIterator units(folder, {QStringLiteral("*.mount"), QStringLiteral("*.automount")},
                       QDir::Files | QDir::System);
    while (units.hasNext()) {
        const QFileInfo unit(units.next());
        // A masked unit (a link to /dev/null, or empty) mounts nothing.
        const QByteArray text = readAllOf(unit.filePath());
        if (!text.isEmpty())
            points.append(MountTable::unitMountPoint(unit.fileName(), text));
    }
    return points;
}

// A folder split into the deepest part of it that exists and the names below that.
struct Missing {
    QString existing;
    QStringList names;
};

Missing missingBelow(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    // The folder's own name always stays in names, even when it exists. Example: "/mnt/usb/photos"
    // with only /mnt existing gives existing "/mnt" and names ["usb", "photos"].
    Missing split{QFileInfo(clean).path(), {QFileInfo(clean).fileName()}};
    while (split.existing != QLatin1String("/") && !QFileInfo::exists(split.existing)) {
        split.names.prepend(QFileInfo(split.existing).fileName());
        split.existing = QFileInfo(split.existing).path();
    }
    return split;
}

std::error_code lastError()
{
    // Must be read right after the failing call, before close can change errno.
    return {errno, std::generic_category()};
}

} // namespace

MountPointSources MountPointSources::system()
{
    return {MountTable::liveTablePath(),
            MountTable::liveUserTablePath(),
            QStringLiteral("/etc/fstab"),
            {QStringLiteral("/etc/systemd/system"), QStringLiteral("/run/systemd/system"),
             QStringLiteral("/run/systemd/generator"),
             QStringLiteral("/run/systemd/generator.late"),
             QStringLiteral("/run/systemd/transient")}};
}

KnownMountPoints::KnownMountPoints(MountPointSources sources) : m_sources(std::move(sources)) {}

std::shared_ptr<KnownMountPoints> KnownMountPoints::shared()
{
    // One instance serves the whole process; a function-local static is built once, safely across
    // threads.
    static const std::shared_ptr<KnownMountPoints> instance = std::make_shared<KnownMountPoints>();
    return instance;
}

QStringList KnownMountPoints::mountedNow(bool *readable)
{
    // The running system's table is kept between the kernel's marks of change; another table
    // (a test's) is read at each question.
    const MountTableRead live = m_sources.mountTable == MountTable::liveTablePath()
                                    ? currentMountTable()
                                    : MountTable::read(m_sources.mountTable);
    *readable = !live.error;
    QStringList mounted;
    for (const MountEntry &entry : live.table.entries())
        mounted.append(QDir::cleanPath(entry.mountPoint));
    return mounted;
}

QStringList KnownMountPoints::listed(const QString &path, QStringList (*parse)(const QString &))
{
    const QFileInfo info(path);
    // A missing file is keyed by a null time and size -1, so its appearance invalidates the cache.
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    const qint64 size = info.exists() ? info.size() : -1;
    {
        // The lock is released while parsing, so two threads may parse the same file at once; the
        // later insert wins.
        std::lock_guard held(m_lock);
        const auto found = m_reads.constFind(path);
        if (found != m_reads.cend() && found->modified == modified && found->size == size)
            return found->mountPoints;
    }
    QStringList points;
    for (const QString &point : parse(path))
        points.append(QDir::cleanPath(point));
    std::lock_guard held(m_lock);
    // For a unit folder the key is the folder's own time and size, which change when units are
    // added, removed or renamed.
    m_reads.insert(path, Read{modified, size, points});
    return points;
}

QStringList KnownMountPoints::known(QStringList *mountedOut)
{
    bool readable = false;
    const QStringList mounted = mountedNow(&readable);
    QStringList all;
    {
        std::lock_guard held(m_lock);
        // m_seenMounted only grows, so a volume seen once still counts as known after it is
        // unplugged.
        for (const QString &point : mounted)
            if (!m_seenMounted.contains(point))
                m_seenMounted.append(point);
        all = m_seenMounted;
    }
    all += listed(m_sources.userTable, userTableMountPoints);
    all += listed(m_sources.fstab, fstabMountPoints);
    for (const QString &folder : m_sources.unitFolders)
        all += listed(folder, unitMountPointsIn);
    // "/" would hold every path; without it, a path on the root disk has no holder and counts as
    // present.
    all.removeAll(QStringLiteral("/"));
    // An empty point would clean to "" and, with the slash added in isAtOrBelow, match every
    // absolute path.
    all.removeAll(QString());
    if (mountedOut) {
        *mountedOut = mounted;
        // Without a readable table, a mount point is mounted when its device differs from its
        // parent's.
        if (!readable)
            for (const QString &point : std::as_const(all)) {
                // Example: with /mnt/usb on another device than /mnt, something is mounted at
                // /mnt/usb.
                const auto own = deviceOfPath(point);
                const auto parent = deviceOfPath(QFileInfo(point).path());
                if (own && parent && *own != *parent)
                    mountedOut->append(point);
            }
    }
    return all;
}

std::optional<KnownMountPoints::Holder> KnownMountPoints::holderOf(const QString &path)
{
    const QString target = folderpaths::resolved(path);
    QStringList mounted;
    std::optional<QString> deepest;
    for (const QString &point : known(&mounted))
        if (folderpaths::isAtOrBelow(target, point) && (!deepest || point.size() > deepest->size()))
            deepest = point;
    if (!deepest)
        return std::nullopt;
    // mounted comes from the same known() call, so both lists describe one moment.
    return Holder{*deepest, mounted.contains(*deepest)};
}

bool KnownMountPoints::isOnItsVolume(const QString &path)
{
    const std::optional<Holder> holder = holderOf(path);
    // A path below no known mount point counts as present.
    return !holder || holder->mounted;
}

bool KnownMountPoints::isPresentFolder(const QString &path)
{
    return QFileInfo(path).isDir() && isOnItsVolume(path);
}

bool KnownMountPoints::isMountPlace(const QString &folder)
{
    const QString place = folderpaths::resolved(folder);
    const QString parent = QFileInfo(place).path();
    const QStringList places = {QStringLiteral("/media"), QStringLiteral("/run/media"),
                                QStringLiteral("/mnt")};
    // Example: "/media/u" counts because its parent is /media; "/mnt/data" does not, and is a
    // place only when a known mount point lies directly in it.
    if (places.contains(place) || (parent != QLatin1String("/mnt") && places.contains(parent)))
        return true;
    const QStringList points = known(nullptr);
    return std::any_of(points.cbegin(), points.cend(),
                       [&](const QString &point) { return QFileInfo(point).path() == place; });
}

std::optional<QString> KnownMountPoints::placeToMake(const QString &folder)
{
    const Missing missing = missingBelow(folder);
    const QString &existing = missing.existing;
    // An existing part on a known but unmounted volume is refused.
    if (!isOnItsVolume(existing))
        return std::nullopt;
    // The destination's own folder, where the user chose to copy: as present as it looks.
    if (missing.names.size() <= 1)
        return existing;
    // A volume's root is a place to make folders in, even where volumes are mounted.
    QStringList mounted;
    known(&mounted);
    // Example: for "/media/u/disk/photos" with only "/media/u" existing and the disk away,
    // "/media/u" is a mount place that is not itself mounted, so nothing is made.
    if (mounted.contains(folderpaths::resolved(existing)) || !isMountPlace(existing))
        return existing;
    return std::nullopt;
}

std::optional<std::error_code> KnownMountPoints::makeFolder(const QString &folder)
{
    const Missing missing = missingBelow(folder);
    // With one name only, the folder itself is made in its existing parent, which needs no check.
    if (missing.names.size() > 1 && !placeToMake(folder))
        return std::make_error_code(std::errc::no_such_device);
    // The open descriptor pins the existing folder, whatever is mounted over its path later.
    int fd =
        ::open(QFile::encodeName(missing.existing).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    struct stat held {};
    if (::fstat(fd, &held) != 0) {
        const std::error_code error = lastError();
        ::close(fd);
        return error;
    }
    // Checked again after opening: if the volume left or arrived since placeToMake, the held
    // device no longer matches the path's.
    if (!isOnItsVolume(missing.existing) ||
        deviceOfPath(missing.existing) != quint64(held.st_dev)) {
        ::close(fd);
        return std::make_error_code(std::errc::no_such_device);
    }
    // Each level is made in the one above it, held open: never through a path that another
    // volume may show by now.
    for (const QString &name : missing.names) {
        const QByteArray native = QFile::encodeName(name);
        int below = -1;
        // An existing entry is accepted, and openat with O_DIRECTORY then fails unless it is a
        // directory; the umask narrows 0777.
        if (::mkdirat(fd, native.constData(), 0777) == 0 || errno == EEXIST)
            below = ::openat(fd, native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // errno is taken before close can change it.
        const std::error_code error = below < 0 ? lastError() : std::error_code();
        ::close(fd);
        if (below < 0)
            return error;
        fd = below;
    }
    ::close(fd);
    return std::nullopt;
}

std::optional<QString> KnownMountPoints::missingMountPoint(const QString &folder)
{
    // A known mount point above the folder that is not mounted is reported first.
    if (const std::optional<Holder> holder = holderOf(folder); holder && !holder->mounted)
        return holder->mountPoint;
    const Missing missing = missingBelow(folder);
    if (missing.names.size() <= 1 || placeToMake(folder))
        return std::nullopt;
    // Otherwise, the first level that would be made is reported: "/media/u/disk" for
    // "/media/u/disk/photos".
    return QDir::cleanPath(missing.existing + QLatin1Char('/') + missing.names.first());
}
