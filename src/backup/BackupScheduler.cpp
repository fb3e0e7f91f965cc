/*
 * Decides when each configured backup job runs and starts it, one run per job at a time, across
 * every process of the user. A repeating tick re-reads the job list from the settings file and,
 * for each job, records a finished sync or cloud-only run, starts the reverse leg of a two-way
 * sync, stops runs that left their time window, and starts jobs that are due. Every start goes
 * through startJob, which takes the job's lock file, checks the paths, configures the job's
 * CopyTaskController, and then hands a plain backup to a BackupRun or waits for the controller's
 * scan before starting it. The lock stays held while the job is starting or running, has history
 * writes pending, or has a finish not yet written to the settings; releaseLockIfIdle is the only
 * place it is given back. Failures set a growing retry pause, which is shared with other processes
 * through the lock.
 */
#include "backup/BackupScheduler.h"

#include "model/CopySettingsSnapshotBuilder.h"
#include "model/SettingsKeys.h"
#include "platform/FolderPaths.h"
#include "platform/Keychain.h"
#include "platform/Text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace {

namespace sk = settingkeys;
using Kind = TaskPhase::Kind;

// Every path comparison here goes through this, so a trailing slash or a "." or ".." segment does
// not make one folder look like two.
QString cleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

// "/Volumes/Media/Photos/" gives "Photos": cleaning first drops the trailing slash, without which
// fileName() would return an empty string.
QString lastComponent(const QString &path)
{
    return QFileInfo(cleanPath(path)).fileName();
}

// "/Volumes/Media/Photos" gives "/Volumes/Media".
QString parentOf(const QString &path)
{
    return QFileInfo(cleanPath(path)).path();
}

// Runs its callable when the scope ends, on each return and continue path, so the starting mark on
// a job is always dropped and the lock re-checked.
template <typename F> struct AtExit {
    F done;
    ~AtExit() { done(); }
};

// True unless the overlap check reports the two paths apart, that is, when either path lies inside
// the other.
bool nested(const QString &a, const QString &b)
{
    return folderpaths::overlapOf(a, b) != folderpaths::Overlap::apart;
}

} // namespace

// Fills in a default for each service the environment leaves empty. History falls back to the task
// services' history sink, else to the defaults' sink.
BackupScheduler::BackupScheduler(AppSettings &settings, Environment environment, QObject *parent)
    : QObject(parent), m_settings(settings), m_environment(std::move(environment))
{
    if (!m_environment.timers)
        m_environment.timers = BackupTimers::system();
    if (!m_environment.history)
        m_environment.history = m_environment.taskServices
                                    ? m_environment.taskServices->history
                                    : TaskServices::defaults().history;
    if (!m_environment.remounter)
        m_environment.remounter = RunRemounter::system();
    if (!m_environment.keychainString)
        m_environment.keychainString = [](const QString &account) {
            return keychainString(account);
        };
    if (m_environment.lockFolder.isEmpty())
        m_environment.lockFolder = JobLock::defaultFolder();
    // An unset runsJobs means true. Only an explicit false returns here, before ended locks are
    // taken and before the tick is armed, so such an instance never starts a job.
    if (!m_environment.runsJobs.value_or(true))
        return;
    // Runs that a process which ended left unfinished: nothing else will ever close them.
    for (std::unique_ptr<JobLock> &lock : JobLock::takeEnded(m_environment.lockFolder))
        holdLock(std::move(lock));
    // Arms the first tick; each tick re-arms the next.
    scheduleTick();
}

// Closing text for history records of runs that a process left unfinished when it ended.
QString BackupScheduler::endedDuringRunText()
{
    return QStringLiteral("Tarnwick Copy ended during this run.");
}

// Status text used while the source is not on its own volume. A later tick or mount retries the
// job.
QString BackupScheduler::sourceAwayText(const QString &sourcePath)
{
    return QStringLiteral("The source drive is not connected (“%1”) — the job runs when it is "
                          "back")
        .arg(sourcePath);
}

// The runs are deleted at once, not later, so each run ends while the controllers it drives still
// exist.
BackupScheduler::~BackupScheduler()
{
    // The locks go before the controllers, which must not reach for them meanwhile. What a lock
    // names stays: the runs under way end with the application, unfinished.
    for (const auto &controller : std::as_const(m_controllers))
        controller->disconnect(this);
    // Runs end before the controllers they drive.
    for (BackupRun *run : std::as_const(m_runs))
        delete run;
    m_runs.clear();
}

// A one-shot timer that is re-armed after each tick, so two ticks never overlap and a slow tick
// pushes the next one later.
void BackupScheduler::scheduleTick()
{
    m_environment.timers->after(tickInterval, this, [this] {
        tick();
        scheduleTick();
    });
}

// This and the two window helpers below use the environment's time zone when one is set, else the
// job's own default.
bool BackupScheduler::within(const BackupJob &job, const QDateTime &now) const
{
    const auto &zone = m_environment.timeZone;
    return zone ? job.isWithinWindow(now, *zone) : job.isWithinWindow(now);
}

QDateTime BackupScheduler::windowStart(const BackupJob &job, const QDateTime &now) const
{
    const auto &zone = m_environment.timeZone;
    return zone ? job.windowStart(now, *zone) : job.windowStart(now);
}

QDateTime BackupScheduler::nextWindowStart(const BackupJob &job, const QDateTime &now) const
{
    const auto &zone = m_environment.timeZone;
    return zone ? job.nextWindowStart(now, *zone) : job.nextWindowStart(now);
}

bool BackupScheduler::controllerRunning(const QUuid &jobId) const
{
    const auto found = m_controllers.constFind(jobId);
    return found != m_controllers.cend() && (*found)->phase().isActive();
}

// Pending starts count as running, so a job whose scan is under way is neither started twice nor
// has its lock released.
bool BackupScheduler::isRunning(const QUuid &jobId) const
{
    // A folder-by-folder run counts as running between its folders and while it waits, too.
    return m_runs.contains(jobId) || m_pendingStarts.contains(jobId) || controllerRunning(jobId);
}

// "oneway" and "twoway" are syncs only when they have a destination path. Any other mode is plain
// when it has a path, and cloud-only when it has only cloud IDs. For example, "twoway" with no
// path but with cloud IDs gives none, and startJob then does nothing.
std::optional<BackupScheduler::RunKind> BackupScheduler::kindOf(const BackupJob &job)
{
    if (job.mode == QStringLiteral("oneway") || job.mode == QStringLiteral("twoway"))
        return job.destinationPaths.isEmpty() ? std::nullopt : std::optional(RunKind::sync);
    if (!job.destinationPaths.isEmpty())
        return RunKind::plain;
    if (!job.cloudDestinationIDs.isEmpty())
        return RunKind::cloudOnly;
    return std::nullopt;
}

// A lock already held by this scheduler counts as taken. A null from tryTake means another process
// holds it, and the caller skips the job.
bool BackupScheduler::takeLock(const QUuid &jobId)
{
    if (m_locks.contains(jobId))
        return true;
    std::shared_ptr<JobLock> lock = JobLock::tryTake(m_environment.lockFolder, jobId);
    if (!lock)
        return false;
    holdLock(std::move(lock));
    return true;
}

// endedRuns lists the runs named in the lock by a process that ended mid-run. Their history
// records are closed with the ended text, and the names are cleared only once those writes are on
// disk.
void BackupScheduler::holdLock(std::shared_ptr<JobLock> lock)
{
    const QUuid jobId = lock->jobId();
    const QList<QUuid> ended = lock->endedRuns();
    m_locks.insert(jobId, std::move(lock));
    if (ended.isEmpty())
        return;
    if (m_environment.history)
        for (const QUuid &run : ended)
            m_environment.history->closeUnfinished(run, endedDuringRunText());
    clearWhenWritten(jobId, ended);
}

// With no history sink the names go at once. Otherwise the per-job pending-write count keeps
// releaseLockIfIdle from giving up the lock until the write callback clears the names. The count
// is removed at zero, and only then is the lock re-checked.
void BackupScheduler::clearWhenWritten(const QUuid &jobId, const QList<QUuid> &runs)
{
    const auto clear = [this, jobId, runs] {
        if (const std::shared_ptr<JobLock> lock = m_locks.value(jobId))
            for (const QUuid &run : runs)
                lock->clearRun(run);
    };
    if (!m_environment.history)
        return clear();
    // Until then a process that ends leaves the names, and the next start closes the records.
    ++m_pendingWrites[jobId];
    m_environment.history->whenWritten(this, [this, jobId, clear] {
        clear();
        if (--m_pendingWrites[jobId] <= 0)
            m_pendingWrites.remove(jobId);
        releaseLockIfIdle(jobId);
    });
}

// True when a sync or cloud-only controller reached done with a finish time later than the job's
// lastCompleted in the settings, that is, a finish the tick has not recorded yet. A job with a
// plain run in m_runs is excluded, because the run records its own finish.
bool BackupScheduler::completionUnrecorded(const QUuid &jobId) const
{
    const std::shared_ptr<CopyTaskController> controller = m_controllers.value(jobId);
    if (!controller || m_runs.contains(jobId) || controller->phase().kind() != Kind::done ||
        !controller->finishedAt())
        return false;
    for (const BackupJob &job : m_settings.get(sk::backupJobs))
        if (job.id == jobId)
            return kindOf(job) != RunKind::plain &&
                   (!job.lastCompleted || *job.lastCompleted < *controller->finishedAt());
    return false;
}

// The lock is kept while the job is starting, running, waiting on a history write, or has an
// unrecorded finish; otherwise it is dropped.
void BackupScheduler::releaseLockIfIdle(const QUuid &jobId)
{
    // A finish another process could not see yet keeps the lock: it would run the job again.
    if (!m_locks.contains(jobId) || m_starting.contains(jobId) || isRunning(jobId) ||
        m_pendingWrites.contains(jobId) || completionUnrecorded(jobId))
        return;
    m_locks.remove(jobId);
}

// Refreshes from disk first, so the copy includes what another process wrote. Returns none for a
// job that was deleted.
std::optional<BackupJob> BackupScheduler::storedJob(const QUuid &jobId)
{
    m_settings.refresh(SettingKey::backupJobs);
    for (const BackupJob &job : m_settings.get(sk::backupJobs))
        if (job.id == jobId)
            return job;
    return std::nullopt;
}

// A job is due when enabled, not manual-only, inside its window, not stopped during this window,
// and not completed since the window opened. Example: for a window opening at 02:00, lastCompleted
// 01:30 is due, 02:10 is not, and a stop at 02:05 holds the job until the next window.
bool BackupScheduler::due(const BackupJob &job, const QDateTime &now) const
{
    const QDateTime opened = windowStart(job, now);
    const bool stoppedThisWindow =
        m_pausedOutOfTime.contains(job.id) && m_pausedAt.value(job.id) >= opened;
    return job.enabled && !job.manualOnly.value_or(false) && within(job, now) &&
           !stoppedThisWindow && (!job.lastCompleted || *job.lastCompleted < opened);
}

// A fingerprint of the job's settings: the first 16 hex digits of the SHA-256 of its compact JSON,
// with lastCompleted cleared. Recording a completion leaves it unchanged, but any edit changes it
// and so restarts the retry count.
QString BackupScheduler::setupOf(const BackupJob &job)
{
    BackupJob setUp = job;
    setUp.lastCompleted.reset();
    const QByteArray json = QJsonDocument(setUp.toJson()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(
        QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex().left(16));
}

// The setup stays empty for a job that is no longer in the list. A count kept for another setup
// starts again from zero.
void BackupScheduler::noteFailure(const QUuid &jobId)
{
    QString setup;
    for (const BackupJob &job : m_settings.get(sk::backupJobs))
        if (job.id == jobId)
            setup = setupOf(job);
    JobLock::Retry retry = m_retries.value(jobId);
    if (retry.setup != setup)
        retry = {0, {}, setup};
    // Failures of the job's runs in other processes count too.
    const std::shared_ptr<JobLock> lock = m_locks.value(jobId);
    // The higher of the local count and the lock's count is kept, and the result is written back
    // to the lock for other processes to see.
    if (lock && lock->retry() && lock->retry()->setup == setup)
        retry.failures = std::max(retry.failures, lock->retry()->failures);
    ++retry.failures;
    // The pause doubles with each failure up to the longest pause. Failure 1 waits
    // firstRetrySeconds, failure 3 waits four times that. The shift stops at 12, so the shifted
    // value stays bounded before the cap applies.
    const qint64 pause =
        std::min(longestRetrySeconds, firstRetrySeconds << std::min(retry.failures - 1, 12));
    retry.notBefore = now().addSecs(pause);
    m_retries.insert(jobId, retry);
    if (lock)
        lock->setRetry(retry);
}

// Erasing the entry here means an edited job is tried at its next due tick.
bool BackupScheduler::waitingAfterFailure(const BackupJob &job, const QDateTime &now)
{
    const auto found = m_retries.find(job.id);
    if (found == m_retries.end())
        return false;
    // A job changed since it failed starts afresh.
    if (found->setup != setupOf(job)) {
        m_retries.erase(found);
        return false;
    }
    return now < found->notBefore;
}

// The run hooks' mount points take precedence, so a test or caller can supply its own view of the
// volumes.
KnownMountPoints &BackupScheduler::mountPoints() const
{
    const std::shared_ptr<RunHooks> &hooks = m_environment.runHooks;
    return hooks && hooks->mountPoints ? *hooks->mountPoints : *KnownMountPoints::shared();
}

std::optional<QString> BackupScheduler::sourceAway(const BackupJob &job, RunKind kind) const
{
    // A drive that is not mounted leaves its bare mount point: a run would back up an empty
    // folder as done, and a sync would fill it on the disk beneath.
    if (!mountPoints().isOnItsVolume(cleanPath(job.sourcePath)))
        return sourceAwayText(cleanPath(job.sourcePath));
    // A sync also needs its first destination mounted: the reverse leg of a two-way sync copies
    // from it.
    if (kind == RunKind::sync &&
        !mountPoints().isOnItsVolume(cleanPath(job.destinationPaths.first())))
        return QStringLiteral("The drive of “%1” is not connected — the job runs when it is back")
            .arg(cleanPath(job.destinationPaths.first()));
    return std::nullopt;
}

void BackupScheduler::tick()
{
    // keys() returns a copy, so releasing a lock while the loop runs does not disturb it.
    for (const QUuid &id : m_locks.keys())
        releaseLockIfIdle(id);
    const QDateTime now = this->now();
    // What another process of the user wrote since: its jobs' completions, edits and new jobs.
    m_settings.refresh(SettingKey::backupJobs);
    const QList<BackupJob> jobs = m_settings.get(sk::backupJobs);
    for (qsizetype position = 0; position < jobs.size(); ++position) {
        const BackupJob &job = jobs[position];
        const std::shared_ptr<CopyTaskController> controller = m_controllers.value(job.id);
        // A plain backup's completion is recorded by its run, once, when the run ends.
        const bool controllerDriven = kindOf(job) != RunKind::plain && !m_runs.contains(job.id);
        // Only a finish later than the recorded completion counts, so each controller finish is
        // acted on once, whether this process or another wrote lastCompleted.
        if (controllerDriven && controller && controller->phase().kind() == Kind::done &&
            controller->finishedAt() &&
            (!job.lastCompleted || *job.lastCompleted < *controller->finishedAt())) {
            // The first leg of a two-way sync starts the reverse leg exactly once. The completion
            // is recorded only after that second leg finishes.
            if (job.mode == QStringLiteral("twoway") && !m_syncSecondLeg.contains(job.id)) {
                m_syncSecondLeg.insert(job.id);
                startJob(job, true);
            } else {
                recordCompletion(job.id, *controller->finishedAt());
                releaseLockIfIdle(job.id);
            }
            // A job handled here gets no other check in this tick.
            continue;
        }
        if (!job.enabled || job.manualOnly.value_or(false))
            continue;
        if (isRunning(job.id)) {
            // A run outside its window is stopped unless it was started by hand or by a mount. The
            // stop time is kept, so due() holds the job off until its next window.
            if (!within(job, now) && !m_manualOverride.contains(job.id)) {
                stopRun(job.id);
                m_pausedOutOfTime.insert(job.id);
                m_pausedAt.insert(job.id, now);
                Q_EMIT changed();
            }
            continue;
        }
        // Both checks use the job as read at the top of the tick; they are repeated on the stored
        // copy once the lock is held.
        if (!due(job, now) || waitingAfterFailure(job, now))
            continue;
        // Under the job's lock, as the settings file holds it now: another process of the user's
        // may have run it to its end just before.
        m_starting.insert(job.id);
        // Runs on every continue below as well, so a lock taken for a job that then isn't started
        // is given back.
        const AtExit starting{[this, id = job.id] {
            m_starting.remove(id);
            releaseLockIfIdle(id);
        }};
        if (!takeLock(job.id))
            continue;
        const std::optional<BackupJob> stored = storedJob(job.id);
        if (!stored || !due(*stored, now))
            continue;
        // Its runs may have failed in another process, which set the pause.
        const std::optional<JobLock::Retry> &shared = m_locks.value(job.id)->retry();
        if (shared && shared->setup == setupOf(*stored) && now < shared->notBefore) {
            m_retries.insert(job.id, *shared);
            continue;
        }
        // A scheduled start clears the marks left by earlier stops, manual starts and sync legs.
        m_pausedOutOfTime.remove(job.id);
        m_pausedAt.remove(job.id);
        m_manualOverride.remove(job.id);
        m_syncSecondLeg.remove(job.id);
        startJob(*stored, false);
    }
    forgetDeletedJobs();
}

// Covers each job that still has a controller but has left the list. Its run is stopped, all of
// its per-job state and its checkpoint are removed, and the lock is released if idle.
void BackupScheduler::forgetDeletedJobs()
{
    QSet<QUuid> ids;
    for (const BackupJob &job : m_settings.get(sk::backupJobs))
        ids.insert(job.id);
    const QList<QUuid> known = m_controllers.keys();
    for (const QUuid &id : known) {
        if (ids.contains(id))
            continue;
        stopRun(id);
        m_controllers.remove(id);
        m_pausedOutOfTime.remove(id);
        m_pausedAt.remove(id);
        m_manualOverride.remove(id);
        m_failures.remove(id);
        m_retries.remove(id);
        m_seenPhases.remove(id);
        m_sourceAway.remove(id);
        PassCheckpoint::remove(m_settings.defaults(), id);
        releaseLockIfIdle(id);
        Q_EMIT changed();
    }
}

// Starts each enabled run-on-mount job whose source or any destination lies at or below the
// mounted volume's path. Jobs already running, or completed less than mountQuietSeconds ago, are
// skipped. The manual override keeps the tick from stopping the run outside its window.
void BackupScheduler::handleMount(const std::optional<QUrl> &volume)
{
    if (!volume || !m_environment.runsJobs.value_or(true))
        return;
    const QDateTime now = this->now();
    const QString mounted = cleanPath(volume->toLocalFile());
    m_settings.refresh(SettingKey::backupJobs);
    const QList<BackupJob> jobs = m_settings.get(sk::backupJobs);
    for (const BackupJob &job : jobs) {
        if (!job.enabled || !job.runOnMount.value_or(false))
            continue;
        QStringList paths = job.destinationPaths;
        paths.append(job.sourcePath);
        const bool matches = std::any_of(paths.cbegin(), paths.cend(), [&](const QString &path) {
            const QString clean = cleanPath(path);
            return folderpaths::isAtOrBelow(clean, mounted);
        });
        if (!matches || isRunning(job.id))
            continue;
        if (job.lastCompleted && job.lastCompleted->secsTo(now) < mountQuietSeconds)
            continue;
        m_pausedOutOfTime.remove(job.id);
        m_pausedAt.remove(job.id);
        m_manualOverride.insert(job.id);
        m_syncSecondLeg.remove(job.id);
        startJob(job, false);
    }
}

// A manual start clears any stop marks and sets the override, so the tick lets the run continue
// outside its window.
void BackupScheduler::runNow(const BackupJob &job)
{
    m_pausedOutOfTime.remove(job.id);
    m_pausedAt.remove(job.id);
    m_manualOverride.insert(job.id);
    m_syncSecondLeg.remove(job.id);
    startJob(job, false);
    Q_EMIT changed();
}

// Marking the job paused at this moment makes due() skip it for the rest of the current window.
void BackupScheduler::stopJob(const QUuid &jobId)
{
    stopRun(jobId);
    m_pausedOutOfTime.insert(jobId);
    m_pausedAt.insert(jobId, now());
    m_manualOverride.remove(jobId);
    Q_EMIT changed();
}

// The pending watch is removed from the map before its deletion. A change that reaches its check
// meanwhile finds the map no longer pointing at it, and does nothing.
void BackupScheduler::stopRun(const QUuid &jobId)
{
    if (QPointer<BackupRun> run = m_runs.value(jobId))
        run->stop();
    if (QObject *pending = m_pendingStarts.take(jobId))
        pending->deleteLater();
    if (const auto controller = m_controllers.value(jobId))
        controller->cancel();
}

// Order of precedence: running first. Then, unless the job was stopped: a missing source, a
// recorded failure, and a failed sync or cloud-only controller. After those come manual-only,
// paused until the next window, completed in this window, and idle with its next start time.
BackupScheduler::JobStatus BackupScheduler::status(const BackupJob &job, const QDateTime &now) const
{
    if (isRunning(job.id))
        return JobStatus::running();
    if (!m_pausedOutOfTime.contains(job.id)) {
        if (m_sourceAway.contains(job.id))
            return JobStatus::failed(m_sourceAway.value(job.id));
        if (m_failures.contains(job.id))
            return JobStatus::failed(m_failures.value(job.id));
        const auto controller = m_controllers.value(job.id);
        if (controller && kindOf(job) != RunKind::plain &&
            controller->phase().kind() == Kind::failed)
            return JobStatus::failed(controller->phase().message());
    }
    if (job.manualOnly.value_or(false))
        return job.lastCompleted ? JobStatus::completed(*job.lastCompleted) : JobStatus::idle(now);
    if (m_pausedOutOfTime.contains(job.id))
        return JobStatus::pausedOutOfTime(nextWindowStart(job, now));
    if (job.lastCompleted && *job.lastCompleted >= windowStart(job, now))
        return JobStatus::completed(*job.lastCompleted);
    return JobStatus::idle(within(job, now) ? now : nextWindowStart(job, now));
}

// Cloud-only jobs need no check. The root is the first destination for a plain job and the target
// folder for a sync; a root that exists as a file is refused. Each extra plain destination is
// checked with the source's name appended. Example: source /A/Photos with extra destination
// /A/Photos/Out gives /A/Photos/Out/Photos, which lies inside the source.
std::optional<QString> BackupScheduler::inputProblem(const BackupJob &job, RunKind kind,
                                                     const QString &source,
                                                     const QString &destinationFolder) const
{
    if (kind == RunKind::cloudOnly)
        return std::nullopt;
    const QString root = kind == RunKind::plain ? cleanPath(job.destinationPaths.first())
                                                : destinationFolder;
    const QFileInfo rootInfo(root);
    if (rootInfo.exists() && !rootInfo.isDir())
        return QStringLiteral("The destination “%1” is a file, not a folder").arg(root);
    QStringList folders{destinationFolder};
    if (kind == RunKind::plain)
        for (qsizetype i = 1; i < job.destinationPaths.size(); ++i)
            folders.append(cleanPath(job.destinationPaths[i]) + u'/' + lastComponent(source));
    for (const QString &folder : folders)
        if (nested(source, folder))
            return QStringLiteral("The source “%1” and the destination “%2” lie inside each "
                                  "other — nothing was copied")
                .arg(source, folder);
    return std::nullopt;
}

void BackupScheduler::reportProblem(const BackupJob &job, const QString &source,
                                    const QString &destination, const QString &message)
{
    // The retry pause grows on every report, but a history record is written only when the message
    // differs from the last one.
    noteFailure(job.id);
    // A job that stays due is offered again after a pause: one record per distinct problem.
    if (m_failures.value(job.id) == message)
        return;
    m_failures.insert(job.id, message);
    if (m_environment.history) {
        OffloadRecord record;
        record.date = now();
        record.sourceName = lastComponent(source);
        record.folderName = lastComponent(destination);
        record.destinationPath = destination;
        record.failedCount = 1;
        record.verifyMode = rawValue(m_settings.get(sk::verifyMode));
        record.success = false;
        record.kind = QStringLiteral("backup");
        record.failedFiles = QStringList{message};
        m_environment.history->addRecord(record, {});
    }
    Q_EMIT changed();
}

// Creates the job's controller on first use, with the environment's services and hooks. Later
// calls return the same controller.
CopyTaskController &BackupScheduler::controllerFor(const QUuid &jobId)
{
    std::shared_ptr<CopyTaskController> &slot = m_controllers[jobId];
    if (!slot) {
        slot = std::make_shared<CopyTaskController>();
        if (m_environment.taskServices)
            slot->services = *m_environment.taskServices;
        if (m_environment.runHooks)
            slot->runHooks = m_environment.runHooks;
        connect(slot.get(), &CopyTaskController::changed, this, [this, jobId, task = slot.get()] {
            // A sync or cloud-only run that fails waits its pause before the tick starts it
            // again, noted while its lock is held; a plain run's folders are judged by the run.
            const Kind kind = task->phase().kind();
            // Comparing with the last phase seen counts a failure only on entering failed, not on
            // every change while the controller stays failed.
            const Kind seen = m_seenPhases.value(jobId, Kind::idle);
            m_seenPhases.insert(jobId, kind);
            if (kind == Kind::failed && seen != Kind::failed && !m_runs.contains(jobId))
                noteFailure(jobId);
            releaseLockIfIdle(jobId);
        });
        Q_EMIT changed();
    }
    return *slot;
}

void BackupScheduler::startJob(const BackupJob &job, bool secondLeg)
{
    const std::optional<RunKind> kind = kindOf(job);
    if (!kind)
        return;
    // The status is updated, and changed emitted, only when the message differs from the stored
    // one.
    if (const std::optional<QString> away = sourceAway(job, *kind)) {
        if (m_sourceAway.value(job.id) != *away) {
            m_sourceAway.insert(job.id, *away);
            Q_EMIT changed();
        }
        return;
    }
    if (m_sourceAway.remove(job.id) > 0)
        Q_EMIT changed();
    QString source = cleanPath(job.sourcePath);
    QString base;
    QString name;
    // The reverse leg swaps the two paths. Base and name come from the target, so the target
    // folder is the target itself. Example: /A/Photos to /B/Photos gives base /B and name Photos.
    if (*kind == RunKind::sync) {
        QString destination = cleanPath(job.destinationPaths.first());
        if (secondLeg)
            std::swap(source, destination);
        // A missing source or target returns silently: no status and no failure count.
        if (!QFileInfo::exists(source) || !QFileInfo::exists(destination))
            return;
        base = parentOf(destination);
        name = lastComponent(destination);
    } else {
        if (!QFileInfo::exists(source))
            return;
        // A plain job copies into the first destination under the source's name, so /A/Photos goes
        // to /Dest/Photos. A cloud-only job uses the source's own parent and name, so its folder
        // is the source path itself.
        base = *kind == RunKind::cloudOnly ? parentOf(source)
                                           : cleanPath(job.destinationPaths.first());
        name = lastComponent(source);
    }
    // One run of a job at a time, also between the folders of a folder-by-folder run, and
    // across processes: a job another process runs is left to it, quietly, as a running one is.
    if (isRunning(job.id))
        return;
    // Nothing that happens while it is set up (the controller's changes, a record written at
    // once) gives the lock back.
    const bool nested = m_starting.contains(job.id);
    m_starting.insert(job.id);
    const AtExit setUp{[this, id = job.id, nested] {
        if (nested)
            return;
        m_starting.remove(id);
        releaseLockIfIdle(id);
    }};
    if (!takeLock(job.id))
        return;
    const QString destinationFolder = QDir::cleanPath(base + u'/' + name);
    // The lock is already held at this point, so the guard's release is what gives it back after a
    // reported problem.
    if (const auto problem = inputProblem(job, *kind, source, destinationFolder)) {
        reportProblem(job, source, destinationFolder, *problem);
        return;
    }

    CopyTaskController &controller = controllerFor(job.id);
    BackupJob snapshotJob = job;
    const bool isSync = *kind == RunKind::sync;
    // A sync snapshot has no extra destinations and no cloud targets, so it copies only into
    // base/name.
    if (isSync) {
        snapshotJob.destinationPaths.clear();
        snapshotJob.cloudDestinationIDs.clear();
    }
    // The share URL of the source and of every destination is remembered, through the injected
    // lookup when there is one.
    QStringList shares = job.destinationPaths;
    shares.append(job.sourcePath);
    for (const QString &path : shares) {
        if (m_environment.remountURL)
            m_settings.rememberShareURL(path, m_environment.remountURL);
        else
            m_settings.rememberShareURL(path);
    }

    controller.isBackgroundJob = true;
    controller.isCloudOnly = *kind == RunKind::cloudOnly;
    controller.allowedExtensionsOverride = pendingfiles::extensionFilter(job);
    controller.preserveStructureOverride = true;
    controller.snapshotOverride =
        makeTaskSettings(snapshotJob, m_settings, isSync, m_environment.keychainString);
    controller.setDestinationBase(QUrl::fromLocalFile(base));
    controller.setFolderName(name);
    controller.manualFolderName = true;
    // Only a two-way sync keeps target files that are newer, so neither leg overwrites the other
    // side's newer changes.
    controller.keepNewerTargets = job.mode == QStringLiteral("twoway");
    m_failures.remove(job.id);

    // The controller's own history record is suppressed, because the BackupRun writes the job's
    // records itself.
    if (*kind == RunKind::plain) {
        controller.suppressHistoryRecord = true;
        startPlainRun(job, controller, QUrl::fromLocalFile(source),
                      QUrl::fromLocalFile(destinationFolder));
        return;
    }
    controller.suppressHistoryRecord = false;
    controller.setSource(QUrl::fromLocalFile(source), false);
    startWhenScanned(controller, job.id);
    Q_EMIT changed();
}

// The watch is the connection's context and the timer's context, so deleting it ends both. Only
// the watch stored in m_pendingStarts for the job acts; any other is stale.
void BackupScheduler::startWhenScanned(CopyTaskController &controller, const QUuid &jobId)
{
    // Reacts to the scan's end rather than polling; gives up after the scan limit. Until then the
    // job counts as running: between its scan and its start the task may wait for the last run's
    // end, with nothing active. A stop drops the watch.
    auto *watch = new QObject(this);
    m_pendingStarts.insert(jobId, watch);
    const auto release = [this, jobId, watch] {
        if (m_pendingStarts.value(jobId) == watch)
            m_pendingStarts.remove(jobId);
        watch->deleteLater();
        // Afterwards: a start that follows at once keeps the lock.
        QMetaObject::invokeMethod(
            this, [this, jobId] { releaseLockIfIdle(jobId); }, Qt::QueuedConnection);
    };
    QPointer<CopyTaskController> weak(&controller);
    const auto check = [this, jobId, weak, watch, release] {
        if (m_pendingStarts.value(jobId) != watch)
            return;
        // A controller that has gone releases the pending start without starting anything.
        if (!weak)
            return release();
        const Kind kind = weak->phase().kind();
        if (kind == Kind::ready) {
            if (weak->isRunInFlight())
                return; // the last run still winds down; its end comes as a change
            release();
            // The start's first changes come before its copying phase: they must not give the
            // lock back, or another process could start the job meanwhile.
            const bool nested = m_starting.contains(jobId);
            m_starting.insert(jobId);
            weak->start();
            if (!nested)
                m_starting.remove(jobId);
        } else if (kind == Kind::done || kind == Kind::failed) {
            release();
        }
    };
    connect(&controller, &CopyTaskController::changed, watch, check);
    // When the scan limit passes, the job stops counting as running and its lock can go; the scan
    // is left to itself.
    m_environment.timers->after(scanLimit, watch, [this, release] {
        release();
        Q_EMIT changed();
    });
    // Checked once at once, for a controller that is already ready, since no change signal would
    // otherwise come.
    check();
}

// No mount points are passed, so the run falls back to the ones its rules name.
void BackupScheduler::startPlainRun(const BackupJob &job, CopyTaskController &controller,
                                    const QUrl &source, const QUrl &destinationFolder)
{
    BackupRun::Setup setup{source, job, destinationFolder, QPointer(&controller),
                           QUuid::createUuid(), now()};
    // The lock names the run whose record it rewrites, until the run ends.
    if (const std::shared_ptr<JobLock> lock = m_locks.value(job.id))
        lock->markRun(setup.runId);
    BackupRun::Services services{&m_settings, m_environment.timers, m_environment.history,
                                 m_environment.remounter, m_environment.remountURL};
    const QUuid id = job.id;
    const QUuid runId = setup.runId;
    // The progress sink keeps the latest ChunkRun for the job, or drops it when given none. The
    // end sink hands the outcome to runEnded.
    auto *run = new BackupRun(
        std::move(setup), std::move(services),
        [this, id](const std::optional<ChunkRun> &chunk) {
            if (chunk)
                m_chunkRuns.insert(id, *chunk);
            else
                m_chunkRuns.remove(id);
            Q_EMIT changed();
        },
        [this, id, runId](const BackupRun::Outcome &outcome) { runEnded(id, runId, outcome); },
        this);
    // Registered before begin(), so isRunning is already true for anything begin() triggers.
    m_runs.insert(id, run);
    Q_EMIT changed();
    run->begin();
}

// Reached through the run's end sink, so the run is deleted later rather than at once, while its
// own code may still be on the stack.
void BackupScheduler::runEnded(const QUuid &jobId, const QUuid &runId,
                               const BackupRun::Outcome &outcome)
{
    if (BackupRun *run = m_runs.take(jobId))
        run->deleteLater();
    // The completion is in the settings file before the lock goes: another scheduler that takes
    // the lock next sees it.
    if (outcome.end == BackupRun::Outcome::End::finished && outcome.success) {
        m_failures.remove(jobId);
        recordCompletion(jobId, outcome.at);
    } else if (outcome.failure) {
        m_failures.insert(jobId, *outcome.failure);
        noteFailure(jobId);
    }
    // The run's name stays in its lock until its final record is on disk; a dropped run wrote
    // none, and its last progress record is all there is.
    if (outcome.end == BackupRun::Outcome::End::dropped) {
        if (const std::shared_ptr<JobLock> lock = m_locks.value(jobId))
            lock->clearRun(runId);
    } else {
        clearWhenWritten(jobId, {runId});
    }
    releaseLockIfIdle(jobId);
    Q_EMIT changed();
}

// Also resets the retry count, both locally and in the lock, and clears the per-job marks, so the
// next window starts fresh.
void BackupScheduler::recordCompletion(const QUuid &jobId, const QDateTime &finishedAt)
{
    // Over the list as stored now: a job another process changed keeps its change.
    m_settings.update<QList<BackupJob>>(sk::backupJobs, [&](const QList<BackupJob> &stored) {
        QList<BackupJob> jobs = stored;
        for (BackupJob &job : jobs)
            if (job.id == jobId)
                job.lastCompleted = finishedAt;
        return jobs;
    });
    m_retries.remove(jobId);
    if (const std::shared_ptr<JobLock> lock = m_locks.value(jobId))
        lock->setRetry(std::nullopt);
    m_syncSecondLeg.remove(jobId);
    m_pausedOutOfTime.remove(jobId);
    m_pausedAt.remove(jobId);
    m_manualOverride.remove(jobId);
    Q_EMIT changed();
}

// A job's own concurrency is fixed, with automatic off; otherwise both values come from the app
// settings. Extra destinations start at index 1, because the first destination is the base. A
// cloud destination with no secret, or an empty one, is only named as unarmed. Renaming, type
// subfolders, date shift and deleting originals are always off.
CopySettingsSnapshot BackupScheduler::makeTaskSettings(const BackupJob &job,
                                                       const AppSettings &settings, bool isSync,
                                                       const AppSettings::KeychainLookup &keychain)
{
    CopySettingsSnapshot snapshot;
    if (job.concurrentFiles) {
        snapshot.concurrentFiles = clampedConcurrentFiles(*job.concurrentFiles);
        snapshot.concurrentFilesAutomatic = false;
    } else {
        snapshot.concurrentFiles = clampedConcurrentFiles(settings.get(sk::concurrentFiles));
        snapshot.concurrentFilesAutomatic = settings.get(sk::concurrentFilesAutomatic);
    }
    snapshot.verifyMode = effectiveVerifyMode(job, settings, isSync);
    snapshot.deleteOriginals = false;
    for (qsizetype i = 1; i < job.destinationPaths.size(); ++i)
        snapshot.extraDestinations.append(
            {QUrl::fromLocalFile(job.destinationPaths[i]), {}, defaultVideoExtensions()});
    for (const CloudDestination &cloud : settings.get(sk::cloudDestinations)) {
        if (!job.cloudDestinationIDs.contains(cloud.id))
            continue;
        const std::optional<QString> secret =
            keychain ? keychain(cloudSecretAccount(cloud.id)) : std::nullopt;
        if (!secret || secret->isEmpty()) {
            snapshot.unarmedCloudNames.append(cloud.name);
            continue;
        }
        snapshot.cloudTargets.append({cloud.name, cloud.endpoint, cloud.region, cloud.bucket,
                                      cloud.prefix, cloud.accessKeyID, *secret, {},
                                      defaultVideoExtensions()});
    }
    snapshot.primaryKinds = {};
    snapshot.videoExtensions = defaultVideoExtensions();
    snapshot.dateShift = 0;
    snapshot.renamePattern.reset();
    snapshot.typeSubfolders.reset();
    snapshot.maxReconnectAttempts = 10;
    snapshot.maxPasses = 6;
    return snapshot;
}

// The job's verify mode wins over the app's. A sync turns "size" into "xxhash"; every other mode
// stays as it is.
QString BackupScheduler::effectiveVerifyMode(const BackupJob &job, const AppSettings &settings,
                                             bool isSync)
{
    const QString mode = job.verifyMode.value_or(rawValue(settings.get(sk::verifyMode)));
    return isSync && mode == QStringLiteral("size") ? QStringLiteral("xxhash") : mode;
}

pendingfiles::Count BackupScheduler::countPendingFiles(const BackupJob &job)
{
    return pendingfiles::countPendingFiles(job);
}
