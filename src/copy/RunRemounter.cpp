/*
 * Asks the desktop to mount a lost network share again, first through a matching /etc/fstab entry
 * and otherwise through gio for an smb, sftp or nfs URL. remount depends on fstabMountPointHolding
 * to choose the entry, and both commands go through run. run bounds the start and the finish by
 * the same timeout and reports nothing back to the caller.
 */
#include "copy/RunRemounter.h"

#include "platform/FolderPaths.h"
#include "platform/MountTable.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>

namespace {

// Only fstab entries of these types are considered, so a local disk listed above the folder is
// never mounted by remount.
const QSet<QString> &networkFileSystems()
{
    static const QSet<QString> types{QStringLiteral("cifs"),       QStringLiteral("smb3"),
                                     QStringLiteral("nfs"),        QStringLiteral("nfs4"),
                                     QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs")};
    return types;
}

bool holds(const QString &mountPoint, const QString &path)
{
    // Without this check, "/" would hold every path and would match whenever no share lies above
    // the folder.
    if (mountPoint == QLatin1String("/"))
        return false; // the root is never lost
    return folderpaths::isAtOrBelow(path, mountPoint);
}

class SystemRemounter final : public RunRemounter {
public:
    explicit SystemRemounter(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    void remount(const QUrl &shareURL, const QString &folderPath) override
    {
        QFile fstab(QStringLiteral("/etc/fstab"));
        // An fstab that can't be read gives empty text, which matches no mount point, so remount
        // falls through to gio.
        const QByteArray text = fstab.open(QIODevice::ReadOnly) ? fstab.readAll() : QByteArray();
        const QString mountPoint = fstabMountPointHolding(text, folderPath);
        if (!mountPoint.isEmpty()) {
            run(QStringLiteral("mount"), {mountPoint});
            return;
        }
        static const QSet<QString> schemes{QStringLiteral("smb"), QStringLiteral("sftp"),
                                           QStringLiteral("nfs")};
        if (schemes.contains(shareURL.scheme()))
            run(QStringLiteral("gio"),
                {QStringLiteral("mount"), shareURL.toString(QUrl::FullyEncoded)});
    }

private:
    void run(const QString &program, const QStringList &arguments) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // A program that doesn't start, for example one that isn't installed, ends the request
        // silently.
        if (!process.waitForStarted(static_cast<int>(m_timeout.count())))
            return;
        process.closeWriteChannel();
        // A process that overruns is killed and then given up to one more second to exit.
        if (!process.waitForFinished(static_cast<int>(m_timeout.count()))) {
            process.kill();
            process.waitForFinished(1000);
        }
    }

    std::chrono::milliseconds m_timeout;
};

} // namespace

std::shared_ptr<RunRemounter> RunRemounter::system(std::chrono::milliseconds timeout)
{
    return std::make_shared<SystemRemounter>(timeout);
}

QString RunRemounter::fstabMountPointHolding(const QByteArray &fstabText, const QString &folderPath)
{
    QString best;
    for (const MountTable::FstabEntry &entry : MountTable::parseFstab(fstabText)) {
        if (!networkFileSystems().contains(entry.fileSystemType))
            continue;
        // The longest mount point wins. For example, with cifs entries /mnt/share (10 characters)
        // and /mnt/share/sub (14), the folder /mnt/share/sub/day gets /mnt/share/sub.
        if (holds(entry.mountPoint, folderPath) && entry.mountPoint.size() > best.size())
            best = entry.mountPoint;
    }
    return best;
}
