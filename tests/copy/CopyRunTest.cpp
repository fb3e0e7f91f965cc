// A run on real files with recording neighbours: destinations and their kinds, files already in
// place, names that are taken, retry passes, the sliding window, waiting for a destination, the
// finish with its record and after-copy actions, and where Copy Files transfers came from.

#include "copy/RunFixture.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <fcntl.h>
#include <unistd.h>

using namespace runtest;
using namespace std::chrono_literals;

namespace {

// Fixture that runs a copy on real folders and records, through two signal connections, each
// status text and each phase the task passes through, so tests can check the order of events once
// the run has ended.
class CopyRunTest : public RunFixture {
protected:
    CopyRunTest()
    {
        // A status is appended only when it differs from the last one recorded, so repeated change
        // signals with the same detail leave a single entry; the first change always records.
        QObject::connect(&task, &CopyTaskController::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != task.statusDetail())
                statuses.append(task.statusDetail());
        });
        // Every phase change is appended, repeats included, which lets the reconnect tests count
        // reconnecting phases exactly.
        QObject::connect(&task, &CopyTaskController::phaseChanged,
                         [this](const TaskPhase &) { phases.append(task.phase()); });
    }

    QStringList statuses;
    QList<TaskPhase> phases;
};

// Builds a copy result in which every given target failed with the same error and none succeeded,
// so a hook can stand in for a copy that failed everywhere; an empty target list gives a result
// with no failures at all.
FileCopier::CopyResult failAll(const QStringList &targets, FileCopier::CopyError error)
{
    FileCopier::CopyResult result;
    for (const QString &target : targets)
        result.failed.insert(target, error);
    return result;
}

TEST_F(CopyRunTest, CopiesEachFileToTheDestinationsItsKindGoesToAndFinishesDone)
{
    // Three raw files and two JPEGs on the card; the destinations below decide by kind which of
    // them each extra folder takes.
    for (int i = 1; i <= 3; ++i)
        writeFile(card + QStringLiteral("/DCIM/100EOS/IMG_%1.CR3").arg(i), content(i, 3000 + i));
    for (int i = 4; i <= 5; ++i)
        writeFile(card + QStringLiteral("/DCIM/100EOS/IMG_%1.JPG").arg(i), content(i, 2000 + i));
    const QString mirror = dir.path() + QStringLiteral("/Mirror");
    const QString rawOnlyMirror = dir.path() + QStringLiteral("/Videos");
    QDir().mkpath(mirror);
    QDir().mkpath(rawOnlyMirror);
    // The first mirror takes only jpg and the second only video; no file here is video, so the
    // second must get nothing, not even the shoot folder.
    snapshot.extraDestinations = {
        MirrorTarget{QUrl::fromLocalFile(mirror), {QStringLiteral("jpg")}, {}},
        MirrorTarget{QUrl::fromLocalFile(rawOnlyMirror), {QStringLiteral("video")}, {}}};

    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(task.statusDetail(), QStringLiteral("5 files copied & verified"));
    EXPECT_EQ(task.completedCount(), 5);
    EXPECT_EQ(task.skippedCount(), 0);
    EXPECT_TRUE(task.failedFiles().isEmpty());
    EXPECT_EQ(task.copiedBytes(), task.totalBytes());
    // Each copied file under the shoot folder must equal its source byte for byte, found by its
    // path relative to the card.
    for (const SourceFile &file : task.files())
        EXPECT_TRUE(readFile(shoot() + QLatin1Char('/') + file.relativePath) ==
                    readFile(file.url.toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(mirror + QStringLiteral("/Shoot/DCIM/100EOS/IMG_4.JPG")));
    EXPECT_FALSE(QFileInfo::exists(mirror + QStringLiteral("/Shoot/DCIM/100EOS/IMG_1.CR3")));
    EXPECT_FALSE(QFileInfo::exists(rawOnlyMirror + QStringLiteral("/Shoot")))
        << "a destination whose kinds take no file gets no folder";

    // With verify mode xxhash each of the five manifest rows must carry a 16-character hash; the
    // row's path is printed when one does not.
    ASSERT_EQ(task.manifest().size(), 5);
    for (const ManifestEntry &row : task.manifest())
        EXPECT_EQ(row.hash.value_or(QString()).size(), 16) << row.path.toStdString();

    ASSERT_EQ(fakes.history->calls.size(), 1);
    const OffloadRecord &record = fakes.history->calls[0].record;
    EXPECT_TRUE(record.success);
    EXPECT_EQ(record.sourceName, QStringLiteral("EOS_DIGITAL"));
    EXPECT_EQ(record.folderName, QStringLiteral("Shoot"));
    EXPECT_EQ(record.destinationPath, shoot());
    // Both mirrors are listed in the record, in the order configured, even the one that received
    // no file.
    EXPECT_EQ(record.mirrorPaths, QStringList({mirror, rawOnlyMirror}));
    EXPECT_EQ(record.fileCount, 5);
    EXPECT_EQ(record.failedCount, 0);
    EXPECT_EQ(record.bytes, task.copiedBytes());
    EXPECT_EQ(record.verifyMode, QStringLiteral("xxhash"));
    // An ordinary run leaves the record's kind unset; a background job sets it to backup, as the
    // next test checks.
    EXPECT_FALSE(record.kind);
    EXPECT_EQ(record.failedFiles, QStringList());
    EXPECT_EQ(task.historyRecordID(), record.id);
    EXPECT_EQ(fakes.history->calls[0].manifest, task.manifest());

    // After a plain card run the shoot folder is revealed once, the card ejected once, one
    // completion note sent and one call made to the Lightroom neighbour.
    EXPECT_EQ(fakes.reveal->folders, QList<QUrl>({QUrl::fromLocalFile(shoot())}));
    EXPECT_EQ(fakes.eject->volumes, QList<QUrl>({QUrl::fromLocalFile(card)}));
    ASSERT_EQ(fakes.notifier->notes.size(), 1);
    EXPECT_EQ(fakes.notifier->notes[0].first, QStringLiteral("Copy complete"));
    EXPECT_EQ(fakes.notifier->notes[0].second,
              QStringLiteral("Shoot — all files copied and verified."));
    EXPECT_EQ(fakes.lightroom->calls.size(), 1);
}

TEST_F(CopyRunTest, FilesAlreadyInPlaceAreSkippedAndATakenNameGetsTheNextFreeOne)
{
    const QByteArray a = content(1, 5000);
    const QByteArray b = content(2, 5000);
    writeFile(card + QStringLiteral("/A.JPG"), a);
    writeFile(card + QStringLiteral("/B.JPG"), b);
    writeFile(card + QStringLiteral("/C.JPG"), content(3, 10));
    // A is there already; B's name holds another photo of the same size, and B-2 is taken too.
    writeFile(shoot() + QStringLiteral("/A.JPG"), a);
    const QByteArray other = content(9, 5000);
    writeFile(shoot() + QStringLiteral("/B.JPG"), other);
    writeFile(shoot() + QStringLiteral("/B-2.JPG"), content(8, 4000));
    // The shoot folder already exists from the files written above, so start may stop at a
    // collision prompt instead of running; either outcome is accepted here.
    ASSERT_TRUE(scanAndStart() || task.collisionPrompt());
    if (task.collisionPrompt()) {
        probe.setCollisionPrompt(std::nullopt, true); // "continue into the existing folder"
        task.start();
    }
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // Completed counts all three files, A included although it was found in place and counted as
    // skipped.
    EXPECT_EQ(task.completedCount(), 3);
    EXPECT_EQ(task.skippedCount(), 1);
    EXPECT_EQ(task.copiedBytes(), task.totalBytes());
    EXPECT_TRUE(readFile(shoot() + QStringLiteral("/B.JPG")) == other) << "never replaced";
    // B.JPG and B-2.JPG both hold other bytes, so B's copy goes to the next free name, B-3.JPG,
    // and the existing B.JPG is left as it was.
    EXPECT_TRUE(readFile(shoot() + QStringLiteral("/B-3.JPG")) == b);
    // The manifest names the renamed copy, and only that one.
    const auto savedAs = [this] {
        QMap<QString, QString> names;
        // Rows without a saved name map to a dash, so one map comparison checks every row's saved
        // name at once.
        for (const ManifestEntry &row : task.manifest())
            names.insert(row.path, row.savedAs.value_or(QStringLiteral("-")));
        return names;
    };
    const QMap<QString, QString> expected = {{QStringLiteral("A.JPG"), QStringLiteral("-")},
                                             {QStringLiteral("B.JPG"), QStringLiteral("B-3.JPG")},
                                             {QStringLiteral("C.JPG"), QStringLiteral("-")}};
    EXPECT_EQ(savedAs(), expected);

    // A second run finds every copy in place, the renamed one included.
    probe.setPhase(TaskPhase::ready());
    // The probe first set the finished task back to ready, so this second start runs the same
    // files again.
    task.start();
    ASSERT_TRUE(waitForRun());
    EXPECT_EQ(task.phase(), TaskPhase::done());
    // All three are skipped now, B through its saved name B-3.JPG; had that name been ignored, B
    // would land at B-4.JPG, which the next line rules out.
    EXPECT_EQ(task.skippedCount(), 3);
    EXPECT_FALSE(QFileInfo::exists(shoot() + QStringLiteral("/B-4.JPG")));
    EXPECT_EQ(savedAs(), expected);
}

TEST_F(CopyRunTest, ABackupJobReplacesWhatDiffersAndRunsNoAfterCopyActions)
{
    const QByteArray b = content(2, 5000);
    writeFile(card + QStringLiteral("/B.JPG"), b);
    writeFile(shoot() + QStringLiteral("/B.JPG"), content(9, 5000));
    // As a background job the differing B.JPG is replaced rather than given a new name, and
    // reveal, eject, notes and Lightroom are all skipped.
    task.isBackgroundJob = true;
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_TRUE(readFile(shoot() + QStringLiteral("/B.JPG")) == b);
    // No renamed copy is made; the card's bytes replace the other photo in place.
    EXPECT_FALSE(QFileInfo::exists(shoot() + QStringLiteral("/B-2.JPG")));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_EQ(fakes.history->calls[0].record.kind, QStringLiteral("backup"));
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
    EXPECT_TRUE(fakes.eject->volumes.isEmpty());
    EXPECT_TRUE(fakes.notifier->notes.isEmpty());
    EXPECT_TRUE(fakes.lightroom->calls.isEmpty());
}

TEST_F(CopyRunTest, OriginalsAreDeletedOnceExceptThoseAcceptedBySizeAlone)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 700));
    writeFile(card + QStringLiteral("/B.JPG"), content(2, 800));
    writeFile(card + QStringLiteral("/C.CR3"), content(3, 900));
    // Same size as A but other bytes: verify mode size takes it as A's copy.
    writeFile(shoot() + QStringLiteral("/A.JPG"), content(7, 700));
    // With verify mode size a destination file of equal size counts as the copy, so A is not
    // copied again and its original must survive.
    snapshot.verifyMode = QStringLiteral("size");
    snapshot.deleteOriginals = true;
    // Only jpg goes to the primary and the mirror, so C.CR3 has no destination at all and is never
    // deleted.
    snapshot.primaryKinds = {QStringLiteral("jpg")};
    QDir().mkpath(dir.path() + QStringLiteral("/Mirror"));
    snapshot.extraDestinations = {MirrorTarget{
        QUrl::fromLocalFile(dir.path() + QStringLiteral("/Mirror")), {QStringLiteral("jpg")}, {}}};
    task.isBackgroundJob = true; // no collision prompt for the folder that is there already
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // Deleting originals belongs to the finishing phase, which must have been entered.
    EXPECT_TRUE(phases.contains(TaskPhase::finishing()));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/A.JPG"))) << "accepted by size alone";
    EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/B.JPG")));
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/C.CR3"))) << "no destination took it";
    // Size verification computes no hash, so no manifest row carries one.
    for (const ManifestEntry &row : task.manifest())
        EXPECT_FALSE(row.hash);
}

TEST_F(CopyRunTest, AFailedTargetIsRetriedInTheNextPassAndCountedOnce)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 1000));
    writeFile(card + QStringLiteral("/B.JPG"), content(2, 1000));
    // Counts calls for B across passes; the hook may run on worker threads, hence atomic.
    std::atomic<int> callsForB = 0;
    hooks->copyFile = [&](const QString &source, const QStringList &targets, VerifyMode mode,
                          double shift, const FileCopier::PauseQuery &paused,
                          const FileCopier::TaskLink &link,
                          const FileCopier::CopyHooks &copyHooks) {
        // The post-increment makes only B's first call fail, with a checksum mismatch for every
        // target; later calls do the real copy.
        if (source.endsWith(QStringLiteral("B.JPG")) && callsForB++ == 0)
            return failAll(targets, FileCopier::CopyError::checksumMismatch());
        return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
    };
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // B was copied twice, failing in pass 1 and succeeding in pass 2, yet counted once: completed
    // is 2 and bytes are 1000 + 1000 = 2000.
    EXPECT_EQ(callsForB, 2);
    EXPECT_EQ(task.completedCount(), 2);
    EXPECT_EQ(task.copiedBytes(), 2000);
    // The failure shows as a status naming the file and the error's description, followed by the
    // announcement of the retry pass.
    EXPECT_TRUE(statuses.contains(QStringLiteral("B.JPG: ") +
                                  FileCopier::CopyError::checksumMismatch().description()));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Retrying 1 file(s) — pass 2")));
    // Exactly one pause, of two seconds, is taken on the fake clock before the retry pass.
    EXPECT_EQ(fakes.clock->sleeps(), QList<std::chrono::milliseconds>({2000ms}));
}

TEST_F(CopyRunTest, AFileFailingEveryPassFailsTheTaskWithItsLabels)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 1000));
    writeFile(card + QStringLiteral("/X.JPG"), content(2, 1000));
    const QString mirror = dir.path() + QStringLiteral("/Mirror");
    QDir().mkpath(mirror);
    // A mirror with no kinds listed still receives the JPEGs, as the X.JPG → Mirror label below
    // shows.
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    CloudUploadTarget cloudA;
    cloudA.name = QStringLiteral("A");
    CloudUploadTarget cloudB;
    cloudB.name = QStringLiteral("B");
    // Two cloud targets, so the warning below joins their names.
    snapshot.cloudTargets = {cloudA, cloudB};
    snapshot.deleteOriginals = true;
    std::atomic<int> callsForX = 0;
    hooks->copyFile = [&](const QString &source, const QStringList &targets, VerifyMode mode,
                          double shift, const FileCopier::PauseQuery &paused,
                          const FileCopier::TaskLink &link,
                          const FileCopier::CopyHooks &copyHooks) {
        if (source.endsWith(QStringLiteral("X.JPG"))) {
            ++callsForX;
            // X fails for every target on every call with a system I/O error naming the first
            // target.
            return failAll(targets, FileCopier::CopyError::system(EIO, targets.first()));
        }
        return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
    };
    ASSERT_TRUE(runWhole());

    // X is handed to copyFile six times over the passes before the run gives up on it.
    EXPECT_EQ(callsForX, 6);
    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("2 files could not be copied")));
    // One label per failed target: the primary destination's is the bare relative path, an extra
    // destination's adds an arrow and the folder name.
    EXPECT_EQ(task.failedFiles(),
              QStringList({QStringLiteral("X.JPG"), QStringLiteral("X.JPG → Mirror")}));
    EXPECT_EQ(task.completedCount(), 1);
    // Originals are kept when any file failed, even with deleteOriginals set.
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/A.JPG")))
        << "no deletion after a failure";
    // Cloud uploads are skipped entirely, with a single warning naming both targets, and no upload
    // call is made.
    EXPECT_EQ(task.cloudWarnings(),
              QStringList({QStringLiteral("A, B: uploads skipped — some files failed to copy "
                                          "locally, and only verified copies are uploaded.")}));
    EXPECT_TRUE(fakes.cloud->calls().isEmpty());
    ASSERT_EQ(fakes.history->calls.size(), 1);
    // The history record is still written, marked unsuccessful with both failures counted.
    EXPECT_FALSE(fakes.history->calls[0].record.success);
    EXPECT_EQ(fakes.history->calls[0].record.failedCount, 2);
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
    EXPECT_TRUE(fakes.notifier->notes.isEmpty());
}

TEST_F(CopyRunTest, AnExtraDestinationWhoseFolderCannotBeMadeIsOfflineFromTheStart)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    writeFile(card + QStringLiteral("/B.JPG"), content(2, 100));
    const QString mirror = dir.path() + QStringLiteral("/Mirror");
    // A plain file sits where the mirror folder goes, so the mirror cannot be made.
    writeFile(mirror, "a file where the destination folder should be");
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    const qsizetype sleeps = fakes.clock->sleeps().size();
    ASSERT_TRUE(runWhole());

    // Each file fails only for the mirror, giving two labels while the primary destination gets
    // both files.
    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("2 files could not be copied")));
    EXPECT_EQ(task.failedFiles(),
              QStringList({QStringLiteral("A.JPG → Mirror"), QStringLiteral("B.JPG → Mirror")}));
    EXPECT_EQ(task.completedCount(), 2) << "the primary destination has both";
    // Sleeps are counted from before the run, and none are added: a destination offline from the
    // start leaves nothing to retry.
    EXPECT_EQ(fakes.clock->sleeps().size(), sleeps) << "nothing to retry";
}

// A destination deleted since it was chosen, or a mirror folder not made yet on a disk that is
// there, is made again at once with every level it lacks.
TEST_F(CopyRunTest, DestinationsMissingOnADiskThatIsThereAreMadeAtOnce)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    // The mirror's parent folder New does not exist either.
    const QString mirror = dir.path() + QStringLiteral("/New/Mirror");
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    // The primary destination is removed, and the base set below lies two levels under it.
    QDir(dest).removeRecursively();
    task.setSource(QUrl::fromLocalFile(card), true);
    // The scan is started and awaited here, and only then is the destination base set to the
    // missing path and the run started.
    ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
        [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }));
    task.setDestinationBase(QUrl::fromLocalFile(dest + QStringLiteral("/Two/Levels")));
    task.setFolderName(QStringLiteral("Shoot"));
    task.snapshotOverride = snapshot;
    task.start();
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // No sleep on the fake clock means the missing folders were made without any reconnect wait.
    EXPECT_TRUE(fakes.clock->sleeps().empty()) << "no reconnecting";
    EXPECT_EQ(readFile(dest + QStringLiteral("/Two/Levels/Shoot/A.JPG")), content(1, 100));
    EXPECT_EQ(readFile(mirror + QStringLiteral("/Shoot/A.JPG")), content(1, 100));
}

TEST_F(CopyRunTest, ACloudOnlyRunMakesNoFolderAndDeletesNothing)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    CloudUploadTarget cloud;
    cloud.name = QStringLiteral("Bucket");
    snapshot.cloudTargets = {cloud};
    snapshot.deleteOriginals = true;
    // Cloud-only and background, with deleteOriginals set; the run must still end done without
    // making the shoot folder or deleting the card's file.
    task.isCloudOnly = true;
    task.isBackgroundJob = true;
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_FALSE(QDir(shoot()).exists());
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/A.JPG")));
}

// A first file that does not finish until five later ones have: batches of the window's width
// would never get there, a sliding window does, and it never runs more than its width.
TEST_F(CopyRunTest, TheWindowSlidesAndNeverHoldsMoreThanItsWidth)
{
    // Twelve files named IMG_00 to IMG_11, so IMG_00 is recognised below by its two-digit suffix.
    for (int i = 0; i < 12; ++i)
        writeFile(card + QStringLiteral("/IMG_%1.JPG").arg(i, 2, 10, QLatin1Char('0')),
                  content(i, 100));
    // Width three. Worked case: a batch of three would hold IMG_00 with IMG_01 and IMG_02, only
    // two others could finish, and IMG_00 would wait the full 30 seconds; a sliding window refills
    // the two free slots until five others are done.
    snapshot.concurrentFiles = 3;
    std::mutex lock;
    std::condition_variable changed;
    int inFlight = 0;
    int most = 0;
    int finishedOthers = 0;
    bool firstGaveUp = false;
    hooks->copyFile = [&](const QString &source, const QStringList &targets, VerifyMode mode,
                          double shift, const FileCopier::PauseQuery &paused,
                          const FileCopier::TaskLink &link,
                          const FileCopier::CopyHooks &copyHooks) {
        const bool first = source.endsWith(QStringLiteral("IMG_00.JPG"));
        {
            std::unique_lock held(lock);
            // Records the highest number of copies running at once, counted under the lock on
            // entry.
            most = std::max(most, ++inFlight);
            // wait_for with a predicate returns false only on timeout, so firstGaveUp marks that
            // five other files never finished within 30 seconds while IMG_00 held its slot.
            if (first)
                firstGaveUp = !changed.wait_for(held, 30s, [&] { return finishedOthers >= 5; });
        }
        auto result = FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
        {
            std::lock_guard held(lock);
            --inFlight;
            // Only files other than IMG_00 count toward the five the first one waits for.
            finishedOthers += first ? 0 : 1;
        }
        // Wakes IMG_00's waiter after each finish so it checks the count again.
        changed.notify_all();
        return result;
    };
    ASSERT_TRUE(runWhole());

    EXPECT_FALSE(firstGaveUp);
    // Exactly three: the width was reached and never passed.
    EXPECT_EQ(most, 3);
    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(task.completedCount(), 12);
}

// One parameter set for the reconnect test: the attempt limit given to the run, the remount at
// which the shoot folder can be made (0 for never), the number of remounts expected, and whether
// the run should end done.
struct ReconnectCase {
    int maxReconnectAttempts;
    int folderBackAtRemount; // 0: never
    int remounts;
    bool done;
};

class ReconnectAtStart : public CopyRunTest, public testing::WithParamInterface<ReconnectCase> {};

TEST_P(ReconnectAtStart, WaitsAndRemountsWhileTheShootFolderCannotBeMade)
{
    const ReconnectCase c = GetParam();
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    const QUrl share(QStringLiteral("smb://nas/photos"));
    // Any path under the destination maps to the share URL and other paths to none, so the
    // destination counts as lying on a network share.
    hooks->shareURL = [&](const QString &path) {
        return path.startsWith(dest) ? std::optional<QUrl>(share) : std::nullopt;
    };
    const QString mountPoint = dest;
    // The share is not mounted: its mount point is a bare folder where no shoot folder may go.
    ASSERT_TRUE(QDir(dest).exists());
    snapshot.maxReconnectAttempts = c.maxReconnectAttempts;
    std::atomic<int> remounts = 0;
    // Each remount is counted; at the chosen count the mount point is registered as mounted, after
    // which the shoot folder can be made.
    remounter->onRemount = [&] {
        if (++remounts == c.folderBackAtRemount)
            fakes.shares->insert(mountPoint, share);
    };
    ASSERT_TRUE(runWhole());

    // Even with an attempt limit of 0 one remount is made, as the cases {0, 0, 1, false} and {1,
    // 0, 1, false} both expect.
    EXPECT_EQ(remounter->calls().size(), c.remounts);
    if (!remounter->calls().isEmpty()) {
        EXPECT_EQ(remounter->calls()[0].first, share);
    }
    // One five-second wait precedes each remount.
    EXPECT_EQ(fakes.clock->sleeps(), QList<std::chrono::milliseconds>(c.remounts, 5000ms));
    QList<TaskPhase> expected;
    // Reconnecting phases must run 1, 2, and so on up to the remount count, in order, with no
    // repeats.
    for (int attempt = 1; attempt <= c.remounts; ++attempt)
        expected.append(TaskPhase::reconnecting(attempt));
    QList<TaskPhase> seen;
    for (const TaskPhase &phase : phases)
        if (phase.kind() == TaskPhase::Kind::reconnecting)
            seen.append(phase);
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(statuses.contains(QStringLiteral("Destination unreachable — reconnecting…")));
    if (c.done) {
        EXPECT_EQ(task.phase(), TaskPhase::done());
        EXPECT_TRUE(QFileInfo::exists(shoot() + QStringLiteral("/A.JPG")));
    } else {
        EXPECT_EQ(task.phase().kind(), TaskPhase::Kind::failed);
        EXPECT_TRUE(task.phase().message().startsWith(
            QStringLiteral("Couldn't create destination folder ") + shoot() + QStringLiteral(": ")))
            << task.phase().message().toStdString();
        // A run that never gets its folder writes no history record.
        EXPECT_TRUE(fakes.history->calls.isEmpty());
        EXPECT_FALSE(QDir(shoot()).exists()) << "never made in the bare mount point";
    }
}

// Worked case: {10, 3, 3, true} brings the share back at the third remount, so three remounts and
// three waits, then the copy finishes; the other cases never bring it back and fail after their
// remounts.
INSTANTIATE_TEST_SUITE_P(Attempts, ReconnectAtStart,
                         testing::Values(ReconnectCase{10, 3, 3, true},
                                         ReconnectCase{0, 0, 1, false},
                                         ReconnectCase{1, 0, 1, false},
                                         ReconnectCase{2, 0, 2, false}));

TEST_F(CopyRunTest, AShootFolderThatCannotBeMadeOnAMountedDiskFailsAtOnce)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    // A file where the shoot folder goes, on a destination no share maps to, so there is nothing
    // to reconnect to.
    writeFile(shoot(), "a file where the folder goes");
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase().kind(), TaskPhase::Kind::failed);
    EXPECT_TRUE(task.phase().message().startsWith(
        QStringLiteral("Couldn't create destination folder ") + shoot() + QStringLiteral(": ")))
        << task.phase().message().toStdString();
    // The failure message is also the status detail.
    EXPECT_EQ(task.statusDetail(), task.phase().message());
    EXPECT_TRUE(fakes.clock->sleeps().isEmpty());
    EXPECT_TRUE(remounter->calls().isEmpty());
    EXPECT_TRUE(fakes.history->calls.isEmpty());
}

TEST_F(CopyRunTest, AFailedEjectLeavesTheTaskDoneAndSaysSo)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    // The fake eject reports this failure; the copy itself is unaffected.
    fakes.eject->failure = QStringLiteral("Device or resource busy");
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // The eject failure is appended to the usual completion text, and the record still counts the
    // run as successful.
    EXPECT_EQ(task.statusDetail(), QStringLiteral("1 files copied & verified, but the card could "
                                                  "not be ejected: Device or resource busy"));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_TRUE(fakes.history->calls[0].record.success);
}

TEST_F(CopyRunTest, AFileWhoseNameIsNotUtf8FailsTheRunAndNothingIsCopiedUnderAnotherName)
{
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    // The name is built from raw bytes and made with POSIX open, since it is meant not to be valid
    // UTF-8 and so has no QString form.
    const QByteArray badName = QFile::encodeName(card) + "/IMG_\xff.JPG";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("1 file could not be copied")));
    EXPECT_EQ(task.failedFiles().size(), 1);
    // Only A.JPG reaches the shoot folder; the bad name is not copied under any substitute name.
    EXPECT_EQ(QDir(shoot()).entryList(QDir::Files), QStringList({QStringLiteral("A.JPG")}));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    // The record's failed files match the task's failure labels.
    EXPECT_EQ(fakes.history->calls[0].record.failedFiles, task.failedFiles());
}

TEST_F(CopyRunTest, ACopyFilesTransferRecordsWhereItsFolderCameFrom)
{
    // The source is a folder inside Shoots, so the origin recorded for the new folder is Shoots.
    card = dir.path() + QStringLiteral("/Shoots/Job");
    writeFile(card + QStringLiteral("/A.JPG"), content(1, 100));
    // Turns off revealing for Copy Files transfers, which the empty reveal list below confirms.
    store.setBool(QStringLiteral("copyFilesOpenFinder"), false);
    task.isFileTransfer = true;
    ASSERT_TRUE(runWhole(false));

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
    EXPECT_EQ(fakes.notifier->notes.size(), 1);
    EXPECT_TRUE(fakes.eject->volumes.isEmpty());
    EXPECT_TRUE(fakes.lightroom->calls.isEmpty());
    // Origins are recorded both ways: the new folder leads back to the source's parent, and the
    // source leads to the destination base.
    EXPECT_EQ(CopyRun::transferOrigin(store, QUrl::fromLocalFile(shoot())),
              QUrl::fromLocalFile(dir.path() + QStringLiteral("/Shoots")));
    EXPECT_EQ(CopyRun::transferOrigin(store, QUrl::fromLocalFile(card)), QUrl::fromLocalFile(dest));
}

TEST(TransferOrigins, MapBothWaysCutTo200AndIgnoreAWrongForm)
{
    MemoryDefaultsStore store;
    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/media/Backup/Job"));
    const QUrl source = QUrl::fromLocalFile(QStringLiteral("/home/a/Shoots/Job"));
    // One call records both directions, each pointing to the other path's parent folder.
    CopyRun::recordTransferOrigins(store, folder, source);
    EXPECT_EQ(CopyRun::transferOrigin(store, source),
              QUrl::fromLocalFile(QStringLiteral("/media/Backup")));
    EXPECT_EQ(CopyRun::transferOrigin(store, folder),
              QUrl::fromLocalFile(QStringLiteral("/home/a/Shoots")));
    // A path never recorded has no origin.
    EXPECT_FALSE(CopyRun::transferOrigin(store, QUrl::fromLocalFile(QStringLiteral("/elsewhere"))));

    QVariantMap many;
    // 399 filler entries plus the two recorded next make 401, which must be cut to 200 with the
    // newest kept.
    for (int i = 0; i < 399; ++i)
        many.insert(QStringLiteral("/k/%1").arg(i), QStringLiteral("/v"));
    store.setDictionary(QStringLiteral("transferOrigins"), many);
    CopyRun::recordTransferOrigins(store, folder, source);
    EXPECT_EQ(store.dictionaryValue(QStringLiteral("transferOrigins"))->size(), 200);
    EXPECT_TRUE(CopyRun::transferOrigin(store, source)) << "the newest entries are kept";

    // A value that is a number rather than a path is ignored on lookup; recording afterwards
    // replaces it under the same key and adds the folder's entry, leaving two.
    store.setDictionary(QStringLiteral("transferOrigins"),
                        {{QStringLiteral("/home/a/Shoots/Job"), qint64(3)}});
    EXPECT_FALSE(CopyRun::transferOrigin(store, source));
    CopyRun::recordTransferOrigins(store, folder, source);
    EXPECT_EQ(store.dictionaryValue(QStringLiteral("transferOrigins"))->size(), 2);
}

} // namespace
