// Jobs with several destinations, as the backup editor allows: each destination gets the source's
// folder of its own, a destination that cannot take the copies fails only its own, with the
// system's reason, and a failed job waits a growing pause; a job whose source drive is away does
// not run until it is back; two schedulers of one home run a due job once.

#include "backup/SchedulerFixture.h"
#include "history/HistoryStore.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QMap>

#include <set>

using namespace backuptest;
using testsupport::MountHelper;

namespace {

class DestinationsTest : public SchedulerFixture {
protected:
    QString folder(const char *name) const { return dir.path() + u'/' + QLatin1String(name); }

    // A plain backup of `from` into each of `to`, open all day.
    BackupJob jobOf(const QString &from, const QStringList &to) const
    {
        BackupJob job = plainJob();
        job.name = QFileInfo(from).fileName();
        job.sourcePath = from;
        job.destinationPaths = to;
        job.startHour = job.endHour = 0;
        return job;
    }
    // The distinct runs recorded so far.
    int runsRecorded() const
    {
        std::set<QUuid> ids;
        for (const FakeHistory::Call &call : history->calls)
            ids.insert(call.record.id);
        return int(ids.size());
    }
    // Every file below `from`, by its path there, with its bytes.
    static QMap<QString, QByteArray> filesBelow(const QString &from)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(QDir(from).relativeFilePath(path), readFile(path));
        }
        return files;
    }
};

// JobA and JobB both hold F1/x.jpg, of one size and other bytes, and both go to d1 and d2. The
// second drive still holds what a run before the job folder was made there left at its top.
TEST_F(DestinationsTest, JobsSharingTwoDestinationsKeepTheirOwnFolderOnEach)
{
    const QString d1 = folder("d1");
    const QString d2 = folder("d2");
    QDir().mkpath(d1);
    writeFile(d2 + QStringLiteral("/F1/x.jpg"), content('o', 3000));
    QList<BackupJob> jobs;
    for (const char *name : {"JobA", "JobB"}) {
        const QString from = folder(name);
        writeFile(from + QStringLiteral("/F1/x.jpg"), content(name[3], 3000));
        writeFile(from + QStringLiteral("/notes.txt"), content(name[3], 50));
        jobs.append(jobOf(from, {d1, d2}));
    }
    setJobs(jobs);
    for (const BackupJob &job : jobs) {
        scheduler().runNow(job);
        ASSERT_TRUE(runEnds(job.id));
    }

    for (const char *name : {"JobA", "JobB"}) {
        const QMap<QString, QByteArray> expected = filesBelow(folder(name));
        EXPECT_EQ(filesBelow(d1 + u'/' + QLatin1String(name)), expected) << name;
        EXPECT_EQ(filesBelow(d2 + u'/' + QLatin1String(name)), expected) << name;
    }
    // What the old layout left stays as it was; nothing else lands at the drive's top.
    EXPECT_EQ(readFile(d2 + QStringLiteral("/F1/x.jpg")), content('o', 3000));
    EXPECT_EQ(QDir(d2).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"F1", "JobA", "JobB"}));

    ASSERT_EQ(records().size(), 2);
    for (const FakeHistory::Call &call : records()) {
        const OffloadRecord &record = call.record;
        EXPECT_TRUE(record.success) << record.failedFiles->join(u'\n').toStdString();
        EXPECT_EQ(record.destinationPath, d1 + u'/' + record.sourceName);
        EXPECT_EQ(record.mirrorPaths, QStringList{d2 + u'/' + record.sourceName});
        EXPECT_EQ(record.fileCount, 2);
        QStringList paths = manifestPaths(call);
        paths.sort();
        EXPECT_EQ(paths, (QStringList{"F1/x.jpg", "notes.txt"}));
        for (const ManifestEntry &row : call.manifest)
            EXPECT_EQ(row.hash.value_or(QString()).size(), 16) << row.path.toStdString();
    }
}

// Five JPEGs and no folder: each is copied once by the source's own task, into the source's
// folder on both drives, with one row each that names it where it lies there.
TEST_F(DestinationsTest, ASourceOfLooseFilesOnlyCountsEachFileOnce)
{
    const QString from = folder("Loose");
    QStringList names;
    for (int i = 1; i <= 5; ++i) {
        names.append(QStringLiteral("IMG_%1.JPG").arg(i));
        writeFile(from + u'/' + names.last(), content(char('0' + i), 1000 + i));
    }
    const BackupJob job = jobOf(from, {folder("d1"), folder("d2")});
    QDir().mkpath(folder("d1"));
    QDir().mkpath(folder("d2"));
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));

    ASSERT_EQ(records().size(), 1);
    const FakeHistory::Call call = records().first();
    EXPECT_TRUE(call.record.success);
    EXPECT_EQ(call.record.fileCount, 5);
    EXPECT_EQ(call.record.skippedCount, 0);
    QStringList paths = manifestPaths(call);
    paths.sort();
    EXPECT_EQ(paths, names);
    for (const ManifestEntry &row : call.manifest) {
        EXPECT_TRUE(row.hash.has_value()) << row.path.toStdString();
        for (const char *drive : {"d1", "d2"})
            EXPECT_EQ(QFileInfo(folder(drive) + QStringLiteral("/Loose/") + row.path).size(),
                      row.size)
                << drive << " " << row.path.toStdString();
    }
}

// A drive remounted read-only after errors, or one that fills up, beside a good one: the good
// one gets everything, the bad one's copies fail with the system's reason, and the job, failed,
// is tried again after 1, then 2 minutes rather than at every tick, by whichever scheduler.
TEST_F(DestinationsTest, ABadDestinationFailsOnlyItsOwnCopiesAndTheJobWaitsToRetry)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    const QString from = folder("Shoot");
    for (const char *name : {"A", "B", "C"})
        for (int i = 0; i < 3; ++i)
            writeFile(from + u'/' + QLatin1String(name) + QStringLiteral("/IMG_%1.CR3").arg(i),
                      content(name[0] + i, 40 * 1024));
    writeFile(from + QStringLiteral("/cover.jpg"), content('c', 40 * 1024));
    struct Case {
        const char *name;
        const char *reason;
        std::function<MountHelper()> drive;
    };
    const QList<Case> cases = {
        {"read-only", "Read-only file system",
         [] {
             // The previous backup is there, as on a drive the kernel turned read-only.
             auto drive = MountHelper::tmpfs(
                 4 * 1024 * 1024,
                 {{}, [](const QString &root) { writeFile(root + "/Shoot/A/old.CR3", "x"); }});
             testsupport::runProgram(
                 QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("remount,ro"), drive.mountPoint()});
             return drive;
         }},
        {"full", "No space left on device", [] { return MountHelper::tmpfs(200 * 1024); }},
    };
    for (const Case &c : cases) {
        history->calls.clear();
        const QString good = folder("good") + u'/' + QLatin1String(c.name);
        QDir().mkpath(good);
        MountHelper bad = c.drive();
        ASSERT_TRUE(bad.isMounted()) << bad.errorString().toStdString();
        // The bad drive first: the good one takes the copies in its place.
        const BackupJob job = jobOf(from, {bad.mountPoint(), good});
        setJobs({job});
        BackupScheduler scheduler(settings, environment);
        timers->advance(BackupScheduler::tickInterval);
        ASSERT_TRUE(until([&] { return !scheduler.isRunning(job.id); })) << c.name;

        EXPECT_EQ(filesBelow(good + QStringLiteral("/Shoot")), filesBelow(from)) << c.name;
        ASSERT_EQ(runsRecorded(), 1) << c.name;
        const OffloadRecord record = history->calls.last().record;
        EXPECT_FALSE(record.success) << c.name;
        EXPECT_EQ(record.mirrorPaths, QStringList{good + QStringLiteral("/Shoot")}) << c.name;
        const QString failed = record.failedFiles->join(u'\n');
        EXPECT_TRUE(failed.contains(QLatin1String(c.reason))) << c.name << failed.toStdString();
        EXPECT_TRUE(failed.contains(bad.mountPoint() + QStringLiteral("/Shoot")))
            << c.name << failed.toStdString();
        EXPECT_FALSE(failed.contains(good)) << c.name << failed.toStdString();
        EXPECT_EQ(record.failedCount, record.failedFiles->size()) << c.name;
        EXPECT_TRUE(record.failureText.has_value()) << c.name;
        EXPECT_EQ(scheduler.status(job, timers->now()).kind,
                  BackupScheduler::JobStatus::Kind::failed)
            << c.name;

        // Ticks every 30 s: the next runs come 1 and then 2 minutes after each failure, also
        // with a second scheduler of the same home that did not see the first failure.
        BackupScheduler other(settings, environment);
        QList<int> runsAtTick;
        for (int tick = 1; tick <= 6; ++tick) {
            timers->advance(BackupScheduler::tickInterval);
            ASSERT_TRUE(until([&] {
                return !scheduler.isRunning(job.id) && !other.isRunning(job.id);
            })) << c.name;
            runsAtTick.append(runsRecorded());
        }
        EXPECT_EQ(runsAtTick, (QList<int>{1, 2, 2, 2, 2, 3})) << c.name;
        ASSERT_TRUE(bad.unmount()) << bad.errorString().toStdString();
    }
}

// The source drive is listed in fstab with nothing mounted, so only its empty folder is there.
// Neither a backup nor a two-way sync of it runs, writes or records; once the drive is mounted,
// the next tick runs it.
TEST_F(DestinationsTest, AJobWhoseSourceDriveIsAwayRunsOnlyOnceTheDriveIsBack)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    for (const std::optional<QString> &mode :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("twoway"))}) {
        const QString name = mode ? QStringLiteral("sync") : QStringLiteral("backup");
        history->calls.clear();
        const QString card = dir.path() + u'/' + name + QStringLiteral("-card");
        const QString other = dir.path() + u'/' + name + QStringLiteral("-other");
        QDir().mkpath(card);
        writeFile(other + QStringLiteral("/kept.jpg"), content(1, 500));
        const QString fstab = dir.path() + u'/' + name + QStringLiteral("-fstab");
        writeFile(fstab, "LABEL=Card " + QFile::encodeName(card) + " exfat noauto,nofail 0 0\n");
        MountPointSources sources = MountPointSources::system();
        sources.fstab = fstab;
        hooks->mountPoints = std::make_shared<KnownMountPoints>(sources);

        BackupJob job = jobOf(card, {other});
        job.mode = mode;
        setJobs({job});
        BackupScheduler scheduler(settings, environment);
        scheduler.tick();
        scheduler.runNow(job);
        EXPECT_FALSE(scheduler.isRunning(job.id)) << name.toStdString();
        EXPECT_EQ(scheduler.status(job, timers->now()),
                  BackupScheduler::JobStatus::failed(BackupScheduler::sourceAwayText(card)))
            << name.toStdString();
        EXPECT_TRUE(history->calls.isEmpty()) << name.toStdString();
        EXPECT_FALSE(storedJob(job.id).lastCompleted) << name.toStdString();
        EXPECT_TRUE(QDir(card).isEmpty()) << name.toStdString();
        EXPECT_EQ(QDir(other).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{"kept.jpg"})
            << name.toStdString();

        MountHelper drive = MountHelper::tmpfs(
            1024 * 1024, {card, [](const QString &root) {
                              writeFile(root + QStringLiteral("/DCIM/IMG_1.JPG"), content(2, 700));
                          }});
        ASSERT_TRUE(drive.isMounted()) << drive.errorString().toStdString();
        // A two-way sync's second leg starts at the tick after the first.
        for (int tick = 0; tick < 3; ++tick) {
            timers->advance(BackupScheduler::tickInterval);
            ASSERT_TRUE(until([&] { return !scheduler.isRunning(job.id); }));
        }
        EXPECT_TRUE(storedJob(job.id).lastCompleted.has_value()) << name.toStdString();
        EXPECT_EQ(scheduler.status(storedJob(job.id), timers->now()).kind,
                  BackupScheduler::JobStatus::Kind::completed)
            << name.toStdString();
        ASSERT_FALSE(history->calls.isEmpty());
        EXPECT_TRUE(history->calls.last().record.success) << name.toStdString();
        const QString copied = mode ? other + QStringLiteral("/DCIM/IMG_1.JPG")
                                    : other + u'/' + name + QStringLiteral("-card/DCIM/IMG_1.JPG");
        EXPECT_EQ(readFile(copied), content(2, 700)) << name.toStdString();
        if (mode) {
            EXPECT_EQ(readFile(card + QStringLiteral("/kept.jpg")), content(1, 500));
        }
        ASSERT_TRUE(drive.unmount()) << drive.errorString().toStdString();
        // Nothing was written beneath the mount point.
        EXPECT_TRUE(QDir(card).isEmpty()) << name.toStdString();
    }
}

// Two sessions of one user: two schedulers, each with its own settings object over the one
// settings file and its own locks. The second ticks while the first runs the job, and again
// once the first has finished it: the job runs once.
TEST_F(DestinationsTest, TwoSchedulersOfOneHomeRunADueJobOnce)
{
    writeFile(source + QStringLiteral("/1/IMG.CR3"), content('1', 5000));
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    for (const std::optional<QString> &mode :
         {std::optional<QString>(), std::optional<QString>(QStringLiteral("oneway"))}) {
        history->calls.clear();
        QFile::remove(path);
        BackupJob job = jobOf(source, {destination});
        job.mode = mode;
        {
            JsonDefaultsStore seed(path);
            AppSettings(seed).set(settingkeys::backupJobs, {job});
        }
        JsonDefaultsStore firstStore(path);
        JsonDefaultsStore secondStore(path);
        AppSettings firstSettings(firstStore);
        AppSettings secondSettings(secondStore);
        CopyGate held;
        held.holdMatching = QStringLiteral("IMG.CR3");
        hooks->copyFile = held.wrap();
        BackupScheduler first(firstSettings, environment);
        BackupScheduler second(secondSettings, environment);

        first.tick();
        ASSERT_TRUE(until([&] { return held.waiting(); }));
        second.tick();
        EXPECT_FALSE(second.isRunning(job.id)) << (mode ? "sync" : "backup");
        held.release();
        ASSERT_TRUE(until([&] { return !first.isRunning(job.id); }));
        // A sync's finish is recorded at the first scheduler's next tick; until then the other
        // one finds the job still held.
        second.tick();
        first.tick();
        for (int tick = 0; tick < 3; ++tick) {
            timers->advance(BackupScheduler::tickInterval);
            second.tick();
            EXPECT_FALSE(second.isRunning(job.id)) << (mode ? "sync" : "backup");
        }
        EXPECT_EQ(runsRecorded(), 1) << (mode ? "sync" : "backup");
        EXPECT_TRUE(secondSettings.get(settingkeys::backupJobs).first().lastCompleted.has_value());
        hooks->copyFile = gate.wrap();
    }
}

} // namespace
