// Plain backups run folder by folder over real folders: the order and layout of what lands, the
// one record per run, the checkpoint that lets an interrupted run resume, the run counted as
// running from its first listing to its last record, and the loose files that never lose their
// previous copy.

#include "backup/SchedulerFixture.h"

using namespace backuptest;

namespace {

class FolderRunTest : public SchedulerFixture {
protected:
    // Folders B, a, 10 and 9 with one file each, a hidden folder and two loose files.
    void fillSource()
    {
        for (const char *name : {"B", "a", "10", "9"})
            writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                      content(name[0], 1000));
        writeFile(source + QStringLiteral("/.cache/x.bin"), content(9, 10));
        writeFile(source + QStringLiteral("/notes.txt"), content(1, 50));
        writeFile(source + QStringLiteral("/cover.jpg"), content(2, 60));
    }

    BackupJob startPlain()
    {
        const BackupJob job = plainJob();
        setJobs({job});
        scheduler().runNow(job);
        return job;
    }
};

TEST_F(FolderRunTest, CopiesLooseFilesThenFoldersInFileManagerOrderAndRecordsOnce)
{
    fillSource();
    const BackupJob job = startPlain();
    ASSERT_TRUE(runEnds(job.id));

    for (const char *name : {"B", "a", "10", "9"})
        EXPECT_EQ(readFile(backupFolder() + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3")),
                  content(name[0], 1000));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/notes.txt")), content(1, 50));
    EXPECT_FALSE(QFileInfo::exists(backupFolder() + QStringLiteral("/.cache")));

    const QList<FakeHistory::Call> written = records();
    ASSERT_EQ(written.size(), 1);
    const OffloadRecord &record = written[0].record;
    EXPECT_EQ(record.folderName, QStringLiteral("Photos"));
    EXPECT_TRUE(record.success);
    EXPECT_EQ(record.fileCount, 6);
    EXPECT_EQ(record.kind, QStringLiteral("backup"));
    EXPECT_EQ(record.failedFiles, QStringList());
    QStringList paths = manifestPaths(written[0]);
    EXPECT_EQ(paths.mid(2), (QStringList{"9/IMG.CR3", "10/IMG.CR3", "a/IMG.CR3", "B/IMG.CR3"}));
    paths = paths.mid(0, 2);
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"cover.jpg", "notes.txt"}));

    // Progress records named each folder as it ended; the final one the folder alone.
    QStringList names;
    for (const FakeHistory::Call &call : history->calls)
        names.append(call.record.folderName);
    EXPECT_EQ(names.first(), QStringLiteral("Photos — folder 1 of 4"));
    EXPECT_EQ(names.last(), QStringLiteral("Photos"));

    EXPECT_EQ(storedJob(job.id).lastCompleted, timers->now());
    EXPECT_FALSE(store.contains(PassCheckpoint::key(job.id)));
    EXPECT_FALSE(scheduler().chunkRuns().contains(job.id));
    EXPECT_EQ(scheduler().status(storedJob(job.id), timers->now()),
              BackupScheduler::JobStatus::completed(timers->now()));
}

// Between two folders the controller rests in done: the run still counts as running there, no
// tick records a completion and no second run starts.
TEST_F(FolderRunTest, TheRunCountsAsRunningBetweenItsFolders)
{
    fillSource();
    BackupJob job = plainJob();
    job.startHour = job.endHour = 0;
    setJobs({job});
    scheduler().startJob(job, false);
    CopyTaskController *task = nullptr;
    ASSERT_TRUE(until([&] { return (task = scheduler().controllers().value(job.id).get()); }));
    int gaps = 0;
    int recordsBefore = 0;
    QObject::connect(task, &CopyTaskController::phaseChanged, task, [&] {
        if (task->phase().kind() != TaskPhase::Kind::done)
            return;
        ++gaps;
        recordsBefore = int(history->calls.size());
        scheduler().tick();
        scheduler().runNow(job);
        scheduler().startJob(job, false);
        EXPECT_EQ(scheduler().status(storedJob(job.id), timers->now()),
                  BackupScheduler::JobStatus::running());
        EXPECT_FALSE(storedJob(job.id).lastCompleted.has_value());
    });
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(gaps, 4);
    EXPECT_EQ(records().size(), 1); // no second run wrote a record of its own
    EXPECT_EQ(storedJob(job.id).lastCompleted, timers->now());
}

TEST_F(FolderRunTest, CancelledMidFolderResumesFromTheCheckpointWithARecordOfItsOwn)
{
    for (const char *name : {"2024-01", "2024-02", "2024-03"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                  content(name[6], 2000));
    gate.holdMatching = QStringLiteral("2024-02");
    const BackupJob job = startPlain();
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    EXPECT_EQ(scheduler().chunkRuns().value(job.id).currentFolder, QStringLiteral("2024-02"));
    scheduler().stopJob(job.id);
    ASSERT_TRUE(runEnds(job.id));

    ASSERT_EQ(records().size(), 1);
    const OffloadRecord aborted = records()[0].record;
    EXPECT_FALSE(aborted.success);
    EXPECT_EQ(aborted.folderName, QStringLiteral("Photos — folder 1 of 3"));
    const auto checkpoint = PassCheckpoint::fromJson(*store.dataValue(PassCheckpoint::key(job.id)));
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->completed, QStringList{QStringLiteral("2024-01")});
    EXPECT_FALSE(scheduler().chunkRuns().contains(job.id));
    EXPECT_EQ(scheduler().status(job, timers->now()).kind,
              BackupScheduler::JobStatus::Kind::pausedOutOfTime);

    gate.release();
    QFile::remove(backupFolder() + QStringLiteral("/2024-01/IMG.CR3")); // passed over: stays gone
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_FALSE(QFileInfo::exists(backupFolder() + QStringLiteral("/2024-01/IMG.CR3")));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/2024-03/IMG.CR3")), content('3', 2000));
    const QList<FakeHistory::Call> written = records();
    ASSERT_EQ(written.size(), 2);
    EXPECT_NE(written[1].record.id, written[0].record.id);
    EXPECT_TRUE(written[1].record.success);
    EXPECT_EQ(manifestPaths(written[1]),
              (QStringList{"2024-02/IMG.CR3", "2024-03/IMG.CR3"}));
    EXPECT_FALSE(store.contains(PassCheckpoint::key(job.id)));
}

// "Stop" inside the window holds until the window opens again.
TEST_F(FolderRunTest, AStopInsideTheWindowHoldsUntilItsNextOpening)
{
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(1, 100));
    gate.holdMatching = QStringLiteral("/A/");
    BackupJob job = plainJob();
    job.startHour = 9;
    job.endHour = 17;
    setJobs({job});
    timers->set(local(2024, 5, 1, 10, 0));
    scheduler().tick();
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    scheduler().stopJob(job.id);
    ASSERT_TRUE(runEnds(job.id));
    gate.release();

    timers->set(local(2024, 5, 1, 10, 1));
    scheduler().tick();
    EXPECT_FALSE(scheduler().isRunning(job.id));
    EXPECT_EQ(scheduler().status(job, timers->now()),
              BackupScheduler::JobStatus::pausedOutOfTime(local(2024, 5, 2, 9, 0)));

    timers->set(local(2024, 5, 2, 9, 0));
    scheduler().tick();
    EXPECT_TRUE(scheduler().isRunning(job.id));
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(storedJob(job.id).lastCompleted, local(2024, 5, 2, 9, 0));
}

// A loose file of another size is replaced only by a verified copy; a failed copy leaves the old
// one whole. The equal-size skip stays: same size, other content, not copied.
TEST_F(FolderRunTest, LooseFilesReplaceTheOldCopyOnlyOnceVerified)
{
    writeFile(source + QStringLiteral("/sub/IMG.txt"), content(6, 10));
    writeFile(source + QStringLiteral("/same.txt"), content(1, 100));
    writeFile(backupFolder() + QStringLiteral("/same.txt"), content(2, 100));
    writeFile(source + QStringLiteral("/grown.txt"), content(3, 300));
    writeFile(backupFolder() + QStringLiteral("/grown.txt"), content(4, 10));
    BackupJob job = plainJob();
    job.fileExtensions = QStringList{QStringLiteral("TXT")};
    writeFile(source + QStringLiteral("/skip.jpg"), content(5, 10));
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));

    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/same.txt")), content(2, 100));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/grown.txt")), content(3, 300));
    EXPECT_FALSE(QFileInfo::exists(backupFolder() + QStringLiteral("/skip.jpg")));
    const QStringList left = QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, (QStringList{"grown.txt", "same.txt"})); // no partial copy left behind
    const OffloadRecord record = records().last().record;
    EXPECT_EQ(record.skippedCount, 1);
    EXPECT_EQ(record.fileCount, 2); // grown.txt and sub/IMG.txt
}

} // namespace
