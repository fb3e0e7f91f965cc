#pragma once

// Runs the user's backup and sync jobs by themselves: every 30 s the tick records finished runs,
// starts the second leg of a two-way sync, stops runs whose window has closed and starts the jobs
// that are due; a mounted volume starts the jobs that wait for their drive; the backup tool runs,
// stops and asks after a job. The scheduler copies nothing itself: it drives one copy controller
// per job, and a plain backup through a folder-by-folder run (BackupRun). Main thread only.

#include "backup/BackupRun.h"
#include "backup/BackupTimers.h"
#include "backup/JobLock.h"
#include "backup/PendingFiles.h"
#include "copy/CopyTaskController.h"
#include "copy/RunHooks.h"
#include "copy/RunRemounter.h"
#include "copy/TaskServices.h"
#include "model/AppSettings.h"
#include "model/SettingsRecords.h"
#include "platform/KnownMountPoints.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class BackupScheduler : public QObject {
    Q_OBJECT

public:
    using ChunkRun = ::ChunkRun;

    // A job's state as the tray menu and the backup tool show it.
    struct JobStatus {
        enum class Kind { idle, pausedOutOfTime, completed, failed, running };
        Kind kind = Kind::idle;
        QDateTime date;  // idle: the next run; pausedOutOfTime: when it resumes; completed: when
        QString message; // failed

        static JobStatus idle(const QDateTime &nextRun) { return {Kind::idle, nextRun, {}}; }
        static JobStatus pausedOutOfTime(const QDateTime &resumeAt)
        {
            return {Kind::pausedOutOfTime, resumeAt, {}};
        }
        static JobStatus completed(const QDateTime &at) { return {Kind::completed, at, {}}; }
        static JobStatus failed(const QString &message) { return {Kind::failed, {}, message}; }
        static JobStatus running() { return {Kind::running, {}, {}}; }

        friend bool operator==(const JobStatus &, const JobStatus &) = default;
    };

    // What the scheduler uses of its surroundings; every member may be replaced by a test.
    struct Environment {
        // None: the wall clock and the event loop.
        std::shared_ptr<BackupTimers> timers;
        // The zone of the daily windows; none: the process's local time.
        std::optional<QTimeZone> timeZone;
        // The neighbours of every controller the scheduler makes; none: the task's defaults.
        std::optional<TaskServices> taskServices;
        // The run seams of every controller; none: the application's own.
        std::shared_ptr<RunHooks> runHooks;
        // Where the folder-by-folder runs write their records; none: the task services' history.
        std::shared_ptr<HistorySink> history;
        // Mounts a network destination again; none: the desktop's way.
        std::shared_ptr<RunRemounter> remounter;
        // The share that holds a folder; none: the mount table.
        AppSettings::RemountLookup remountURL;
        // A cloud destination's secret; none: the keyring.
        AppSettings::KeychainLookup keychainString;
        // Where the jobs' run locks are; empty: JobLock::defaultFolder().
        QString lockFolder;
        // Whether this process runs the jobs by itself (the tick and mounts); none: it does. Only
        // the one running instance does; other launches start a job only when asked ("Run now").
        std::optional<bool> runsJobs;
    };

    static constexpr std::chrono::milliseconds tickInterval{30'000};
    // A drive plugged in this soon after the job's last completion does not start it again.
    static constexpr qint64 mountQuietSeconds = 600;
    // How long a sync or cloud-only start waits for its scan to become ready.
    static constexpr std::chrono::milliseconds scanLimit{120'000};
    // A job whose run failed is due again after this pause, doubled with every failure that
    // follows, up to the longest; a change of the job or a run that succeeds starts afresh.
    static constexpr qint64 firstRetrySeconds = 60;
    static constexpr qint64 longestRetrySeconds = 3600;
    // What the record of a run says when the application ended before the run did.
    static QString endedDuringRunText();
    // The status of a job whose source lies on a drive that is not mounted.
    static QString sourceAwayText(const QString &sourcePath);

    // Closes the records of runs that ended with their process and schedules the first tick
    // 30 s from now; nothing runs at creation. A scheduler that does not run the jobs does
    // neither.
    explicit BackupScheduler(AppSettings &settings, Environment environment = {},
                             QObject *parent = nullptr);
    ~BackupScheduler() override;

    void tick();
    // A volume was mounted at this folder.
    void handleMount(const std::optional<QUrl> &volume);
    // "Run now": whatever the window, the switch or manual-only say.
    void runNow(const BackupJob &job);
    // "Pause": stops the job's run; inside its window it stays stopped until the window's next
    // opening.
    void stopJob(const QUuid &jobId);
    JobStatus status(const BackupJob &job, const QDateTime &now) const;
    void startJob(const BackupJob &job, bool secondLeg);
    // Whether the job's copy runs now, or its folder-by-folder run is under way.
    bool isRunning(const QUuid &jobId) const;

    // The settings a job's copy task runs with.
    static CopySettingsSnapshot makeTaskSettings(const BackupJob &job, const AppSettings &settings,
                                                 bool isSync,
                                                 const AppSettings::KeychainLookup &keychain);
    static QString effectiveVerifyMode(const BackupJob &job, const AppSettings &settings,
                                       bool isSync);
    // The dry run of the backup tool; any thread.
    static pendingfiles::Count countPendingFiles(const BackupJob &job);

    const QHash<QUuid, ChunkRun> &chunkRuns() const { return m_chunkRuns; }
    const QHash<QUuid, std::shared_ptr<CopyTaskController>> &controllers() const
    {
        return m_controllers;
    }
    const QSet<QUuid> &pausedOutOfTime() const { return m_pausedOutOfTime; }
    QDateTime now() const { return m_environment.timers->now(); }

Q_SIGNALS:
    // Any published state changed: progress, controllers, paused jobs, a failure.
    void changed();

private:
    enum class RunKind { sync, cloudOnly, plain };

    void scheduleTick();
    bool within(const BackupJob &job, const QDateTime &now) const;
    QDateTime windowStart(const BackupJob &job, const QDateTime &now) const;
    QDateTime nextWindowStart(const BackupJob &job, const QDateTime &now) const;
    bool controllerRunning(const QUuid &jobId) const;
    static std::optional<RunKind> kindOf(const BackupJob &job);
    std::optional<QString> inputProblem(const BackupJob &job, RunKind kind, const QString &source,
                                        const QString &destinationFolder) const;
    void reportProblem(const BackupJob &job, const QString &source, const QString &destination,
                       const QString &message);
    CopyTaskController &controllerFor(const QUuid &jobId);
    void startWhenScanned(CopyTaskController &controller, const QUuid &jobId);
    void startPlainRun(const BackupJob &job, CopyTaskController &controller,
                       const QUrl &source, const QUrl &destinationFolder);
    void runEnded(const QUuid &jobId, const QUuid &runId, const BackupRun::Outcome &outcome);
    void recordCompletion(const QUuid &jobId, const QDateTime &finishedAt);
    void stopRun(const QUuid &jobId);
    void forgetDeletedJobs();
    // Takes the job's run lock, closing the records of runs its file names; false when another
    // run holds it.
    bool takeLock(const QUuid &jobId);
    // Holds the lock taken, and closes the records of the runs it names as ended with their
    // process; each name is cleared once its record is closed on disk.
    void holdLock(std::shared_ptr<JobLock> lock);
    // Clears the run's name from the job's lock once what the history was asked to write before
    // is on disk; the lock is held until then.
    void clearWhenWritten(const QUuid &jobId, const QList<QUuid> &runs);
    // Releases the job's run lock once nothing of the job runs here any more, no record of it
    // waits for the disk, and no finish of it waits to be recorded.
    void releaseLockIfIdle(const QUuid &jobId);
    bool completionUnrecorded(const QUuid &jobId) const;
    // The job as the settings file holds it now: another process may have run it meanwhile.
    std::optional<BackupJob> storedJob(const QUuid &jobId);
    bool due(const BackupJob &job, const QDateTime &now) const;
    // A failed run: the job waits a growing pause before the tick starts it again.
    void noteFailure(const QUuid &jobId);
    bool waitingAfterFailure(const BackupJob &job, const QDateTime &now);
    // What the pause after a failure belongs to: the job as set up, its last completion aside.
    static QString setupOf(const BackupJob &job);
    KnownMountPoints &mountPoints() const;
    // The source folders a run of the job reads and, for a sync job, writes back into, that lie
    // on a drive that is not mounted.
    std::optional<QString> sourceAway(const BackupJob &job, RunKind kind) const;

    AppSettings &m_settings;
    Environment m_environment;

    QHash<QUuid, ChunkRun> m_chunkRuns;
    QHash<QUuid, std::shared_ptr<CopyTaskController>> m_controllers;
    QSet<QUuid> m_pausedOutOfTime;
    QSet<QUuid> m_manualOverride;
    QSet<QUuid> m_syncSecondLeg;
    // When each paused job was stopped: a stop inside the window holds until its next opening.
    QHash<QUuid, QDateTime> m_pausedAt;
    // The folder-by-folder run of each plain backup under way.
    QHash<QUuid, BackupRun *> m_runs;
    // The watch of each sync or cloud-only run that waits to start once its scan is over.
    QHash<QUuid, QObject *> m_pendingStarts;
    // Why the last run of a job failed (a plain run's outcome, or input that cannot run).
    QHash<QUuid, QString> m_failures;
    // The run lock of each job that runs in this process, held from its start to its end.
    QHash<QUuid, std::shared_ptr<JobLock>> m_locks;
    // Jobs being set up by startJob right now.
    QSet<QUuid> m_starting;
    // Per job, how many writes of its records the history has yet to put on disk.
    QHash<QUuid, int> m_pendingWrites;
    // Per job that failed: how often in a row, when it is due again, and the job's set-up then.
    // Kept in the job's lock too, for every process that runs the job.
    QHash<QUuid, JobLock::Retry> m_retries;
    // The phase each job's controller was last seen in, to tell a run that has just failed.
    QHash<QUuid, TaskPhase::Kind> m_seenPhases;
    // Jobs not started because their source drive is away, with the status that says so.
    QHash<QUuid, QString> m_sourceAway;
};
