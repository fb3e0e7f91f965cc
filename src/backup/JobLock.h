#pragma once

// One run of a backup job at a time, across processes: a run holds an exclusive lock (flock) on
// a file named after its job, in a folder beside the history. The file names, one per line, the
// runs whose history records are not final on disk yet: the run under way, whose record it keeps
// rewriting, and runs of an ended process whose records are being closed. Each name is cleared
// once its final record is on disk. A file that names a run while nobody holds its lock was left
// by a process that ended during that run, so the run's record was never closed. The file also
// keeps the pause a job waits after failed runs, so every process that runs the job keeps to it.
// Any thread; one holder per object.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class JobLock {
public:
    // "JobLocks" beside the history folder.
    static QString defaultFolder();
    static QString path(const QString &folder, const QUuid &jobId);

    // The job's lock, or none when another holder has it (another process, or another lock
    // object in this one). A folder or file that cannot be made gives an unguarded lock, so a
    // broken data folder does not stop backups.
    static std::unique_ptr<JobLock> tryTake(const QString &folder, const QUuid &jobId);
    // Takes every free lock of the folder that names runs: the runs whose process ended during
    // them. Locks held elsewhere, and free ones that name nothing, are left alone.
    static std::vector<std::unique_ptr<JobLock>> takeEnded(const QString &folder);

    ~JobLock(); // releases the lock; what the file names stays
    JobLock(const JobLock &) = delete;
    JobLock &operator=(const JobLock &) = delete;

    QUuid jobId() const { return m_jobId; }
    // The runs the file named when the lock was taken: ones whose process ended during them.
    const QList<QUuid> &endedRuns() const { return m_endedRuns; }
    bool guarded() const { return m_fd >= 0; }
    // What the file names now.
    const QList<QUuid> &namedRuns() const { return m_named; }
    // Names a run whose record is not final on disk yet.
    void markRun(const QUuid &runId);
    // Clears the name once the run's final record is on disk.
    void clearRun(const QUuid &runId);

    // How many runs of the job failed in a row, when it may run again, and the job's set-up they
    // failed with (a changed job starts afresh).
    struct Retry {
        int failures = 0;
        QDateTime notBefore;
        QString setup;

        friend bool operator==(const Retry &, const Retry &) = default;
    };
    const std::optional<Retry> &retry() const { return m_retry; }
    void setRetry(const std::optional<Retry> &retry);

private:
    JobLock(int fd, const QUuid &jobId);
    void read();
    void write();

    int m_fd = -1;
    QUuid m_jobId;
    QList<QUuid> m_endedRuns;
    QList<QUuid> m_named;
    std::optional<Retry> m_retry;
};
