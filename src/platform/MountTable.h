#pragma once

// The kernel's table of mounts as /proc/self/mountinfo gives it, one entry per line.

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One line of the table, every field decoded (octal escapes such as \040 undone).
struct MountEntry {
    int mountId = 0;
    int parentId = 0;
    quint32 deviceMajor = 0;
    quint32 deviceMinor = 0;
    QString root; // the folder of the file system that is mounted (/ for the whole of it)
    QString mountPoint;
    QStringList mountOptions;   // per mount: rw, nosuid, relatime…
    QStringList optionalFields; // shared:N, master:N, propagate_from:N, unbindable
    // The kernel's type: a FUSE exFAT card shows as "fuseblk", so this never names a card's
    // real file system.
    QString fileSystemType;
    QString source; // a device such as /dev/sdb1, or the file system's own word ("tmpfs", "none")
    QStringList superOptions; // per file system

    bool operator==(const MountEntry &) const = default;
};

// Why the table could not be read, as the user reads it.
struct MountTableError {
    QString message;
};

// What a read gave: the table, or an error and an empty table.
struct MountTableRead;

class MountTable {
public:
    MountTable() = default;
    explicit MountTable(QList<MountEntry> entries) : m_entries(std::move(entries)) {}

    // Where the running process's table lives.
    static QString liveTablePath();

    // Parses mountinfo text. A line that does not have the kernel's shape fails the whole parse,
    // naming the line: a half-read table would make mounted volumes look removed.
    static MountTableRead parse(QByteArrayView text);
    // Reads and parses a table file; the default is the running process's table.
    static MountTableRead read(const QString &path = liveTablePath());

    // libmount's own table of the options a mount was asked for that the kernel does not keep
    // ("x-gvfs-hide" and the like).
    static QString liveUserTablePath();
    // Those options by mount point (its TARGET and OPTS fields); empty when there is no such file.
    static QHash<QString, QStringList> readUserOptions(const QString &path = liveUserTablePath());

    // One line of /etc/fstab: the device, the mount point (escapes undone), the type and options.
    struct FstabEntry {
        QString source;
        QString mountPoint;
        QString fileSystemType;
        QStringList options;

        bool operator==(const FstabEntry &) const = default;
    };
    // The mount lines of fstab text; comments, blank lines and lines without an absolute mount
    // point (swap) are left out.
    static QList<FstabEntry> parseFstab(QByteArrayView text);
    // The mount point a systemd .mount or .automount unit names: its Where= line, or else the
    // path its file name escapes ("mnt-backup\x2ddrive.mount" is /mnt/backup-drive).
    static QString unitMountPoint(const QString &unitFileName, QByteArrayView unitText);

    const QList<MountEntry> &entries() const { return m_entries; }
    // The mount on top at that exact path (a later mount over the same path hides earlier ones).
    std::optional<MountEntry> entryAt(const QString &mountPoint) const;

    bool operator==(const MountTable &) const = default;

private:
    QList<MountEntry> m_entries;
};

struct MountTableRead {
    MountTable table;
    std::optional<MountTableError> error;
};

// The device number (st_dev) of the file system holding `path`; none when it cannot be read.
std::optional<quint64> deviceOfPath(const QString &path);
