#include "backup/JobLock.h"

#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr auto lockSuffix = QLatin1StringView(".lock");

int openLockFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

bool lockNow(int fd)
{
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

QString JobLock::defaultFolder()
{
    return QFileInfo(HistoryStore::defaultDirectory()).path() + QStringLiteral("/JobLocks");
}

QString JobLock::path(const QString &folder, const QUuid &jobId)
{
    return folder + u'/' + jobId.toString(QUuid::WithoutBraces).toUpper() + lockSuffix;
}

JobLock::JobLock(int fd) : m_fd(fd)
{
    m_endedRun = readRun();
}

JobLock::~JobLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<JobLock> JobLock::tryTake(const QString &folder, const QUuid &jobId)
{
    QDir().mkpath(folder);
    const int fd = openLockFile(path(folder, jobId));
    if (fd < 0) {
        qWarning("Backup: could not open the lock of job %s in \"%s\"; running unguarded",
                 qUtf8Printable(jobId.toString()), qUtf8Printable(folder));
        return std::unique_ptr<JobLock>(new JobLock(-1));
    }
    if (!lockNow(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<JobLock>(new JobLock(fd));
}

QList<QUuid> JobLock::takeEndedRuns(const QString &folder)
{
    QList<QUuid> ended;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + lockSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QUuid jobId = QUuid::fromString(name.chopped(lockSuffix.size()));
        if (jobId.isNull())
            continue;
        const std::unique_ptr<JobLock> lock = tryTake(folder, jobId);
        if (!lock || !lock->guarded() || lock->endedRun().isNull())
            continue;
        ended.append(lock->endedRun());
        lock->markRun({});
    }
    return ended;
}

QUuid JobLock::readRun() const
{
    if (m_fd < 0)
        return {};
    char bytes[64] = {};
    const ssize_t got = ::pread(m_fd, bytes, sizeof bytes - 1, 0);
    if (got <= 0)
        return {};
    return QUuid::fromString(QLatin1StringView(bytes, got).trimmed());
}

void JobLock::markRun(const QUuid &runId)
{
    if (m_fd < 0)
        return;
    const QByteArray text = runId.isNull() ? QByteArray()
                                           : runId.toString(QUuid::WithoutBraces).toLatin1() + '\n';
    if (::ftruncate(m_fd, 0) != 0 ||
        (!text.isEmpty() && ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) != text.size()))
        qWarning("Backup: could not write the lock file of a run");
}
