/*
 * Implements the per-job lock across processes. tryTake opens the job's file and takes a
 * non-blocking exclusive flock on it. The constructor then reads the run names and the retry line
 * that the file already holds. markRun, clearRun and setRetry change the in-memory lists and
 * rewrite the whole file through write. The flock lasts as long as the descriptor, so the
 * destructor's close is what releases it. takeEnded tries every lock file in a folder and keeps
 * only the free ones that still name runs.
 */
#include "backup/JobLock.h"

#include "history/HistoryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Used both to build each lock path and, in takeEnded, to find lock files and strip the suffix
// back to a job id.
constexpr auto lockSuffix = QLatin1StringView(".lock");
// More names than a lock ever holds: a file longer than this is not read further.
constexpr qsizetype readLimit = 64 * 1024;
// The keyword of the one kind of line that is not a run name.
const QByteArray retryWord = QByteArrayLiteral("retry");

// O_NOFOLLOW makes the open fail on a symbolic link at the path. O_CLOEXEC closes the descriptor
// across exec, so a launched program does not keep the lock. The mode 0600 applies only when the
// file is created.
int openLockFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

// Retries only when a signal interrupts the call. Without LOCK_NB a held lock would block the main
// thread. False means another open of the file holds it, even one in this same process.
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
    // The id is written without braces and in upper case, so a job always maps to the same
    // "<folder>/<ID>.lock".
    return folder + u'/' + jobId.toString(QUuid::WithoutBraces).toUpper() + lockSuffix;
}

JobLock::JobLock(int fd, const QUuid &jobId) : m_fd(fd), m_jobId(jobId)
{
    // Reads before the copy below: m_named starts as the ended runs, so each rewrite keeps their
    // names until clearRun removes them.
    read();
    m_named = m_endedRuns;
}

JobLock::~JobLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<JobLock> JobLock::tryTake(const QString &folder, const QUuid &jobId)
{
    // A folder that cannot be made shows up as the open below failing.
    QDir().mkpath(folder);
    const int fd = openLockFile(path(folder, jobId));
    if (fd < 0) {
        qWarning("Backup: could not open the lock of job %s in \"%s\"; running unguarded",
                 qUtf8Printable(jobId.toString()), qUtf8Printable(folder));
        // With a descriptor of -1, guarded() is false, read and write do nothing and the
        // destructor closes nothing.
        return std::unique_ptr<JobLock>(new JobLock(-1, jobId));
    }
    if (!lockNow(fd)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<JobLock>(new JobLock(fd, jobId));
}

std::vector<std::unique_ptr<JobLock>> JobLock::takeEnded(const QString &folder)
{
    std::vector<std::unique_ptr<JobLock>> ended;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + lockSuffix}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // Strips ".lock". A name that is not a UUID gives a null id and is skipped.
        const QUuid jobId = QUuid::fromString(name.chopped(lockSuffix.size()));
        if (jobId.isNull())
            continue;
        std::unique_ptr<JobLock> lock = tryTake(folder, jobId);
        // A lock that is unguarded or names no runs is released at once, when it goes out of scope
        // at the end of the iteration.
        if (lock && lock->guarded() && !lock->endedRuns().isEmpty())
            ended.push_back(std::move(lock));
    }
    return ended;
}

void JobLock::read()
{
    if (m_fd < 0)
        return;
    // pread reads from offset 0 without moving the file offset. An empty or unreadable file leaves
    // both lists and the retry empty.
    QByteArray bytes(readLimit, Qt::Uninitialized);
    const ssize_t got = ::pread(m_fd, bytes.data(), size_t(bytes.size()), 0);
    if (got <= 0)
        return;
    bytes.truncate(got);
    for (const QByteArray &line : bytes.split('\n')) {
        // "retry <failures> <ms since the epoch> <set-up>"
        const QList<QByteArray> words = line.trimmed().split(' ');
        // A line of exactly four words starting with "retry" becomes the retry. It needs a
        // whole-number count above zero and a millisecond time; otherwise it is dropped. Either
        // way, the continue keeps it from being taken as a run name.
        if (words.size() == 4 && words[0] == retryWord) {
            bool counted = false;
            bool timed = false;
            const int failures = words[1].toInt(&counted);
            const qint64 ms = words[2].toLongLong(&timed);
            if (counted && timed && failures > 0)
                m_retry = Retry{failures, QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()),
                                QString::fromLatin1(words[3])};
            continue;
        }
        // Any other line that parses as a UUID is a run name, kept once and in file order. Blank
        // or unparseable lines give a null id and are skipped.
        const QUuid run = QUuid::fromString(QLatin1StringView(line).trimmed());
        if (!run.isNull() && !m_endedRuns.contains(run))
            m_endedRuns.append(run);
    }
}

void JobLock::setRetry(const std::optional<Retry> &retry)
{
    // An unchanged retry does not rewrite the file.
    if (m_retry == retry)
        return;
    m_retry = retry;
    write();
}

void JobLock::markRun(const QUuid &runId)
{
    // Null ids and names already present are ignored, so the file is rewritten only on a real
    // change.
    if (runId.isNull() || m_named.contains(runId))
        return;
    m_named.append(runId);
    write();
}

void JobLock::clearRun(const QUuid &runId)
{
    // removeAll returns how many it removed; an unknown name causes no write.
    if (m_named.removeAll(runId) > 0)
        write();
}

void JobLock::write()
{
    if (m_fd < 0)
        return;
    // The layout is one run name per line, then at most one retry line last. For example, two
    // names and a retry make three lines.
    QByteArray text;
    for (const QUuid &run : std::as_const(m_named))
        text += run.toString(QUuid::WithoutBraces).toLatin1() + '\n';
    if (m_retry)
        text += retryWord + ' ' + QByteArray::number(m_retry->failures) + ' ' +
                QByteArray::number(m_retry->notBefore.toMSecsSinceEpoch()) + ' ' +
                m_retry->setup.toLatin1() + '\n';
    // Rewritten in place, the new names first: a process that ends between the two steps leaves
    // them whole, at worst with a name already cleared after them, whose final record a close
    // leaves as it is.
    if ((!text.isEmpty() &&
         ::pwrite(m_fd, text.constData(), size_t(text.size()), 0) != text.size()) ||
        ::ftruncate(m_fd, text.size()) != 0)
        qWarning("Backup: could not write the lock file of a run");
}
