// How a job becomes a run: the settings snapshot it copies with, the pending-file count of the
// backup tool, and a cloud-only backup uploaded to the S3 test server.

#include "backup/SchedulerFixture.h"
#include "copy/S3CloudUploader.h"
#include "platform/Text.h"
#include "support/s3/S3Gate.h"

using namespace backuptest;
using testsupport::S3Gate;

namespace {

// Adds nothing to the fixture.
class StartJobTest : public SchedulerFixture {};

// The settings ask for size checks and 40 automatic files, but plainJob sets no count of its own;
// the snapshot reports 16 with automatic on.
TEST_F(StartJobTest, TheSnapshotComesFromTheJobThenTheSettings)
{
    CloudDestination armed;
    armed.name = QStringLiteral("Armed");
    CloudDestination bare;
    bare.name = QStringLiteral("Bare");
    settings.set(settingkeys::cloudDestinations, {bare, armed});
    settings.set(settingkeys::verifyMode, VerifyMode::size);
    settings.set(settingkeys::concurrentFiles, 40);
    settings.set(settingkeys::concurrentFilesAutomatic, true);
    // Only the armed destination's id text finds a secret, so the bare one is listed as unarmed.
    const AppSettings::KeychainLookup keychain = [&](const QString &account) {
        return account == text::uuidText(armed.id)
                   ? std::optional<QString>(QStringLiteral("s3cr3t"))
                   : std::optional<QString>();
    };
    BackupJob job = plainJob();
    // The first path is the main destination; "/b" and "/c" become the two extras, in order.
    job.destinationPaths = {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")};
    // The armed id becomes a cloud target with its secret, the bare one a name in
    // unarmedCloudNames, and the unknown id appears in neither.
    job.cloudDestinationIDs = {armed.id, bare.id, QUuid::createUuid()};

    CopySettingsSnapshot plain = BackupScheduler::makeTaskSettings(job, settings, false, keychain);
    EXPECT_EQ(plain.concurrentFiles, 16);
    EXPECT_TRUE(plain.concurrentFilesAutomatic);
    EXPECT_EQ(plain.verifyMode, QStringLiteral("size"));
    ASSERT_EQ(plain.extraDestinations.size(), 2);
    EXPECT_EQ(plain.extraDestinations[1].url, QUrl::fromLocalFile(QStringLiteral("/c")));
    EXPECT_TRUE(plain.extraDestinations[0].kinds.isEmpty());
    ASSERT_EQ(plain.cloudTargets.size(), 1);
    EXPECT_EQ(plain.cloudTargets[0].secretKey, QStringLiteral("s3cr3t"));
    EXPECT_EQ(plain.unarmedCloudNames, QStringList{QStringLiteral("Bare")});

    job.concurrentFiles = 0;
    // The true argument builds a sync snapshot: a job count of 0 becomes 1 with automatic off, and
    // the size setting gives way to xxhash.
    const CopySettingsSnapshot sync = BackupScheduler::makeTaskSettings(job, settings, true, keychain);
    EXPECT_EQ(sync.concurrentFiles, 1);
    EXPECT_FALSE(sync.concurrentFilesAutomatic);
    EXPECT_EQ(sync.verifyMode, QStringLiteral("xxhash")); // a sync never trusts sizes alone
    // A verify mode set on the job wins over the sync default.
    job.verifyMode = QStringLiteral("checksum");
    EXPECT_EQ(BackupScheduler::effectiveVerifyMode(job, settings, true), QStringLiteral("checksum"));
}

// A one-way sync copies straight into the other folder: the base is that folder's parent and the
// folder name is its own name, so no "Photos" subfolder is made.
TEST_F(StartJobTest, SyncLegsCopyIntoTheOtherFolderItself)
{
    writeFile(source + QStringLiteral("/x.jpg"), content(1, 10));
    writeFile(destination + QStringLiteral("/y.jpg"), content(2, 10));
    BackupJob job = plainJob();
    job.mode = QStringLiteral("oneway");
    job.destinationPaths = {destination, dir.path() + QStringLiteral("/elsewhere")};
    setJobs({job});
    scheduler().startJob(job, false);
    const CopyTaskController &first = *scheduler().controllers().value(job.id);
    EXPECT_EQ(first.destinationBase(), QUrl::fromLocalFile(dir.path()));
    EXPECT_EQ(first.folderName(), QStringLiteral("Drive"));
    // The second destination path has no part in a sync.
    EXPECT_TRUE(first.snapshotOverride->extraDestinations.isEmpty());
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(readFile(destination + QStringLiteral("/x.jpg")), content(1, 10));
    // The true start runs the reverse leg: destination into source, with the source folder's name.
    scheduler().startJob(job, true);
    // first is read again after the second start, so the job keeps one controller across both
    // legs.
    EXPECT_EQ(first.folderName(), QStringLiteral("Photos"));
    ASSERT_TRUE(runEnds(job.id));
    EXPECT_EQ(readFile(source + QStringLiteral("/y.jpg")), content(2, 10));

    // A missing other folder starts nothing.
    QDir(destination).removeRecursively();
    // Held before the failed start, so the check is on the previous run's controller.
    const std::shared_ptr<CopyTaskController> before = scheduler().controllers().value(job.id);
    scheduler().startJob(job, false);
    EXPECT_EQ(before->phase(), TaskPhase::done());
}

// Of four source files, the hidden file and the file in the hidden folder are not counted. D2 is
// empty, so a/b.NEF (100) and c.jpg (50) are pending: 2 files, 150 bytes.
TEST_F(StartJobTest, PendingFilesFollowTheLayoutOfTheRuns)
{
    writeFile(source + QStringLiteral("/a/b.NEF"), content(1, 100));
    writeFile(source + QStringLiteral("/c.jpg"), content(2, 50));
    writeFile(source + QStringLiteral("/.hidden.jpg"), content(3, 7));
    writeFile(source + QStringLiteral("/.cache/d.jpg"), content(4, 7));
    const QString d1 = dir.path() + QStringLiteral("/D1");
    const QString d2 = dir.path() + QStringLiteral("/D2");
    writeFile(d1 + QStringLiteral("/Photos/a/b.NEF"), content(9, 100)); // same size, other bytes
    writeFile(d1 + QStringLiteral("/Photos/c.jpg"), content(2, 50));
    QDir().mkpath(d2);

    BackupJob job = plainJob();
    job.destinationPaths = {d1, d2};
    EXPECT_EQ(BackupScheduler::countPendingFiles(job), (pendingfiles::Count{2, 150}));
    job.fileExtensions = QStringList{QStringLiteral("nef")};
    // The lowercase "nef" still matches ".NEF": 1 file, 100 bytes.
    EXPECT_EQ(BackupScheduler::countPendingFiles(job), (pendingfiles::Count{1, 100}));
    job.fileExtensions.reset();

    job.mode = QStringLiteral("twoway");
    job.destinationPaths = {d1 + QStringLiteral("/Photos")};
    writeFile(d1 + QStringLiteral("/Photos/only-there.jpg"), content(5, 30));
    writeFile(d1 + QStringLiteral("/Photos/c.jpg"), content(2, 51)); // other size: forward only
    // Forward, c.jpg differs in size (50 against 51) while b.NEF matches in size. Backward,
    // only-there.jpg is new. The total is 2 files, 50 + 30 = 80 bytes.
    EXPECT_EQ(BackupScheduler::countPendingFiles(job), (pendingfiles::Count{2, 80}));

    job.mode.reset();
    job.destinationPaths.clear();
    job.cloudDestinationIDs = {QUuid::createUuid()};
    // With no folder destinations nothing is counted, whatever the cloud ids.
    EXPECT_EQ(BackupScheduler::countPendingFiles(job), (pendingfiles::Count{0, 0}));
}

TEST_F(StartJobTest, ACloudOnlyBackupUploadsTheSourceFolder)
{
    S3Gate gate;
    TARNWICK_REQUIRE_S3_GATE(gate);
    writeFile(source + QStringLiteral("/2024/IMG_1.CR3"), content(1, 70'000));
    writeFile(source + QStringLiteral("/IMG_2.JPG"), content(2, 1000));
    CloudDestination cloud;
    cloud.name = QStringLiteral("Studio");
    cloud.endpoint = S3Gate::endpoint;
    cloud.region = S3Gate::region;
    cloud.bucket = S3Gate::bucket;
    cloud.accessKeyID = S3Gate::accessKeyID;
    cloud.prefix = QStringLiteral("archive");
    settings.set(settingkeys::cloudDestinations, {cloud});
    // Any account gets the gate's secret, so the destination is armed.
    environment.keychainString = [](const QString &) {
        return std::optional<QString>(S3Gate::secretKey);
    };
    // Set before scheduler() is first called, so the scheduler is built with this uploader.
    environment.taskServices->cloud = std::make_shared<S3CloudUploader>(gate.client().options);
    BackupJob job = plainJob();
    job.destinationPaths.clear();
    job.cloudDestinationIDs = {cloud.id};
    setJobs({job});
    scheduler().runNow(job);
    ASSERT_TRUE(runEnds(job.id));

    const CopyTaskController &task = *scheduler().controllers().value(job.id);
    EXPECT_EQ(task.phase(), TaskPhase::done()) << task.statusDetail().toStdString();
    // The object key is the prefix, then the source folder's name, then the path inside it.
    EXPECT_EQ(gate.object(QStringLiteral("archive/Photos/2024/IMG_1.CR3")), content(1, 70'000));
    EXPECT_EQ(gate.object(QStringLiteral("archive/Photos/IMG_2.JPG")), content(2, 1000));
    EXPECT_EQ(QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"2024", "IMG_2.JPG"})); // nothing copied beside the source
    // The tick after the run ends is what stores lastCompleted on the job.
    scheduler().tick();
    EXPECT_TRUE(storedJob(job.id).lastCompleted.has_value());
}

} // namespace
