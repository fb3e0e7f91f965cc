#pragma once

// Which folders belong to a volume that is there. An unmounted drive, share or home mount leaves
// its mount point behind as a bare folder on the disk beneath, and nothing may be written there:
// the mount points the system knows, mounted now or not, tell such a folder from one that is
// merely missing on a disk that is present.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

// Where the system writes down mount points, mounted now or not. Files and folders that do not
// exist are simply empty.
struct MountPointSources {
    QString mountTable; // the kernel's table (mountinfo): what is mounted now
    QString userTable;  // libmount's utab
    QString fstab;
    QStringList unitFolders; // systemd .mount and .automount units

    // The running system's: /proc/self/mountinfo, /run/mount/utab, /etc/fstab, and the unit
    // folders under /etc/systemd/system and /run/systemd.
    static MountPointSources system();
};

// The mount points the system knows, and the rules for writing near them. Each source is read
// again only once it has changed (the running system's mount table once the kernel marks it);
// mount points seen mounted once are remembered by the object, so one that has gone since still
// counts although no file lists it. Safe to share between threads.
class KnownMountPoints {
public:
    explicit KnownMountPoints(MountPointSources sources = MountPointSources::system());

    // The process's own, reading the running system.
    static std::shared_ptr<KnownMountPoints> shared();

    // The deepest known mount point at or above a path (never "/"), and whether it is mounted now.
    struct Holder {
        QString mountPoint;
        bool mounted = false;

        bool operator==(const Holder &) const = default;
    };
    std::optional<Holder> holderOf(const QString &path);

    // True unless the path lies at or below a known mount point that is not mounted now.
    bool isOnItsVolume(const QString &path);
    // A destination folder that is there: a folder, on its own volume.
    bool isPresentFolder(const QString &path);
    // Whether volumes are mounted in this folder: /media, /media/<user>, /run/media/<user>, /mnt,
    // or a folder that holds a known mount point. A missing folder there is a volume that is away.
    bool isMountPlace(const QString &folder);

    // Makes `folder`, with the folders missing above it where the nearest one that exists is on a
    // volume that is there and is no place where volumes are mounted; with its parent there,
    // only `folder` itself, while the parent is present. The folder it makes in stays open from
    // the check to the last mkdir, so a drive that goes meanwhile never gets a folder made on the
    // disk beneath. An existing folder counts as made. ENODEV when the folder lies on a volume
    // that is away.
    std::optional<std::error_code> makeFolder(const QString &folder);

    // Why a folder's volume is away: the known mount point above it with nothing mounted, or the
    // first missing folder in a place where volumes are mounted. None while its volume is there.
    std::optional<QString> missingMountPoint(const QString &folder);

private:
    // One source file's mount points, kept until the file changes.
    struct Read {
        QDateTime modified;
        qint64 size = -1;
        QStringList mountPoints;
    };
    QStringList mountedNow(bool *readable);
    // The mount points a source lists, parsed again only once the file (or folder) has changed.
    QStringList listed(const QString &path, QStringList (*parse)(const QString &));
    // Every known mount point; those mounted now in `mounted`.
    QStringList known(QStringList *mounted);
    // Where a folder missing below the deepest folder that exists would be made: none when that
    // folder may not get new folders below it.
    std::optional<QString> placeToMake(const QString &folder);

    MountPointSources m_sources;
    std::mutex m_lock;
    QStringList m_seenMounted;
    QHash<QString, Read> m_reads;
};
