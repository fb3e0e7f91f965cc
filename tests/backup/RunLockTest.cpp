// One run of a job at a time across processes, and the records of runs whose process ended: two
// processes given one job make one run, a launch that does not run the jobs starts none by
// itself, and a record left at "folder k of N" is closed at the next start or by the run that
// resumes it, never while its run is alive in another process.

#include "backup/SchedulerFixture.h"
#include "history/HistoryStore.h"
#include "platform/DefaultsStore.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

using namespace backuptest;

namespace {

// The history the application keeps: real record files in a folder.
class StoreSink final : public HistorySink {
public:
    explicit StoreSink(const QString &folder) : store(folder) {}
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &manifest) override
    {
        return store.addRecord(record, manifest);
    }
    void closeUnfinished(const QUuid &id, const QString &failure) override
    {
        store.closeUnfinished(id, failure);
    }
    void whenWritten(QObject *context, std::function<void()> done) override
    {
        store.whenWritten(context, std::move(done));
    }
    HistoryStore store;
};

class RunLockTest : public SchedulerFixture {
protected:
    QString root() const { return dir.path(); }
    QString locks() const { return root() + QStringLiteral("/locks"); }
    QString historyFolder() const { return root() + QStringLiteral("/History"); }
    QString storePath() const { return root() + QStringLiteral("/defaults.json"); }

    // The job, stored where a child process reads it.
    BackupJob storedPlainJob()
    {
        const BackupJob job = plainJob();
        JsonDefaultsStore disk(storePath());
        AppSettings(disk).set(settingkeys::backupJobs, {job});
        return job;
    }
    // A child: this test binary running one test, with the root folder in its environment.
    void startChild(QProcess &child, const char *test, const char *variable)
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert(QLatin1String(variable), root());
        child.setProcessEnvironment(variables);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=RunLockTest.") + QLatin1String(test)});
        ASSERT_TRUE(child.waitForStarted());
    }
    QStringList marks(const QString &prefix) const
    {
        return QDir(root()).entryList({prefix + QStringLiteral("-*")}, QDir::Files);
    }
    // The stored records, read afresh as the next start reads them.
    QList<OffloadRecord> storedRecords() const { return HistoryStore(historyFolder()).records(); }
};

// The child half of the next test: starts the job and, when it runs it, holds its first folder
// until the parent says "finish".
TEST_F(RunLockTest, ChildStartsTheJob)
{
    const QByteArray where = qgetenv("TARNWICK_RUN_LOCK_CHILD");
    if (where.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesGivenOneJobMakeOneRun only";
    const QString parent = QString::fromUtf8(where);
    JsonDefaultsStore disk(parent + QStringLiteral("/defaults.json"));
    AppSettings childSettings(disk);
    const BackupJob job = childSettings.get(settingkeys::backupJobs).first();
    environment.lockFolder = parent + QStringLiteral("/locks");
    gate.holdMatching = QStringLiteral("/1/");
    BackupScheduler childScheduler(childSettings, environment);
    childScheduler.runNow(job);
    const QString me = QString::number(QCoreApplication::applicationPid());
    if (!childScheduler.isRunning(job.id)) {
        // Left quietly: no record, no failure shown.
        const bool quiet = history->calls.isEmpty() &&
                           childScheduler.status(job, timers->now()).kind !=
                               BackupScheduler::JobStatus::Kind::failed;
        writeFile(parent + QStringLiteral("/declined-") + me, quiet ? "quiet" : "told");
        return;
    }
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    writeFile(parent + QStringLiteral("/running-") + me, {});
    ASSERT_TRUE(until([&] { return QFileInfo::exists(parent + QStringLiteral("/finish")); }));
    gate.release();
    ASSERT_TRUE(until([&] { return !childScheduler.isRunning(job.id); }));
    ASSERT_EQ(records().size(), 1);
    writeFile(parent + QStringLiteral("/ran-") + me,
              records()[0].record.success ? "success" : "failed");
}

TEST_F(RunLockTest, TwoProcessesGivenOneJobMakeOneRun)
{
    for (const char *name : {"1", "2"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                  content(name[0], 5000));
    const BackupJob job = storedPlainJob();
    QProcess first;
    QProcess second;
    startChild(first, "ChildStartsTheJob", "TARNWICK_RUN_LOCK_CHILD");
    startChild(second, "ChildStartsTheJob", "TARNWICK_RUN_LOCK_CHILD");
    ASSERT_TRUE(until([&] { return marks("running").size() + marks("declined").size() == 2; }));
    EXPECT_EQ(marks("running").size(), 1);
    ASSERT_EQ(marks("declined").size(), 1);
    EXPECT_EQ(readFile(root() + u'/' + marks("declined").first()), QByteArray("quiet"));

    writeFile(root() + QStringLiteral("/finish"), {});
    // The declining child may have ended already, while the marks were awaited: waitForFinished
    // then says false, though it is done.
    for (QProcess *child : {&first, &second})
        ASSERT_TRUE(child->state() == QProcess::NotRunning || child->waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(marks("ran").size(), 1);
    EXPECT_EQ(readFile(root() + u'/' + marks("ran").first()), QByteArray("success"));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/2/IMG.CR3")), content('2', 5000));
    // The ended run gave its lock back and names no run.
    const std::unique_ptr<JobLock> lock = JobLock::tryTake(locks(), job.id);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->endedRuns().isEmpty());
}

// A launch that runs on its own makes a scheduler that starts nothing by itself: no tick, no
// mount; "Run now" still runs, under the job's lock. A job another scheduler runs is left alone.
TEST_F(RunLockTest, OnlyTheRunningInstanceRunsJobsAndALockedJobIsLeftQuietly)
{
    writeFile(source + QStringLiteral("/1/IMG.CR3"), content('1', 5000));
    BackupJob job = plainJob();
    job.runOnMount = true;
    setJobs({job});
    gate.holdMatching = QStringLiteral("/1/");

    BackupScheduler::Environment dormantEnvironment = environment;
    dormantEnvironment.runsJobs = false;
    BackupScheduler dormant(settings, dormantEnvironment);
    timers->advance(BackupScheduler::tickInterval * 3);
    dormant.handleMount(QUrl::fromLocalFile(destination));
    EXPECT_FALSE(dormant.isRunning(job.id));

    scheduler(); // the running instance
    timers->advance(BackupScheduler::tickInterval);
    ASSERT_TRUE(scheduler().isRunning(job.id));
    ASSERT_TRUE(until([&] { return gate.waiting(); }));

    dormant.runNow(job);
    EXPECT_FALSE(dormant.isRunning(job.id));
    EXPECT_EQ(dormant.status(job, timers->now()).kind, BackupScheduler::JobStatus::Kind::idle);
    EXPECT_TRUE(dormant.controllers().isEmpty() ||
                !dormant.controllers().value(job.id)->phase().isActive());

    gate.release();
    ASSERT_TRUE(runEnds(job.id));
    ASSERT_EQ(records().size(), 1);
    EXPECT_TRUE(records()[0].record.success);

    // Once the run is over, the other one may run the job.
    dormant.runNow(job);
    EXPECT_TRUE(dormant.isRunning(job.id));
    ASSERT_TRUE(until([&] { return !dormant.isRunning(job.id); }));
    EXPECT_EQ(records().size(), 2);
}

// What a process that ended during a run leaves: a record at "folder k of N" and a lock file
// that names the run while nobody holds it.
TEST_F(RunLockTest, RecordsOfRunsWhoseProcessEndedAreClosedAtTheNextStartOnly)
{
    auto history = std::make_shared<StoreSink>(historyFolder());
    StoreSink *sink = history.get();
    environment.history = history;
    const auto unfinished = [&](const QString &folder) {
        OffloadRecord record;
        record.date = timers->now();
        record.sourceName = QStringLiteral("Photos");
        record.folderName = QStringLiteral("Photos — folder ") + folder + QStringLiteral(" of 8");
        record.destinationPath = backupFolder();
        record.fileCount = 10;
        record.verifyMode = QStringLiteral("xxhash");
        record.kind = QStringLiteral("backup");
        record.failedFiles = QStringList();
        sink->addRecord(record, {});
        return record;
    };
    const OffloadRecord dead = unfinished(QStringLiteral("2"));
    const OffloadRecord alive = unfinished(QStringLiteral("5"));
    const QUuid deadJob = QUuid::createUuid();
    const QUuid aliveJob = QUuid::createUuid();
    JobLock::tryTake(locks(), deadJob)->markRun(dead.id); // released, the name stays
    const std::unique_ptr<JobLock> held = JobLock::tryTake(locks(), aliveJob);
    held->markRun(alive.id);

    BackupScheduler::Environment dormantEnvironment = environment;
    dormantEnvironment.runsJobs = false;
    { BackupScheduler dormant(settings, dormantEnvironment); } // closes nothing
    sink->store.waitForWrites();
    EXPECT_TRUE(storedRecords().contains(dead));
    EXPECT_TRUE(storedRecords().contains(alive));

    scheduler();
    sink->store.waitForWrites();
    const QList<OffloadRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 2);
    const auto find = [&](const QUuid &id) {
        return *std::find_if(stored.cbegin(), stored.cend(),
                             [&](const OffloadRecord &r) { return r.id == id; });
    };
    // The reason is the record's failure text; its counts stay as the run left them.
    OffloadRecord closed = dead;
    closed.failureText = QStringLiteral("Tarnwick Copy ended during this run.");
    EXPECT_EQ(find(dead.id), closed);
    EXPECT_EQ(find(alive.id), alive);
    EXPECT_TRUE(sink->store.records().contains(closed));

    // The name was cleared: a later start adds nothing more.
    { BackupScheduler again(settings, environment); }
    sink->store.waitForWrites();
    EXPECT_TRUE(storedRecords().contains(closed));
}

// A history whose writes land only when the test says so.
class SlowSink final : public HistorySink {
public:
    std::optional<HistoryError> addRecord(const OffloadRecord &record,
                                          const QList<ManifestEntry> &) override
    {
        written.append(record);
        return std::nullopt;
    }
    void whenWritten(QObject *, std::function<void()> done) override
    {
        waiting.append(std::move(done));
    }
    void land()
    {
        for (const auto &done : std::exchange(waiting, {}))
            done();
    }
    QList<OffloadRecord> written;
    QList<std::function<void()>> waiting;
};

// The lock names the run until the run's final record is on disk, and is held until then: a
// process that ends before leaves the name, and the next start closes the record.
TEST_F(RunLockTest, ARunsNameLeavesItsLockOnlyOnceItsFinalRecordIsOnDisk)
{
    writeFile(source + QStringLiteral("/1/IMG.CR3"), content('1', 5000));
    auto slow = std::make_shared<SlowSink>();
    environment.history = slow;
    const BackupJob job = plainJob();
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));
    ASSERT_FALSE(slow->written.isEmpty());
    const OffloadRecord last = slow->written.last();
    EXPECT_TRUE(last.success);
    EXPECT_EQ(storedJob(job.id).lastCompleted, timers->now());
    const QString lockFile = JobLock::path(locks(), job.id);
    EXPECT_EQ(readFile(lockFile).trimmed(), last.id.toString(QUuid::WithoutBraces).toLatin1());
    EXPECT_FALSE(JobLock::tryTake(locks(), job.id));

    slow->land();
    EXPECT_TRUE(readFile(lockFile).isEmpty());
    const std::unique_ptr<JobLock> free = JobLock::tryTake(locks(), job.id);
    ASSERT_TRUE(free);
    EXPECT_TRUE(free->endedRuns().isEmpty());
}

// What the lock file keeps passes from one holder to the next: the runs still named and the
// pause after failures. A file of one bare name, as an earlier version wrote it, reads too.
TEST_F(RunLockTest, TheLockFileKeepsItsRunsAndThePauseForTheNextHolder)
{
    const QUuid job = QUuid::createUuid();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const JobLock::Retry pause{3,
                               QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc()),
                               QStringLiteral("0123456789abcdef")};
    {
        const std::unique_ptr<JobLock> lock = JobLock::tryTake(locks(), job);
        ASSERT_TRUE(lock && lock->guarded());
        lock->markRun(first);
        lock->markRun(second);
        lock->setRetry(pause);
        lock->clearRun(first);
        EXPECT_FALSE(JobLock::tryTake(locks(), job)); // held
    }
    {
        const std::unique_ptr<JobLock> next = JobLock::tryTake(locks(), job);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->endedRuns(), QList<QUuid>{second});
        EXPECT_EQ(next->retry(), pause);
        next->clearRun(second);
        next->setRetry(std::nullopt);
    }
    EXPECT_TRUE(readFile(JobLock::path(locks(), job)).isEmpty());
    writeFile(JobLock::path(locks(), job), first.toString(QUuid::WithoutBraces).toLatin1());
    const std::unique_ptr<JobLock> older = JobLock::tryTake(locks(), job);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->endedRuns(), QList<QUuid>{first});
    EXPECT_FALSE(older->retry());
}

// The child half of the next test: a backup held in its second folder, with its record on disk,
// until the parent kills the process.
TEST_F(RunLockTest, ChildHoldsARunUntilKilled)
{
    const QByteArray where = qgetenv("TARNWICK_KILLED_RUN_CHILD");
    if (where.isEmpty())
        GTEST_SKIP() << "run by AKilledRunsRecordIsClosedByTheRunThatResumesIt only";
    const QString parent = QString::fromUtf8(where);
    JsonDefaultsStore disk(parent + QStringLiteral("/defaults.json"));
    AppSettings childSettings(disk);
    const BackupJob job = childSettings.get(settingkeys::backupJobs).first();
    environment.lockFolder = parent + QStringLiteral("/locks");
    const auto childHistory = std::make_shared<StoreSink>(parent + QStringLiteral("/History"));
    environment.history = childHistory;
    gate.holdMatching = QStringLiteral("/2/");
    BackupScheduler childScheduler(childSettings, environment);
    childScheduler.runNow(job);
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    childHistory->store.waitForWrites(); // the record of folder 1 is on disk before the kill
    writeFile(parent + QStringLiteral("/holding"), {});
    testsupport::waitUntil([] { return false; }, 600000);
}

TEST_F(RunLockTest, AKilledRunsRecordIsClosedByTheRunThatResumesIt)
{
    for (const char *name : {"1", "2", "3"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                  content(name[0], 5000));
    const BackupJob job = storedPlainJob();
    QProcess child;
    startChild(child, "ChildHoldsARunUntilKilled", "TARNWICK_KILLED_RUN_CHILD");
    ASSERT_TRUE(until([&] { return QFileInfo::exists(root() + QStringLiteral("/holding")); }));

    // While the child lives, its run is its own: a start here neither closes nor runs it.
    auto history = std::make_shared<StoreSink>(historyFolder());
    environment.history = history;
    JsonDefaultsStore disk(storePath());
    AppSettings here(disk);
    BackupScheduler resuming(here, environment);
    resuming.runNow(job);
    EXPECT_FALSE(resuming.isRunning(job.id));
    history->store.waitForWrites();
    QList<OffloadRecord> stored = storedRecords();
    ASSERT_EQ(stored.size(), 1);
    const OffloadRecord left = stored.first();
    EXPECT_EQ(left.folderName, QStringLiteral("Photos — folder 1 of 3"));
    EXPECT_FALSE(left.success);
    EXPECT_EQ(left.failedFiles, QStringList());

    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    resuming.runNow(job);
    ASSERT_TRUE(resuming.isRunning(job.id));
    ASSERT_TRUE(until([&] { return !resuming.isRunning(job.id); }));

    history->store.waitForWrites();
    stored = storedRecords();
    ASSERT_EQ(stored.size(), 2);
    const auto killed = std::find_if(stored.cbegin(), stored.cend(),
                                     [&](const OffloadRecord &r) { return r.id == left.id; });
    ASSERT_NE(killed, stored.cend());
    EXPECT_FALSE(killed->success);
    EXPECT_EQ(killed->folderName, left.folderName);
    EXPECT_EQ(killed->failedCount, left.failedCount);
    EXPECT_EQ(killed->failedFiles, left.failedFiles);
    EXPECT_EQ(killed->failureText, BackupScheduler::endedDuringRunText());
    const auto resumed = std::find_if(stored.cbegin(), stored.cend(),
                                      [&](const OffloadRecord &r) { return r.id != left.id; });
    EXPECT_TRUE(resumed->success);
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/3/IMG.CR3")), content('3', 5000));
}

} // namespace
