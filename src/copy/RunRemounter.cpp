#include "copy/RunRemounter.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>

namespace {

const QSet<QString> &networkFileSystems()
{
    static const QSet<QString> types{QStringLiteral("cifs"),       QStringLiteral("smb3"),
                                     QStringLiteral("nfs"),        QStringLiteral("nfs4"),
                                     QStringLiteral("fuse.sshfs"), QStringLiteral("sshfs")};
    return types;
}

// fstab writes a space in a mount point as \040, as the kernel's tables do.
QString unescapeOctal(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(static_cast<char>(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool holds(const QString &mountPoint, const QString &path)
{
    if (mountPoint == QLatin1String("/"))
        return false; // the root is never lost
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

class SystemRemounter final : public RunRemounter {
public:
    explicit SystemRemounter(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    void remount(const QUrl &shareURL, const QString &folderPath) override
    {
        QFile fstab(QStringLiteral("/etc/fstab"));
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
        if (!process.waitForStarted(static_cast<int>(m_timeout.count())))
            return;
        process.closeWriteChannel();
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
    for (const QByteArray &rawLine : fstabText.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3 || !networkFileSystems().contains(QString::fromUtf8(fields[2])))
            continue;
        QString mountPoint = unescapeOctal(fields[1]);
        while (mountPoint.size() > 1 && mountPoint.endsWith(QLatin1Char('/')))
            mountPoint.chop(1);
        if (holds(mountPoint, folderPath) && mountPoint.size() > best.size())
            best = mountPoint;
    }
    return best;
}
