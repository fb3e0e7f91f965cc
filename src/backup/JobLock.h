#pragma once

// One run of a backup job at a time, across processes: a run holds an exclusive lock (flock) on
// a file named after its job, in a folder beside the history. While it runs, the file names the
// run whose history record it keeps rewriting; the run clears it when it ends. A file that names
// a run while nobody holds its lock was left by a process that ended during that run, so the
// run's record was never closed. Any thread; one holder per object.

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

class JobLock {
public:
    // "JobLocks" beside the history folder.
    static QString defaultFolder();
    static QString path(const QString &folder, const QUuid &jobId);

    // The job's lock, or none when another holder has it (another process, or another lock
    // object in this one). A folder or file that cannot be made gives an unguarded lock, so a
    // broken data folder does not stop backups.
    static std::unique_ptr<JobLock> tryTake(const QString &folder, const QUuid &jobId);
    // Takes every free lock of the folder in turn and clears what it names: the runs whose
    // process ended during them. Locks held elsewhere are left alone.
    static QList<QUuid> takeEndedRuns(const QString &folder);

    ~JobLock(); // releases the lock; what the file names stays
    JobLock(const JobLock &) = delete;
    JobLock &operator=(const JobLock &) = delete;

    // The run the file named when the lock was taken: one whose process ended during it.
    QUuid endedRun() const { return m_endedRun; }
    bool guarded() const { return m_fd >= 0; }
    // Names the run now under way, or (with a null id) clears the name at its end.
    void markRun(const QUuid &runId);

private:
    explicit JobLock(int fd);
    QUuid readRun() const;

    int m_fd = -1;
    QUuid m_endedRun;
};
