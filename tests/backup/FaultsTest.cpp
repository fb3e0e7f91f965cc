// Faults a backup meets: its destination unmounted mid-run and mounted again or not, a drive
// that is away at the start, a destination that fills up, a destination that is a file, folders
// inside each other, the process killed mid-folder, and checkpoints that are not checkpoints.

#include "backup/SchedulerFixture.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <csignal>

using namespace backuptest;
using testsupport::MountHelper;

namespace {

// A drive at a mount point: a tmpfs bound there, so unmounting the bind leaves the files on the
// tmpfs and binding it again brings them back, as a drive plugged in again does.
class BoundDrive {
public:
    // The tmpfs member is built before this body runs, and the folder is made before binding
    // because a bind mount needs an existing target. If the tmpfs failed, mount() leaves the drive
    // unbound, so callers check isMounted().
    explicit BoundDrive(const QString &mountPoint)
        : m_mountPoint(mountPoint), m_store(MountHelper::tmpfs(16 * 1024 * 1024))
    {
        QDir().mkpath(mountPoint);
        mount();
    }
    // The bind comes off here, in the destructor's body, before the tmpfs member is destroyed. A
    // drive already unbound by the test is left alone.
    ~BoundDrive()
    {
        if (m_bound)
            unmount();
    }
    // The result replaces m_bound, so a bind that fails after an unmount leaves the drive marked
    // away. This runs from the constructor and from the remounter's callback.
    bool mount()
    {
        m_bound =
            m_store.isMounted() &&
            testsupport::runProgram(QStringLiteral("mount"),
                                    {QStringLiteral("--bind"), m_store.mountPoint(), m_mountPoint})
                .ok;
        return m_bound;
    }
    // Lazily, as a pulled cable would.
    bool unmount()
    {
        // If umount fails, m_bound keeps its value, so the result is false only when the drive was
        // bound and is still bound.
        if (testsupport::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint})
                .ok)
            m_bound = false;
        return !m_bound;
    }
    bool isMounted() const { return m_bound; }

private:
    QString m_mountPoint;
    MountHelper m_store;
    // Atomic, so the bound flag can be written and read from different threads without a data
    // race.
    std::atomic_bool m_bound = false;
};

class FaultsTest : public SchedulerFixture {
protected:
    // An earlier faulty run left the job folder on the disk beneath the drive's mount point, so
    // the path stays a folder when the drive goes. The drive goes while folder B's copy waits at
    // the gate; it comes back when the copy task remounts it, or never.
    void unmountMidFolder(bool comesBack)
    {
        // The stale file is written before the drive is bound, so it lies on the disk beneath the
        // mount point and is hidden while the bind is on.
        const QString mountPoint = dir.path() + QStringLiteral("/drive");
        const QString stale = mountPoint + QStringLiteral("/Photos/B/OLD.CR3");
        writeFile(stale, "old");
        BoundDrive drive(mountPoint);
        ASSERT_TRUE(drive.isMounted());
        // Three folders of one 4096-byte file each. A is copied before the gate holds B, and C
        // comes after.
        for (const char *name : {"A", "B", "C"})
            writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                      content(name[0], 4096));
        BackupJob job = plainJob();
        job.destinationPaths = {mountPoint};
        setJobs({job});
        // Only the comes-back case registers the mount point as a share with a URL. The callback
        // that rebinds the drive is set in both cases.
        if (comesBack)
            fakes.shares->insert(mountPoint, QUrl(QStringLiteral("smb://nas/photos")));
        // The lambda captures the drive by reference, which holds because the drive lives until
        // this method returns.
        remounter->onRemount = [&] { drive.mount(); };
        gate.holdMatching = QStringLiteral("/B/");

        // The order matters: wait until B's copy is held, pull the drive, then release, so that
        // B's copy goes on against a missing drive.
        scheduler().runNow(job);
        ASSERT_TRUE(until([&] { return gate.waiting(); }));
        ASSERT_TRUE(drive.unmount());
        gate.release();
        // A drive that stays away shows the run waiting. Then each poll moves the fake clock on by
        // one retry delay until the run gives up.
        if (!comesBack) {
            ASSERT_TRUE(until([&] {
                return scheduler().chunkRuns().value(job.id).currentFolder ==
                       BackupRun::waitingText();
            }));
            ASSERT_TRUE(until([&] {
                timers->advance(BackupRun::serverRetryDelay);
                return !scheduler().isRunning(job.id);
            }));
        }
        ASSERT_TRUE(runEnds(job.id));

        const QString folder = mountPoint + QStringLiteral("/Photos");
        const OffloadRecord record = records().last().record;
        // After all three files are checked on the drive, it is unbound so that the later checks
        // see the disk beneath rather than the tmpfs.
        if (comesBack) {
            ASSERT_TRUE(drive.isMounted());
            EXPECT_TRUE(record.success);
            for (const char *name : {"A", "B", "C"})
                EXPECT_EQ(
                    readFile(folder + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3")),
                    content(name[0], 4096));
            ASSERT_TRUE(drive.unmount());
        } else {
            EXPECT_FALSE(record.success);
            const BackupScheduler::JobStatus status = scheduler().status(job, timers->now());
            EXPECT_EQ(status.message,
                      QStringLiteral("The destination “%1” is unreachable — backup stopped")
                          .arg(mountPoint));
        }
        // The disk beneath holds what it held.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("B")});
        // B beneath holds only the stale OLD.CR3. B's retried copy did not land on the disk
        // beneath, whether the drive came back or not.
        EXPECT_EQ(QDir(folder + QStringLiteral("/B"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("OLD.CR3")});
        EXPECT_EQ(readFile(stale), QByteArray("old"));
    }
};

// Bind mounts need root, so the macro guards both variants of this test.
TEST_F(FaultsTest, ADriveUnmountedMidFolderThatStaysAwayStopsTheRunAndGetsNothingBeneath)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    unmountMidFolder(false);
}

TEST_F(FaultsTest, ADriveUnmountedMidFolderThatComesBackTakesTheRestOfTheRun)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    unmountMidFolder(true);
}

// The drive's mount point is in fstab and nothing is mounted on it: the bare folder is the disk
// beneath, and the run waits for its server as for any destination that is away.
TEST_F(FaultsTest, ADestinationWhoseDriveIsAwayAtTheStartIsWaitedForAndNeverWrittenInto)
{
    // The fstab entry is marked noauto,nofail and nothing is mounted. The scheduler's known mount
    // points are built from the system sources with only fstab replaced, so this folder counts as
    // a drive that is away.
    const QString mountPoint = dir.path() + QStringLiteral("/drive");
    QDir().mkpath(mountPoint);
    const QString fstab = dir.path() + QStringLiteral("/fstab");
    writeFile(fstab, "LABEL=Drive " + QFile::encodeName(mountPoint) + " ext4 noauto,nofail 0 0\n");
    MountPointSources sources = MountPointSources::system();
    sources.fstab = fstab;
    hooks->mountPoints = std::make_shared<KnownMountPoints>(sources);
    // A loose file plus a folder, so the run has both the source's own files and a subfolder to
    // copy.
    writeFile(source + QStringLiteral("/loose.txt"), content(1, 100));
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(2, 100));
    BackupJob job = plainJob();
    job.destinationPaths = {mountPoint};
    setJobs({job});

    scheduler().runNow(job);
    ASSERT_TRUE(until([&] {
        return scheduler().chunkRuns().value(job.id).currentFolder == BackupRun::waitingText();
    }));
    // Each poll advances one retry delay, so the run's waiting ends in a stop rather than an
    // endless wait.
    ASSERT_TRUE(until([&] {
        timers->advance(BackupRun::serverRetryDelay);
        return !scheduler().isRunning(job.id);
    }));

    const BackupScheduler::JobStatus status = scheduler().status(job, timers->now());
    EXPECT_EQ(status.kind, BackupScheduler::JobStatus::Kind::failed);
    EXPECT_EQ(
        status.message,
        QStringLiteral("The destination “%1” is unreachable — backup stopped").arg(mountPoint));
    EXPECT_FALSE(records().last().record.success);
    // The mount point is still empty: no retry wrote onto the disk beneath it.
    EXPECT_TRUE(QDir(mountPoint).isEmpty());
}

TEST_F(FaultsTest, ADestinationUnmountedBetweenFoldersIsWaitedForAndMountedAgain)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    const QString mountPoint = dir.path() + QStringLiteral("/nas");
    // Both the first tmpfs and the one mounted again get a Backups folder at their root, because
    // the destination lies inside it.
    const auto makeBackups = [](const QString &root) { QDir().mkpath(root + "/Backups"); };
    auto share = std::make_unique<MountHelper>(
        MountHelper::tmpfs(16 * 1024 * 1024, {mountPoint, makeBackups}));
    ASSERT_TRUE(share->isMounted()) << share->errorString().toStdString();
    for (const char *name : {"A", "B", "C"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                  content(name[0], 4096));
    BackupJob job = plainJob();
    job.destinationPaths = {mountPoint + QStringLiteral("/Backups")};
    setJobs({job});
    // Any URL asked about maps to the same share, so the run always has something to remount.
    environment.remountURL = [](const QUrl &) {
        return std::optional<QUrl>(QUrl(QStringLiteral("smb://nas/photos")));
    };
    std::unique_ptr<MountHelper> back;
    // The new tmpfs is empty apart from Backups, so folder A's earlier copy is not on it. That is
    // why only B and C are checked afterwards.
    remounter->onRemount = [&] {
        back = std::make_unique<MountHelper>(
            MountHelper::tmpfs(16 * 1024 * 1024, {mountPoint, makeBackups}));
    };

    scheduler().runNow(job);
    CopyTaskController *task = nullptr;
    // The poll assigns the task as a side effect and stops once the scheduler has a controller for
    // the job.
    ASSERT_TRUE(until([&] { return (task = scheduler().controllers().value(job.id).get()); }));
    QStringList seen;
    // The connection records each change of the current folder and drops repeats, so the waiting
    // text shows up once if the run ever waited.
    QObject::connect(&scheduler(), &BackupScheduler::changed, [&] {
        const QString current = scheduler().chunkRuns().value(job.id).currentFolder;
        if (seen.isEmpty() || seen.last() != current)
            seen.append(current);
    });
    bool unmounted = false;
    // The drive is unmounted only the first time the task reaches done, which puts the unmount
    // between folders. The flag keeps later done phases from unmounting again.
    QObject::connect(task, &CopyTaskController::phaseChanged, task, [&] {
        if (!unmounted && task->phase().kind() == TaskPhase::Kind::done) {
            unmounted = true;
            ASSERT_TRUE(share->unmount()) << share->errorString().toStdString();
        }
    });
    // The steps run in order: the remount is asked for, the new tmpfs is up, then one retry delay
    // lets the waiting run go on.
    ASSERT_TRUE(until([&] { return remounter->calls() > 0; }));
    ASSERT_TRUE(until([&] { return back && back->isMounted(); }));
    timers->advance(BackupRun::serverRetryDelay);
    ASSERT_TRUE(runEnds(job.id));

    EXPECT_TRUE(seen.contains(BackupRun::waitingText()));
    const QString folder = mountPoint + QStringLiteral("/Backups/Photos");
    EXPECT_EQ(readFile(folder + QStringLiteral("/B/IMG.CR3")), content('B', 4096));
    EXPECT_EQ(readFile(folder + QStringLiteral("/C/IMG.CR3")), content('C', 4096));
    EXPECT_TRUE(records().last().record.success);
    back.reset();
}

TEST_F(FaultsTest, ADestinationThatFillsUpEndsTheRunWithAClearFailure)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // The numbers: 256 KiB in all, less 100 KiB of filler and the 1000-byte old copy, leaves about
    // 155 KiB, too little for the 200 KiB big.bin.
    auto disk = MountHelper::tmpfs(256 * 1024);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    // An earlier backup of the loose file is there and must survive the failed copy.
    writeFile(disk.mountPoint() + QStringLiteral("/Photos/big.bin"), content(7, 1000));
    writeFile(source + QStringLiteral("/big.bin"), content(8, 200 * 1024));
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(1, 100 * 1024));
    writeFile(source + QStringLiteral("/B/IMG.CR3"), content(2, 100 * 1024));
    writeFile(disk.mountPoint() + QStringLiteral("/filler"), content(3, 100 * 1024));
    BackupJob job = plainJob();
    job.destinationPaths = {disk.mountPoint()};
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));

    const BackupScheduler::JobStatus status = scheduler().status(job, timers->now());
    ASSERT_EQ(status.kind, BackupScheduler::JobStatus::Kind::failed);
    EXPECT_TRUE(status.message.contains(QStringLiteral("is full"))) << status.message.toStdString();
    const OffloadRecord record = records().last().record;
    EXPECT_FALSE(record.success);
    // The history record carries the same failure text that the status shows.
    EXPECT_EQ(record.failureText, status.message);
    // The file that did not fit is listed with the system's reason.
    EXPECT_TRUE(record.failedFiles->join(u'\n').contains(QStringLiteral("No space left on device")))
        << record.failedFiles->join(u'\n').toStdString();
    // The failed copy left the earlier backup of big.bin as it was and did not remove the source
    // file.
    EXPECT_EQ(readFile(disk.mountPoint() + QStringLiteral("/Photos/big.bin")), content(7, 1000));
    EXPECT_TRUE(QFileInfo::exists(source + QStringLiteral("/big.bin")));
}

TEST_F(FaultsTest, BadFoldersFailClearlyOnceAndTouchNothing)
{
    writeFile(source + QStringLiteral("/A/IMG.CR3"), content(1, 10));
    writeFile(dir.path() + QStringLiteral("/a-file"), content(2, 10));
    struct Case {
        const char *name;
        QString destination;
        std::optional<QString> mode;
        const char *says;
    };
    const QList<Case> cases = {
        {"destination is a file", dir.path() + QStringLiteral("/a-file"), {}, "is a file"},
        {"destination inside the source", source + QStringLiteral("/A"), {}, "inside each other"},
        {"source inside the destination folder", dir.path(), {}, "inside each other"},
        {"sync into its own subfolder", source + QStringLiteral("/A"), QStringLiteral("oneway"),
         "inside each other"},
    };
    for (const Case &c : cases) {
        history->calls.clear();
        BackupJob job = plainJob();
        job.destinationPaths = {c.destination};
        job.mode = c.mode;
        // Equal start and end hours of 0 keep the job open all day, so the first tick finds it
        // due.
        job.startHour = job.endHour = 0;
        setJobs({job});
        BackupScheduler scheduler(settings, environment);
        // It ticks twice, yet exactly one failed record is asserted below: a bad folder is
        // reported once, not once at every tick.
        scheduler.tick();
        scheduler.tick();
        EXPECT_FALSE(scheduler.isRunning(job.id)) << c.name;
        const BackupScheduler::JobStatus status = scheduler.status(job, timers->now());
        EXPECT_EQ(status.kind, BackupScheduler::JobStatus::Kind::failed) << c.name;
        EXPECT_TRUE(status.message.contains(QLatin1String(c.says))) << c.name;
        ASSERT_EQ(history->calls.size(), 1) << c.name;
        EXPECT_FALSE(history->calls[0].record.success) << c.name;
    }
    // Neither the file used as a destination nor the source's contents changed in any case.
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/a-file")), content(2, 10));
    EXPECT_EQ(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"A"});
}

TEST_F(FaultsTest, ACheckpointThatIsNotOneCountsAsNone)
{
    const QUuid id = QUuid::createUuid();
    const QDateTime now = timers->now();
    // Each entry has something wrong with it: it is not JSON, has a missing field, a field of the
    // wrong type, a wrong element type, or the wrong top-level shape.
    const QList<QByteArray> bad = {
        "not json",
        R"({"sourcePath":"/p","started":1})",
        R"({"sourcePath":"/p","started":"x","completed":[]})",
        R"({"sourcePath":"/p","started":1,"completed":[1]})",
        R"(["/p"])",
        // Dates no 64-bit count of milliseconds holds count as no checkpoint too.
        R"({"sourcePath":"/p","started":1e19,"completed":[]})",
        R"({"sourcePath":"/p","started":-1e19,"completed":[]})",
        R"({"sourcePath":"/p","started":1e300,"completed":["a"]})",
        R"({"sourcePath":"/p","started":-9.3e15,"completed":["a"]})",
    };
    // Every bad value falls back to an empty completed list and a start time of now.
    for (const QByteArray &value : bad) {
        store.setData(PassCheckpoint::key(id), value);
        const PassCheckpoint loaded = PassCheckpoint::load(store, id, QStringLiteral("/p"), now);
        EXPECT_TRUE(loaded.completed.isEmpty()) << value.toStdString();
        EXPECT_EQ(loaded.started, now) << value.toStdString();
    }
    // The stored form: compact, slashes escaped, dates since 2001; read back in either form.
    const PassCheckpoint saved{QStringLiteral("/Photos/2024"),
                               QDateTime::fromSecsSinceEpoch(978307200 + 100, QTimeZone::utc()),
                               {QStringLiteral("a/b")}};
    // The saved time is 978307200 + 100 seconds since 1970 and is stored as started 100, the count
    // from the stored form's reference. The keys come out in sorted order.
    EXPECT_EQ(saved.toJson(),
              R"({"completed":["a\/b"],"sourcePath":"\/Photos\/2024","started":100})");
    saved.save(store, id);
    EXPECT_EQ(PassCheckpoint::load(store, id, QStringLiteral("/Photos/2024"), now).completed,
              QStringList{QStringLiteral("a/b")});
    // A checkpoint only counts for the source path it was saved for. Loading it for another path
    // gives none.
    EXPECT_TRUE(PassCheckpoint::load(store, id, QStringLiteral("/Other"), now).completed.isEmpty());
    // A fractional start time still parses.
    EXPECT_EQ(PassCheckpoint::fromJson(R"({"sourcePath":"/p","started":0.5,"completed":[]})")
                  ->sourcePath,
              QStringLiteral("/p"));
}

// The child half of the next test: a backup whose second folder never finishes, in a store on
// disk, until the parent kills the process.
TEST_F(FaultsTest, ChildRunUntilKilled)
{
    // The variable is set only by the parent test, so a normal run of the suite skips this one.
    const QByteArray where = qgetenv("TARNWICK_BACKUP_CHILD");
    if (where.isEmpty())
        GTEST_SKIP() << "run by KilledMidFolderResumes only";
    const QString root = QString::fromUtf8(where);
    JsonDefaultsStore disk(root + QStringLiteral("/defaults.json"));
    AppSettings childSettings(disk);
    const BackupJob job = childSettings.get(settingkeys::backupJobs).first();
    // Holding folder 2 lets folder 1 finish first and be written to the checkpoint before the
    // kill.
    gate.holdMatching = QStringLiteral("/2/");
    BackupScheduler childScheduler(childSettings, environment);
    childScheduler.runNow(job);
    ASSERT_TRUE(until([&] { return gate.waiting(); }));
    // The empty marker file tells the parent that the gate is now holding.
    writeFile(root + QStringLiteral("/holding"), {});
    // The condition never holds, so the child waits up to 600000 ms, unless the parent kills it
    // first.
    testsupport::waitUntil([] { return false; }, 600000);
}

TEST_F(FaultsTest, KilledMidFolderResumesFromTheCheckpoint)
{
    for (const char *name : {"1", "2", "3"})
        writeFile(source + u'/' + QLatin1String(name) + QStringLiteral("/IMG.CR3"),
                  content(name[0], 5000));
    const QString storePath = dir.path() + QStringLiteral("/defaults.json");
    BackupJob job = plainJob();
    {
        JsonDefaultsStore disk(storePath);
        AppSettings(disk).set(settingkeys::backupJobs, {job});
    }
    QProcess child;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("TARNWICK_BACKUP_CHILD"), dir.path());
    child.setProcessEnvironment(variables);
    // The child is this same test binary, filtered to the child test and pointed at this test's
    // folder.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FaultsTest.ChildRunUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(until([&] { return QFileInfo::exists(dir.path() + QStringLiteral("/holding")); }));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();

    JsonDefaultsStore disk(storePath);
    AppSettings resumed(disk);
    const auto checkpoint = PassCheckpoint::fromJson(*disk.dataValue(PassCheckpoint::key(job.id)));
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(checkpoint->completed, QStringList{QStringLiteral("1")});
    // If the resumed run copied folder 1 again, this file would come back. Its absence shows that
    // completed folders are skipped.
    QFile::remove(backupFolder() + QStringLiteral("/1/IMG.CR3")); // passed over: stays gone
    {
        BackupScheduler again(resumed, environment);
        again.runNow(job);
        ASSERT_TRUE(until([&] { return !again.isRunning(job.id); }));
    }
    EXPECT_FALSE(QFileInfo::exists(backupFolder() + QStringLiteral("/1/IMG.CR3")));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/2/IMG.CR3")), content('2', 5000));
    EXPECT_EQ(readFile(backupFolder() + QStringLiteral("/3/IMG.CR3")), content('3', 5000));
    // One record, covering only folders 2 and 3, and the checkpoint is removed once the run has
    // succeeded.
    ASSERT_EQ(records().size(), 1);
    EXPECT_TRUE(records()[0].record.success);
    EXPECT_EQ(manifestPaths(records()[0]), (QStringList{"2/IMG.CR3", "3/IMG.CR3"}));
    EXPECT_FALSE(disk.contains(PassCheckpoint::key(job.id)));
}

} // namespace
