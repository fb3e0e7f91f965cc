// Starting a prepared task: the phase gate, the refusal without a destination or name, the
// collision prompt, the files copied at once, cloud warnings, the last-run summary and the counters
// a new run starts from. Sources and destinations are real folders; the run that start launches is
// let finish before each task goes.

#include "copy/CopyTaskController.h"
#include "copy/SourceScanner.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"
#include "support/FileFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using testsupport::MiB;
// The status detail that start leaves when the source, the destination base or a usable folder
// name is missing.
const QString chooseFirst = QStringLiteral("Choose a destination and folder name first");

// Creates any missing parent folders, then writes size bytes of 'x'. Opening write-only truncates
// an existing file, so this also resizes a file the fixture already made. The ASSERT returns only
// from this helper.
void writeFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// Only the size varies between these files; the files-at-once cases are driven by size alone.
SourceFile fileOfSize(qint64 size)
{
    return SourceFile{QUuid::createUuid(), QUrl::fromLocalFile("/card/f.cr3"), "f.cr3", size, {}};
}

// Fixes the files-at-once count at 2 instead of letting it be chosen, and names mov and mp4 as
// video.
CopySettingsSnapshot plainSnapshot()
{
    CopySettingsSnapshot snapshot;
    snapshot.concurrentFilesAutomatic = false;
    snapshot.concurrentFiles = 2;
    snapshot.videoExtensions = {"mov", "mp4"};
    return snapshot;
}

// Uses two real temporary folders. The source holds a 1000-byte photograph and a 3000-byte mov
// under DCIM. The destination base starts empty, and the task copies into destination/Wedding.
struct StartFixture {
    QTemporaryDir source;
    QTemporaryDir destination;
    FakeTaskServices fakes;
    std::unique_ptr<CopyTaskController> owned = std::make_unique<CopyTaskController>();
    CopyTaskController &task = *owned;
    CopyTaskControllerProbe probe{task};

    StartFixture()
    {
        writeFile(source.filePath("DCIM/IMG_0001.jpg"), 1000);
        writeFile(source.filePath("DCIM/IMG_0002.mov"), 3000);
        task.services = fakes.services();
        // The folder name is taken as set rather than derived, and the start uses plainSnapshot as
        // its settings snapshot.
        task.manualFolderName = true;
        task.allowedExtensionsOverride = QSet<QString>{};
        task.snapshotOverride = plainSnapshot();
        task.setDestinationBase(QUrl::fromLocalFile(destination.path()));
        task.setFolderName("Wedding");
    }

    ~StartFixture()
    {
        // The run holds the task weakly; let it return before the folders go.
        task.cancel();
        CopyTaskControllerProbe::waitFor([&] { return !task.isRunInFlight(); });
    }

    void scan()
    {
        // Scans the source and waits for the scan to leave the active phases. Every test that
        // starts needs the phase to be ready afterwards.
        task.setSource(QUrl::fromLocalFile(source.path()), false);
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return !task.phase().isActive(); }));
        ASSERT_EQ(task.phase(), TaskPhase::ready());
    }

    QString shootFolder(const QString &name = "Wedding") const
    {
        return destination.filePath(name);
    }
};

TEST(Start, OnlyAReadyFailedOrCancelledTaskStarts)
{
    // In each of these phases start changes nothing: it leaves no status word, no start time and
    // no run.
    const TaskPhase refused[] = {TaskPhase::idle(),      TaskPhase::scanning(),
                                 TaskPhase::copying(),   TaskPhase::reconnecting(2),
                                 TaskPhase::finishing(), TaskPhase::done()};
    for (const TaskPhase &phase : refused) {
        SCOPED_TRACE(phase.label().toStdString());
        StartFixture f;
        f.scan();
        f.probe.setPhase(phase);
        f.task.start();
        EXPECT_EQ(f.task.phase(), phase);
        EXPECT_TRUE(f.task.statusDetail().isEmpty());
        EXPECT_FALSE(f.task.startedAt());
        EXPECT_FALSE(f.task.isRunInFlight());
    }
    // A failed or cancelled task may be started again as well as a ready one. Each moves to
    // copying with a run in flight and is registered with the fake power service.
    const TaskPhase allowed[] = {TaskPhase::ready(), TaskPhase::failed("No matching files"),
                                 TaskPhase::cancelled()};
    for (const TaskPhase &phase : allowed) {
        SCOPED_TRACE(phase.label().toStdString());
        StartFixture f;
        f.scan();
        f.probe.setPhase(phase);
        f.task.start();
        EXPECT_EQ(f.task.phase(), TaskPhase::copying());
        EXPECT_TRUE(f.task.isRunInFlight());
        EXPECT_TRUE(f.fakes.power->active.contains(&f.task));
    }
}

TEST(Start, NeverLaunchesASecondRunWhileTheFirstHasNotReturned)
{
    StartFixture f;
    f.scan();
    f.probe.setPhase(TaskPhase::cancelled());
    // A run still marked in flight blocks start even from cancelled. The flag is cleared at the
    // end so that the destructor's wait returns.
    f.probe.setRunInFlight(true);
    f.task.start();
    EXPECT_EQ(f.task.phase(), TaskPhase::cancelled());
    EXPECT_FALSE(f.task.startedAt());
    f.probe.setRunInFlight(false);
}

TEST(Start, MissingSourceDestinationOrNameIsRefusedWithAWord)
{
    {
        // The phase is forced to ready without a scan, so the missing source is the only thing
        // left to refuse on.
        StartFixture f; // never pointed at a source
        f.probe.setPhase(TaskPhase::ready());
        f.task.start();
        EXPECT_EQ(f.task.statusDetail(), chooseFirst);
        EXPECT_EQ(f.task.phase(), TaskPhase::ready());
    }
    {
        StartFixture f;
        f.scan();
        f.task.setDestinationBase(std::nullopt);
        f.task.start();
        EXPECT_EQ(f.task.statusDetail(), chooseFirst);
        EXPECT_EQ(f.task.phase(), TaskPhase::ready());
    }
    {
        StartFixture f;
        f.scan();
        // A name made only of spaces, quotes, dots and a line break leaves no usable folder name,
        // and is refused like an empty one.
        f.task.setFolderName(" \"..\"\n");
        f.task.start();
        EXPECT_EQ(f.task.statusDetail(), chooseFirst);
        EXPECT_EQ(f.task.phase(), TaskPhase::ready());
        EXPECT_FALSE(f.task.autoStarting());
    }
}

TEST(Start, AnEmptyOrUnlistableShootFolderIsUsedWithoutAsking)
{
    // A folder holding only .DS_Store counts as empty.
    const std::function<void(const QString &)> existing[] = {
        [](const QString &folder) { writeFile(folder + "/.DS_Store", 10); },
        // A plain file where the folder should be cannot be listed; the run meets it later.
        [](const QString &folder) { writeFile(folder, 10); },
    };
    for (const auto &make : existing) {
        StartFixture f;
        f.scan();
        make(f.shootFolder());
        f.task.start();
        EXPECT_FALSE(f.task.collisionPrompt());
        EXPECT_EQ(f.task.phase(), TaskPhase::copying());
    }
}

TEST(Start, AFolderOfAnotherShootAsksFirstAndAnAnswerLetsOneStartThrough)
{
    StartFixture f;
    f.scan();
    // The colon is written on disk as a dash, so the folder made below, Wedding-Day, is the one
    // this name would use.
    f.task.setFolderName("Wedding:Day");
    writeFile(f.shootFolder("Wedding-Day") + "/other.jpg", 5);

    f.task.start();
    // The prompt shows the name as typed and offers the on-disk name with " 2" added. Nothing
    // starts while the prompt is open.
    ASSERT_TRUE(f.task.collisionPrompt());
    EXPECT_EQ(f.task.collisionPrompt()->existing, "Wedding:Day");
    EXPECT_EQ(f.task.collisionPrompt()->next, "Wedding-Day 2");
    EXPECT_EQ(f.task.phase(), TaskPhase::ready());
    EXPECT_FALSE(f.task.autoStarting());
    EXPECT_FALSE(f.task.startedAt());

    // The answer that takes the next name.
    const QString next = f.task.collisionPrompt()->next;
    // Clears the prompt and marks the collision resolved, as an answer does. The resolved flag
    // lets the next start through and is used up by that start.
    f.probe.setCollisionPrompt(std::nullopt, true);
    f.task.setFolderName(next);
    f.task.start();
    EXPECT_EQ(f.task.phase(), TaskPhase::copying());
    EXPECT_EQ(f.task.folderURL(), QUrl::fromLocalFile(f.shootFolder("Wedding-Day 2")));
    EXPECT_FALSE(f.task.collisionResolved());
}

TEST(Start, ABackupJobContinuesIntoAnExistingFolder)
{
    StartFixture f;
    // Set before the scan. A background job copies into an existing folder without asking, and
    // leaves the recent destinations list unchanged.
    f.task.isBackgroundJob = true;
    f.scan();
    writeFile(f.shootFolder() + "/other.jpg", 5);
    const QStringList recentBefore = AppSettings::shared().get(settingkeys::recentDestinations);

    f.task.start();
    EXPECT_FALSE(f.task.collisionPrompt());
    EXPECT_EQ(f.task.phase(), TaskPhase::copying());
    EXPECT_EQ(AppSettings::shared().get(settingkeys::recentDestinations), recentBefore);
}

TEST(Start, RemembersTheDestinationAndItsShare)
{
    StartFixture f;
    f.scan();
    const QUrl share("smb://nas.local/photos");
    // The fake share map ties the destination path to an SMB URL, which start stores beside the
    // recent destination.
    f.fakes.shares->insert(f.destination.path(), share);

    f.task.start();
    EXPECT_EQ(AppSettings::shared().get(settingkeys::recentDestinations).value(0),
              f.destination.path());
    EXPECT_EQ(AppSettings::shared().shareURL(f.destination.path()), share);
}

// Cards started one after another to the same destination: only the first start writes the
// settings file (each write flushes it to disk while the window waits).
TEST(Start, AStartToTheLastDestinationWritesNoSettings)
{
    // Two fixtures share one destination base; each scans its own source and copies into its own
    // folder name.
    StartFixture first;
    StartFixture second;
    second.task.setDestinationBase(first.task.destinationBase().value());
    second.task.setFolderName("Reception");
    first.scan();
    second.scan();
    QStringList writes;
    // Records each settings key written while connected. It is disconnected before the checks, so
    // later writes are not caught.
    const QMetaObject::Connection written =
        QObject::connect(&AppSettings::shared().defaults(), &DefaultsStore::changed,
                         [&writes](const QString &key) { writes.append(key); });

    first.task.start();
    EXPECT_TRUE(writes.contains(QStringLiteral("recentDestinations")));
    writes.clear();
    // The destination is already first in the recent list, so this start writes no key at all.
    second.task.start();
    QObject::disconnect(written);
    EXPECT_EQ(second.task.phase(), TaskPhase::copying());
    EXPECT_EQ(writes, QStringList());
    EXPECT_EQ(AppSettings::shared().get(settingkeys::recentDestinations).value(0),
              first.destination.path());
}

TEST(Start, ChoosesHowManyFilesToCopyAtOnce)
{
    QTemporaryDir share;
    const QString existingOnShare = share.filePath("Wedding");
    QDir().mkpath(existingOnShare);
    const QString missingOnShare = share.filePath("Not yet");
    // The system temporary folder is not in the fake share map, so it counts as a local disk.
    const QString local = QDir::tempPath();

    // Size is judged by the upper of the two middle sizes. For 1, 2, 10 and 20 MiB that is 10 MiB,
    // giving 3 at once; for 1, 2 and 10 MiB it is 2 MiB, giving 8. A size of exactly 8 MiB already
    // counts as large. A shoot folder or mirror on a share raises large files from 3 to 5. Small
    // files stay at 8, and a shoot folder not yet made on the share stays at 3.
    const struct {
        const char *what;
        QList<qint64> sizes;
        QString shootFolder;
        QStringList mirrors;
        int expected;
    } cases[] = {
        {"upper middle 10 MiB, local", {20 * MiB, 1 * MiB, 10 * MiB, 2 * MiB}, local, {}, 3},
        {"middle 2 MiB", {1 * MiB, 10 * MiB, 2 * MiB}, local, {}, 8},
        {"exactly 8 MiB is not small", {8 * MiB}, local, {}, 3},
        {"no files", {}, local, {}, 8},
        {"mirror on a share", {20 * MiB, 20 * MiB}, local, {existingOnShare}, 5},
        {"shoot folder on a share", {20 * MiB}, existingOnShare, {}, 5},
        {"shoot folder on a share not made yet", {20 * MiB}, missingOnShare, {}, 3},
        {"small files on a share", {1 * MiB}, existingOnShare, {}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FakeTaskServices fakes;
        // Registers share.path as an SMB share for the cases that place the shoot folder or a
        // mirror there.
        fakes.shares->insert(share.path(), QUrl("smb://nas.local/photos"));
        CopyTaskController task;
        task.services = fakes.services();
        CopyTaskControllerProbe probe{task};
        QList<SourceFile> files;
        for (qint64 size : c.sizes)
            files.append(fileOfSize(size));
        probe.setFiles(files);
        CopySettingsSnapshot snapshot = plainSnapshot();
        for (const QString &mirror : c.mirrors)
            snapshot.extraDestinations.append({QUrl::fromLocalFile(mirror), {}, {}});
        EXPECT_EQ(probe.automaticFilesAtOnce(QUrl::fromLocalFile(c.shootFolder), snapshot),
                  c.expected);
    }
}

// Builds a bucket target that treats only mov as video. The bucket defaults to b1 and the prefix
// to empty.
CloudUploadTarget cloudTarget(const QString &name, const QSet<QString> &kinds,
                              const QString &bucket = "b1", const QString &prefix = {})
{
    CloudUploadTarget target;
    target.name = name;
    target.bucket = bucket;
    target.prefix = prefix;
    target.kinds = kinds;
    target.videoExtensions = {"mov"};
    return target;
}

TEST(Start, WarnsOfCloudDestinationsThatWillReceiveNothing)
{
    StartFixture f;
    QFile::remove(f.source.filePath("DCIM/IMG_0002.mov")); // a card of photographs
    f.scan();
    CopySettingsSnapshot snapshot = plainSnapshot();
    // The unarmed names have no key on this computer. Clips takes only video, which this card
    // lacks.
    snapshot.unarmedCloudNames = {"Studio B2", "Archive"};
    snapshot.cloudTargets = {cloudTarget("Clips", {"video"})};
    f.task.snapshotOverride = snapshot;

    f.task.start();
    // Keyring warnings come first, in their listed order, then the filter warning. None of these
    // targets appears in the run's cloud names or mirror paths, and the run still starts.
    EXPECT_EQ(f.task.cloudWarnings(),
              (QStringList{"Studio B2: not uploaded — its key isn't in this computer's keyring. "
                           "Re-enter it in Settings → Destinations on this computer.",
                           "Archive: not uploaded — its key isn't in this computer's keyring. "
                           "Re-enter it in Settings → Destinations on this computer.",
                           "Clips: nothing to upload — no files matched its file-type filter."}));
    EXPECT_TRUE(f.task.lastRunCloudNames().isEmpty());
    EXPECT_TRUE(f.task.lastRunMirrorPaths().isEmpty());
    EXPECT_EQ(f.task.phase(), TaskPhase::copying());
}

TEST(Start, SummarisesTheRunAndCountsEveryDestinationsBytes)
{
    StartFixture f;
    f.scan();
    QTemporaryDir mirror;
    CopySettingsSnapshot snapshot = plainSnapshot();
    snapshot.verifyMode = "sha1"; // names no mode
    snapshot.dateShift = 3600;
    snapshot.primaryKinds = {"jpg"};
    snapshot.extraDestinations = {{QUrl::fromLocalFile(mirror.path()), {}, {"mov"}}};
    snapshot.cloudTargets = {cloudTarget("Shoots", {}, "b1", "shoots"),
                             cloudTarget("Bare", {}, "b2")};
    f.task.snapshotOverride = snapshot;

    f.task.start();
    // A mode name that is not known falls back to size checking.
    EXPECT_EQ(f.task.lastRunVerify(), VerifyMode::size);
    EXPECT_EQ(f.task.lastRunMirrors(), 1);
    EXPECT_TRUE(f.task.lastRunShifted());
    EXPECT_EQ(f.task.lastRunMirrorPaths(),
              (QStringList{mirror.path(), "s3://b1/shoots", "s3://b2"}));
    EXPECT_EQ(f.task.lastRunCloudNames(), (QStringList{"Shoots", "Bare"}));
    EXPECT_TRUE(f.task.cloudWarnings().isEmpty());
    // The photograph goes to the primary destination; both files go to the mirror. Cloud
    // uploads of a normal run are not counted.
    EXPECT_EQ(f.task.totalBytes(), 1000 + 1000 + 3000);
}

TEST(Start, ACloudOnlyRunCountsAFileOncePerCloudDestination)
{
    StartFixture f;
    QFile::remove(f.source.filePath("DCIM/IMG_0002.mov"));
    // Rewrites the photograph to 5,000,000 bytes, leaving it as the only file on the card.
    writeFile(f.source.filePath("DCIM/IMG_0001.jpg"), 5'000'000);
    f.task.isCloudOnly = true;
    f.scan();
    CopySettingsSnapshot snapshot = plainSnapshot();
    snapshot.cloudTargets = {cloudTarget("One", {}), cloudTarget("Two", {}, "b2")};
    f.task.snapshotOverride = snapshot;

    f.task.start();
    // The 5,000,000 bytes are counted once for each of the two targets.
    EXPECT_EQ(f.task.totalBytes(), 10'000'000);
}

TEST(Start, ANewRunStartsFromFreshCounters)
{
    StartFixture f;
    // A name that is not UTF-8 is listed as failed by every run of this source.
    const QByteArray badName = QFile::encodeName(f.source.filePath("DCIM/")) + "IMG_\xff.jpg";
    // Made through open(2) with the raw bytes, because the 0xff byte cannot appear in a valid
    // UTF-8 name.
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    f.scan();
    f.probe.setPhase(TaskPhase::cancelled());
    // Leaves counters from an earlier run. Together with the pause and the 90 s on the fake clock
    // below, each must be reset by start.
    f.probe.setRunLeftovers();
    f.task.pause();
    f.fakes.clock->advance(90s);
    const QDateTime now = f.fakes.clock->now();

    f.task.start();
    EXPECT_EQ(f.task.copiedBytes(), 0);
    EXPECT_EQ(f.task.completedCount(), 0);
    EXPECT_EQ(f.task.skippedCount(), 0);
    // Only the failed entry for the bad name is left, listed again by this run.
    ASSERT_EQ(f.task.failedFiles().size(), 1);
    EXPECT_TRUE(f.task.failedFiles()[0].contains("not valid UTF-8"));
    EXPECT_FALSE(f.task.isPaused());
    EXPECT_FALSE(f.task.pauseFlag()->value());
    EXPECT_TRUE(f.task.autoStarting());
    // The start time is the fake clock's time after the 90 s, and a fresh speed sample is taken.
    EXPECT_EQ(f.task.startedAt(), now);
    EXPECT_TRUE(f.task.manifest().isEmpty());
    EXPECT_FALSE(f.task.historyRecordID());
    EXPECT_TRUE(f.task.lastSpeedSample());
}

} // namespace
