// The tick and the job status over a clock the test moves: windows across midnight and the
// daylight-saving changes (the process runs in Europe/London), the window closing on a run, the
// two legs of a two-way sync, drives plugged in and jobs deleted.

#include "backup/SchedulerFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace backuptest;
using Status = BackupScheduler::JobStatus;

namespace {

// Adds only a sync-job builder.
class TickTest : public SchedulerFixture {
protected:
    // A one-way sync job from `source` to `destination` with the given window.
    BackupJob syncJob(int startHour, int startMinute, int endHour, int endMinute) const
    {
        // Unlike plainJob, sets no name.
        BackupJob job;
        job.sourcePath = source;
        job.destinationPaths = {destination};
        job.mode = QStringLiteral("oneway");
        job.enabled = true;
        job.startHour = startHour;
        job.startMinute = startMinute;
        job.endHour = endHour;
        job.endMinute = endMinute;
        return job;
    }
};

TEST_F(TickTest, StartsDueJobsAcrossMidnightAndDaylightSavingChanges)
{
    writeFile(source + QStringLiteral("/a.jpg"), content(1, 10));
    struct Case {
        const char *name;
        int window[4];
        std::optional<QDateTime> lastCompleted;
        QDateTime now;
        bool starts;
    };
    // A window of 22:00 to 06:00 is open from the first minute up to, but not including, the
    // closing minute. A window of 00:00 to 00:00 is always open. A completion inside the current
    // window holds the job until the next opening.
    const QList<Case> cases = {
        {"night window, before", {22, 0, 6, 0}, {}, local(2024, 5, 1, 21, 59), false},
        {"night window, opening minute", {22, 0, 6, 0}, {}, local(2024, 5, 1, 22, 0), true},
        {"night window, after midnight", {22, 0, 6, 0}, {}, local(2024, 5, 2, 5, 59), true},
        {"night window, closing minute", {22, 0, 6, 0}, {}, local(2024, 5, 2, 6, 0), false},
        {"always open", {0, 0, 0, 0}, {}, local(2024, 5, 1, 13, 17), true},
        {"done in this window", {1, 0, 6, 0}, local(2024, 5, 1, 1, 10), local(2024, 5, 1, 5, 0),
         false},
        {"next opening", {1, 0, 6, 0}, local(2024, 5, 1, 1, 10), local(2024, 5, 2, 1, 0), true},
        // Clocks go forward at 01:00 on 31 March: the window opened 23 hours earlier.
        {"spring, same night", {22, 0, 6, 0}, local(2024, 3, 30, 22, 5),
         local(2024, 3, 31, 5, 59), false},
        {"spring, before opening", {22, 0, 6, 0}, local(2024, 3, 30, 22, 5),
         local(2024, 3, 31, 21, 59), false},
        {"spring, next opening", {22, 0, 6, 0}, local(2024, 3, 30, 22, 5),
         local(2024, 3, 31, 22, 0), true},
        // An opening inside the skipped hour moves on by the gap (01:30 becomes 02:30).
        {"spring, skipped opening", {1, 30, 3, 0}, local(2024, 3, 30, 1, 40),
         local(2024, 3, 31, 2, 45), true},
        // Clocks go back at 02:00 on 27 October: 25 hours between openings.
        {"autumn, same night", {22, 0, 6, 0}, local(2024, 10, 26, 22, 5),
         local(2024, 10, 27, 1, 30), false},
        {"autumn, before opening", {22, 0, 6, 0}, local(2024, 10, 26, 22, 5),
         local(2024, 10, 27, 21, 59), false},
        {"autumn, next opening", {22, 0, 6, 0}, local(2024, 10, 26, 22, 5),
         local(2024, 10, 27, 22, 0), true},
    };
    // Each case gets a new scheduler on the stack, so no controller carries over. The wait at the
    // end lets any run finish before that scheduler is destroyed.
    for (const Case &c : cases) {
        BackupJob job = syncJob(c.window[0], c.window[1], c.window[2], c.window[3]);
        job.lastCompleted = c.lastCompleted;
        setJobs({job});
        // Set before the scheduler exists, so its first tick reads the case's time.
        timers->set(c.now);
        BackupScheduler scheduler(settings, environment);
        scheduler.tick();
        EXPECT_EQ(scheduler.controllers().contains(job.id), c.starts) << c.name;
        // The status must also report running exactly when a run was started.
        EXPECT_EQ(scheduler.status(job, c.now).kind == Status::Kind::running, c.starts) << c.name;
        until([&] { return !scheduler.isRunning(job.id); });
    }
}

TEST_F(TickTest, RecordsASyncCompletionOnceAndShowsItUntilTheNextOpening)
{
    writeFile(source + QStringLiteral("/a.jpg"), content(1, 10));
    // The window runs from 01:00 to 06:00; the tick at 01:05 falls inside it.
    const BackupJob job = syncJob(1, 0, 6, 0);
    setJobs({job});
    timers->set(local(2024, 5, 1, 1, 5));
    scheduler().tick();
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(readFile(destination + QStringLiteral("/a.jpg")), content(1, 10));
    // The clock did not move during the run, so the run's start and end are both 01:05.
    timers->set(local(2024, 5, 1, 1, 10));
    scheduler().tick();
    // Written by this later tick, not when the run ended.
    EXPECT_EQ(storedJob(job.id).lastCompleted, local(2024, 5, 1, 1, 5));
    EXPECT_EQ(scheduler().status(storedJob(job.id), local(2024, 5, 1, 23, 0)),
              Status::completed(local(2024, 5, 1, 1, 5)));
    EXPECT_EQ(scheduler().status(storedJob(job.id), local(2024, 5, 2, 0, 59)),
              Status::completed(local(2024, 5, 1, 1, 5)));
    // From the next opening, 01:00 on 2 May, the job shows as idle again and the completion is no
    // longer shown.
    EXPECT_EQ(scheduler().status(storedJob(job.id), local(2024, 5, 2, 1, 0)),
              Status::idle(local(2024, 5, 2, 1, 0)));
    // The tick that stored the completion added no second record.
    EXPECT_EQ(history->calls.size(), 1); // the sync run's own record
}

TEST_F(TickTest, TheClosingWindowStopsARunThatResumesAtTheNextOpening)
{
    for (const char *name : {"A", "B"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"), content(2, 64));
    // A and B both hold one file; holding B keeps the run mid-copy after A is done.
    gate.holdMatching = QStringLiteral("/B/");
    BackupJob job = plainJob();
    job.startHour = 22;
    job.endHour = 6;
    setJobs({job});
    timers->set(local(2024, 5, 1, 23, 0));
    scheduler().tick();
    ASSERT_TRUE(until([&] { return gate.waiting(); }));

    // 05:59 is the last open minute, so the run keeps going.
    timers->set(local(2024, 5, 2, 5, 59));
    scheduler().tick();
    EXPECT_TRUE(scheduler().isRunning(job.id));
    timers->set(local(2024, 5, 2, 6, 0));
    scheduler().tick();
    ASSERT_TRUE(runEnds(job.id));
    // Stopped by the close, the job waits for the next opening, 22:00 the same day.
    EXPECT_EQ(scheduler().status(job, timers->now()),
              Status::pausedOutOfTime(local(2024, 5, 2, 22, 0)));
    // Released after the stop, so the resumed run's copy of B is not held again.
    gate.release();

    timers->set(local(2024, 5, 2, 22, 0));
    scheduler().tick();
    EXPECT_TRUE(scheduler().isRunning(job.id));
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/B/IMG.CR3")), content(2, 64));
    // The second run finished without a later tick and stores 22:00.
    EXPECT_EQ(storedJob(job.id).lastCompleted, local(2024, 5, 2, 22, 0));
}

TEST_F(TickTest, ARunStartedByHandKeepsGoingAfterItsWindowCloses)
{
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(2, 64));
    gate.holdMatching = QStringLiteral("/A/");
    BackupJob job = plainJob();
    // The window is 01:00 to 02:00, so at noon the job is outside it.
    job.startHour = 1;
    job.endHour = 2;
    setJobs({job});
    timers->set(local(2024, 5, 1, 12, 0));
    scheduler().runNow(job);
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    // A tick outside the window leaves a run started by hand alone.
    scheduler().tick();
    EXPECT_TRUE(scheduler().isRunning(job.id));
    gate.release();
    ASSERT_TRUE(runEnds(job.id));
    // Stored when the run ends, without a tick.
    EXPECT_EQ(storedJob(job.id).lastCompleted, local(2024, 5, 1, 12, 0));
}

// A file changed on the destination side only survives both legs.
TEST_F(TickTest, TwoWaySyncCarriesTheNewerSideBothWays)
{
    writeFile(source + QStringLiteral("/only-here.jpg"), content(1, 100));
    writeFile(destination + QStringLiteral("/only-there.jpg"), content(2, 100));
    writeFile(source + QStringLiteral("/edited.jpg"), content(3, 100));
    writeFile(destination + QStringLiteral("/edited.jpg"), content(4, 100));
    // Back-dates the source's edited.jpg by an hour, so the destination's copy is the newer one.
    QFile older(source + QStringLiteral("/edited.jpg"));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    ASSERT_TRUE(older.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
    older.close();

    BackupJob job = syncJob(0, 0, 0, 0);
    job.mode = QStringLiteral("twoway");
    setJobs({job});
    scheduler().tick();
    ASSERT_TRUE(runEnds(job.id));
    const CopyTaskController &task = *scheduler().controllers().value(job.id);
    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(task.skippedReasons(),
              QStringList{QStringLiteral("edited.jpg: left in place — the copy there is newer")});
    EXPECT_EQ(readFile(destination + QStringLiteral("/edited.jpg")), content(4, 100));
    EXPECT_EQ(readFile(destination + QStringLiteral("/only-here.jpg")), content(1, 100));

    // Moves to 12:01, so the stored completion below can be told apart from the first leg's 12:00.
    timers->advance(std::chrono::minutes(1));
    scheduler().tick(); // first leg done: the second leg starts, nothing recorded yet
    EXPECT_FALSE(storedJob(job.id).lastCompleted.has_value());
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(readFile(source + QStringLiteral("/edited.jpg")), content(4, 100));
    EXPECT_EQ(readFile(source + QStringLiteral("/only-there.jpg")), content(2, 100));
    scheduler().tick();
    // The second leg has brought back the newer edited.jpg and only-there.jpg; the completion
    // carries the time of that second leg.
    EXPECT_EQ(storedJob(job.id).lastCompleted, timers->now());
    // One record per leg; the first reports the one skip.
    EXPECT_EQ(history->calls.size(), 2);
    EXPECT_TRUE(history->calls[0].record.success);
    EXPECT_EQ(history->calls[0].record.skippedCount, 1);
}

// Both sides changed one file and neither is newer (the same time, to the nanosecond): neither
// leg replaces the other side's version; each skips the file and says why.
TEST_F(TickTest, TwoWaySyncLeavesAFileChangedOnBothSidesAtOnceAsItIs)
{
    const QString ours = source + QStringLiteral("/edited.jpg");
    const QString theirs = destination + QStringLiteral("/edited.jpg");
    writeFile(ours, content(3, 100));
    writeFile(theirs, content(4, 100));
    // Whole milliseconds plus a few nanoseconds, where a millisecond clock would see a tie too.
    const auto setTime = [](const QString &path, long nanoseconds) {
        // Sets both access and modification time to the same second plus the given nanoseconds.
        const timespec times[2] = {{1700000000, nanoseconds}, {1700000000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    setTime(ours, 123456789);
    setTime(theirs, 123456789);
    writeFile(source + QStringLiteral("/tied-but-older.jpg"), content(5, 100));
    writeFile(destination + QStringLiteral("/tied-but-older.jpg"), content(6, 100));
    setTime(source + QStringLiteral("/tied-but-older.jpg"), 123456789);
    // 123456789 ns and 123456000 ns are both 123 ms, so only nanoseconds make the source copy
    // newer.
    setTime(destination + QStringLiteral("/tied-but-older.jpg"), 123456000);

    BackupJob job = syncJob(0, 0, 0, 0);
    job.mode = QStringLiteral("twoway");
    setJobs({job});
    scheduler().tick();
    ASSERT_TRUE(runEnds(job.id));
    const CopyTaskController &task = *scheduler().controllers().value(job.id);
    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(task.skippedReasons(),
              QStringList{QStringLiteral("edited.jpg: changed on both sides — left as it is")});
    timers->advance(std::chrono::minutes(1));
    scheduler().tick();
    ASSERT_TRUE(runEnds(job.id));
    // The second leg skips edited.jpg for the same reason; task is the same controller as in the
    // first leg.
    EXPECT_EQ(task.skippedReasons(),
              QStringList{QStringLiteral("edited.jpg: changed on both sides — left as it is")});
    scheduler().tick();
    EXPECT_EQ(storedJob(job.id).lastCompleted, timers->now());

    EXPECT_EQ(readFile(ours), content(3, 100));
    EXPECT_EQ(readFile(theirs), content(4, 100));
    // Older by nanoseconds only is older: the first leg replaced it.
    EXPECT_EQ(readFile(destination + QStringLiteral("/tied-but-older.jpg")), content(5, 100));
    ASSERT_EQ(history->calls.size(), 2);
    EXPECT_TRUE(history->calls[0].record.success);
    EXPECT_TRUE(history->calls[1].record.success);
    EXPECT_EQ(history->calls[0].record.skippedCount, 1);
    // The tie has a reason, but the file made equal by leg one is skipped without one.
    EXPECT_EQ(history->calls[1].record.skippedCount, 2); // the tie, and the copy made by leg one
    // Each leg's record keeps the file it left as it is, with the reason, as its card said.
    for (const FakeHistory::Call &call : history->calls) {
        EXPECT_EQ(call.record.skippedReasons,
                  QStringList{QStringLiteral("edited.jpg: changed on both sides — left as it is")});
        // A JSON round trip must keep the reasons.
        const auto stored = OffloadRecord::fromJson(call.record.toJson().value());
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->skippedReasons, call.record.skippedReasons);
    }
}

TEST_F(TickTest, AMountStartsTheJobsOfThatDriveOnly)
{
    const QString volume = dir.path() + QStringLiteral("/Card");
    QDir().mkpath(volume + QStringLiteral("/Backups"));
    const auto jobFor = [&](const QString &path, std::optional<QDateTime> last) {
        BackupJob job = plainJob();
        job.destinationPaths = {path};
        // manualOnly is set too, yet a mount still starts the job.
        job.runOnMount = true;
        job.manualOnly = true;
        job.lastCompleted = last;
        return job;
    };
    const QDateTime now = timers->now();
    // A destination is the volume or a folder inside it. "Card2/Backups" shares the text "Card"
    // but is another folder. A completion 599 s ago blocks the start; one 600 s ago does not.
    const QList<std::pair<BackupJob, bool>> cases = {
        {jobFor(volume, {}), true},
        {jobFor(volume + QStringLiteral("/Backups"), {}), true},
        {jobFor(volume + QStringLiteral("2/Backups"), {}), false},
        {jobFor(volume, now.addSecs(-599)), false},
        {jobFor(volume, now.addSecs(-600)), true},
    };
    for (const auto &[job, starts] : cases) {
        setJobs({job});
        // A new scheduler per case, so no run carries over into the next case.
        BackupScheduler scheduler(settings, environment);
        scheduler.handleMount(QUrl::fromLocalFile(volume));
        EXPECT_EQ(scheduler.isRunning(job.id), starts) << job.destinationPaths[0].toStdString();
        until([&] { return !scheduler.isRunning(job.id); });
    }
}

TEST_F(TickTest, ADeletedJobIsCancelledDroppedAndItsCheckpointRemoved)
{
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(2, 64));
    writeFile(source + QStringLiteral("/B/IMG.CR3"), content(3, 64));
    gate.holdMatching = QStringLiteral("/B/");
    const BackupJob job = plainJob();
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    // The run has stored a checkpoint while held mid-copy.
    ASSERT_TRUE(store.contains(PassCheckpoint::key(job.id)));
    setJobs({});
    // With the job gone, this tick drops its controller at once. The held copy then wakes on
    // cancellation, so the run can end.
    scheduler().tick();
    EXPECT_FALSE(scheduler().controllers().contains(job.id));
    EXPECT_TRUE(runEnds(job.id));
    EXPECT_FALSE(store.contains(PassCheckpoint::key(job.id)));
}

TEST_F(TickTest, StatusFollowsTheRulesInOrder)
{
    BackupJob job = syncJob(22, 0, 6, 0);
    const QDateTime evening = local(2024, 5, 1, 20, 0);
    // Before a 22:00 to 06:00 window opens, the status is idle until the opening; inside it, the
    // status is idle at the given time.
    EXPECT_EQ(scheduler().status(job, evening), Status::idle(local(2024, 5, 1, 22, 0)));
    EXPECT_EQ(scheduler().status(job, local(2024, 5, 1, 23, 0)),
              Status::idle(local(2024, 5, 1, 23, 0)));
    // For a manual-only job, idle is reported at the given time, whatever the window.
    job.manualOnly = true;
    EXPECT_EQ(scheduler().status(job, evening), Status::idle(evening));
    // A completion is shown even on a manual-only job, so it is checked first. The job is passed
    // in and never stored.
    job.lastCompleted = local(2024, 4, 1, 3, 0);
    EXPECT_EQ(scheduler().status(job, evening), Status::completed(local(2024, 4, 1, 3, 0)));
}

} // namespace
