// A run against real faults: a destination on a full file system, a destination that vanishes
// mid-run and comes back or does not, a copy damaged after writing, a cancel in the middle of a
// file, a pause in the middle of a file, and five tasks at once.

#include "copy/AsNobody.h"
#include "copy/RunFixture.h"
#include "platform/KnownMountPoints.h"
#include "platform/MountTable.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace runtest;
using namespace std::chrono_literals;

namespace {

// A folder that is a bind mount of a tmpfs: unmounting it makes the folder's content vanish
// while the tmpfs keeps it, so mounting it again brings the same files back.
class VanishingFolder {
public:
    // The 64 MiB tmpfs is made first and the folder is then bind-mounted onto it, so the folder
    // starts out mounted.
    explicit VanishingFolder(const QString &folder)
        : m_folder(folder), m_store(testsupport::MountHelper::tmpfs(64 * 1024 * 1024))
    {
        QDir().mkpath(folder);
        mount();
    }
    ~VanishingFolder()
    {
        // Unmounts lazily only while the bind is still in place, since a test may already have
        // made it vanish.
        if (isMounted())
            testsupport::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }

    bool mount()
    {
        // Fails without running mount if the tmpfs behind the folder is not mounted.
        return m_store.isMounted() &&
               testsupport::runProgram(QStringLiteral("mount"),
                                       {QStringLiteral("--bind"), m_store.mountPoint(), m_folder})
                   .ok;
    }
    // Lazily, as a pulled cable would: copies still open lose their files.
    bool vanish()
    {
        // Reports whether umount succeeded.
        return testsupport::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder})
            .ok;
    }
    bool isMounted() const
    {
        // The folder is looked up by its canonical path, so symbolic links in the test path still
        // match the mount table's entry.
        const MountTableRead read = MountTable::read();
        return read.table.entryAt(QFileInfo(m_folder).canonicalFilePath()).has_value();
    }

private:
    // The folder that appears and vanishes.
    QString m_folder;
    // The tmpfs that keeps the files while the folder is unmounted.
    testsupport::MountHelper m_store;
};

// Records every distinct status text and every phase the task passes through, for tests that check
// what the user was shown.
class RunFaultsTest : public RunFixture {
protected:
    RunFaultsTest()
    {
        // A changed signal may come with an unchanged status, so only a text differing from the
        // last recorded one is appended.
        QObject::connect(&task, &CopyTaskController::changed, [this] {
            if (statuses.isEmpty() || statuses.last() != task.statusDetail())
                statuses.append(task.statusDetail());
        });
        // Stores the task's current phase each time the phase changes.
        QObject::connect(&task, &CopyTaskController::phaseChanged,
                         [this](const TaskPhase &) { phases.append(task.phase()); });
    }

    void writeCard(int count, qsizetype size)
    {
        // Names are zero-padded to two digits, so i = 3 gives IMG_03.JPG; content is seeded with
        // the index so each file's bytes differ.
        for (int i = 0; i < count; ++i)
            writeFile(card + QStringLiteral("/DCIM/IMG_%1.JPG").arg(i, 2, 10, QLatin1Char('0')),
                      content(i, size));
    }

    // Every file under `folder` is a whole copy of its source on the card.
    void expectOnlyWholeCopies(const QString &folder)
    {
        // A file under the destination is compared with the file at the same relative path on the
        // card, so the layout must mirror the card.
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(folder).relativeFilePath(path);
            EXPECT_TRUE(readFile(path) == readFile(card + QLatin1Char('/') + relative))
                << relative.toStdString();
        }
    }

    // Vanishes the folder when the copy of `fileName` starts, and fails that copy the way a
    // write to a pulled disk fails.
    void vanishAt(VanishingFolder &folder, const QString &fileName)
    {
        // The flag is held in a shared_ptr so that every copy of this callable shares it and only
        // the first matching copy vanishes the folder.
        hooks->copyFile = [&folder, fileName, vanished = std::make_shared<bool>(false)](
                              const QString &source, const QStringList &targets, VerifyMode mode,
                              double shift, const FileCopier::PauseQuery &paused,
                              const FileCopier::TaskLink &link,
                              const FileCopier::CopyHooks &copyHooks) {
            if (source.endsWith(fileName) && !*vanished) {
                *vanished = true;
                folder.vanish();
                // The failed copy writes nothing: each of its targets is marked failed with EIO,
                // and every other file goes through the real copier.
                FileCopier::CopyResult result;
                for (const QString &target : targets)
                    result.failed.insert(target, FileCopier::CopyError::system(EIO, target));
                return result;
            }
            return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
        };
    }

    // Distinct status texts in the order they were shown.
    QStringList statuses;
    // Each phase the task entered, in order.
    QList<TaskPhase> phases;
};

TEST_F(RunFaultsTest, AFullDestinationFailsItsFilesAndKeepsNoPartialCopies)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // 256 KiB holds at most two of the four 100 KiB files, so the mirror is sure to run out of
    // space.
    auto small = testsupport::MountHelper::tmpfs(256 * 1024);
    ASSERT_TRUE(small.isMounted()) << small.errorString().toStdString();
    writeCard(4, 100 * 1024);
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(small.mountPoint()), {}, {}}};
    // A second pass retries the failed files once against the still-full mirror.
    snapshot.maxPasses = 2;
    ASSERT_TRUE(runWhole());

    // The end line and the record say why, not only each file.
    const QString full = QStringLiteral("No space left on device");
    // The end line counts the failed files and adds the shared reason; with one file it reads "1
    // file could not be copied — No space left on device".
    EXPECT_EQ(task.phase(),
              TaskPhase::failed(QString::number(task.failedFiles().size()) +
                                QLatin1String(task.failedFiles().size() == 1 ? " file" : " files") +
                                QStringLiteral(" could not be copied — ") + full));
    const QString mirrorName = QFileInfo(small.mountPoint()).fileName();
    ASSERT_FALSE(task.failedFiles().isEmpty());
    // Every failed label names the file's mirror by its folder name, followed by the reason.
    for (const QString &label : task.failedFiles())
        EXPECT_TRUE(
            label.endsWith(QStringLiteral(" → ") + mirrorName + QStringLiteral(" — ") + full))
            << label.toStdString();
    // Neither destination may hold a truncated copy under a final name.
    expectOnlyWholeCopies(small.mountPoint() + QStringLiteral("/Shoot"));
    expectOnlyWholeCopies(shoot());
    // The primary destination still receives all four files.
    EXPECT_EQ(QDir(shoot() + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 4);
    // The run writes one history record, marked unsuccessful, with the same failed labels the task
    // shows.
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_FALSE(fakes.history->calls[0].record.success);
    EXPECT_EQ(fakes.history->calls[0].record.failedFiles, task.failedFiles());
}

TEST_F(RunFaultsTest, AShareUnmountedBetweenTheCheckAndTheCopyGetsNothingOnTheDiskBelow)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    testsupport::MountHelper::Options options;
    // The share is mounted on the destination folder itself, so once it goes the folder is a plain
    // folder on the disk below.
    options.mountPoint = dest;
    auto share = testsupport::MountHelper::tmpfs(16 * 1024 * 1024, options);
    ASSERT_TRUE(share.isMounted()) << share.errorString().toStdString();
    writeCard(3, 20 * 1024);
    // One file at a time, and two reconnect attempts before the run gives up.
    snapshot.concurrentFiles = 1;
    snapshot.maxReconnectAttempts = 2;
    // The seam: the stage has just seen the shoot folder; the share goes before the copier runs.
    hooks->copyFile = [&share, done = false](const QString &source, const QStringList &targets,
                                             VerifyMode mode, double shift,
                                             const FileCopier::PauseQuery &paused,
                                             const FileCopier::TaskLink &link,
                                             const FileCopier::CopyHooks &copyHooks) mutable {
        // std::exchange returns the old value, so only the first copy unmounts the share.
        if (!std::exchange(done, true))
            share.unmount();
        return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
    };
    ASSERT_TRUE(runWhole());

    EXPECT_FALSE(share.isMounted());
    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral(
                                "Destination went offline and couldn't be reconnected")));
    // The run waits and retries as it would for a lost network share before failing.
    EXPECT_TRUE(phases.contains(TaskPhase::reconnecting(1))) << "it waits as for a lost share";
    EXPECT_TRUE(
        QDir(dest).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "nothing is written into the bare mount point";
}

TEST_F(RunFaultsTest, AnUnreadableFolderFailsTheTaskAndDeletesNothing)
{
    // Being root is needed here to switch to another user for the scan.
    TARNWICK_REQUIRE(::testsupport::isRoot(), "root, to read as another user");
    writeCard(3, 10 * 1024);
    writeFile(card + QStringLiteral("/DCIM/PRIVATE/IMG_99.JPG"), content(99, 1000));
    // 0755 on the test folder lets the other user reach the card; 0700 on PRIVATE keeps that one
    // folder unreadable to them.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(card + QStringLiteral("/DCIM/PRIVATE")).constData(), 0700),
              0);
    snapshot.deleteOriginals = true;
    {
        // Only the scan happens while the other user is in effect; the run itself starts after
        // this block has ended.
        AsNobody nobody;
        ASSERT_TRUE(nobody.ok());
        task.setSource(QUrl::fromLocalFile(card), true);
        // The scan is finished once the phase is no longer scanning.
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
            [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }));
    }
    task.setDestinationBase(QUrl::fromLocalFile(dest));
    task.setFolderName(QStringLiteral("Shoot"));
    task.snapshotOverride = snapshot;
    task.start();
    ASSERT_TRUE(waitForRun());

    // A folder that could not be read is labelled by its path relative to the card, with a
    // trailing slash, and the reason.
    const QString line = QStringLiteral("DCIM/PRIVATE/ — folder not read: Permission denied");
    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("1 folder could not be copied")));
    EXPECT_EQ(task.failedFiles(), QStringList{line});
    // Deleting originals is enabled, yet a run with a failed folder must delete none of them.
    EXPECT_EQ(QDir(card + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 3)
        << "no original is deleted";
    EXPECT_TRUE(QFileInfo::exists(card + QStringLiteral("/DCIM/PRIVATE/IMG_99.JPG")));
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_FALSE(fakes.history->calls[0].record.success);
    EXPECT_EQ(fakes.history->calls[0].record.failedFiles, QStringList{line});
    EXPECT_EQ(fakes.history->calls[0].record.failureText,
              std::optional<QString>(QStringLiteral("1 folder could not be copied")))
        << "the record keeps why the run failed";
}

TEST_F(RunFaultsTest,
       ASourceThatChangesDuringItsCopyIsRetriedAndFailsWithItsReasonIfItKeepsChanging)
{
    writeCard(3, 64 * 1024);
    const QString changing = card + QStringLiteral("/DCIM/IMG_01.JPG");
    snapshot.maxPasses = 3;
    struct Case {
        const char *name;
        int changes; // how many of the copies of IMG_01 see it change
    };
    for (const Case &c :
         {Case{"changes once, then is copied as it is now", 1}, Case{"keeps changing", 3}}) {
        SCOPED_TRACE(c.name);
        int attempts = 0;
        // Starts at the size writeCard used and grows by 1000 bytes with each rewrite.
        qsizetype size = 64 * 1024;
        // The first copies of IMG_01 see it rewritten in place, a little longer each time, as
        // a camera still saving would, once their first chunk is written.
        hooks->copyFile = [&](const QString &source, const QStringList &targets, VerifyMode mode,
                              double shift, const FileCopier::PauseQuery &paused,
                              const FileCopier::TaskLink &link,
                              const FileCopier::CopyHooks &copyHooks) {
            // A copy of the hooks, so the extra afterWrite affects only this call.
            FileCopier::CopyHooks changingHooks = copyHooks;
            // attempts counts every copy of IMG_01; the post-increment gives the hook to the first
            // c.changes copies, so with changes = 1 only the first copy sees the file change.
            if (source == changing && attempts++ < c.changes)
                changingHooks.afterWrite = [&, done = false](const QString &, qint64) mutable {
                    // Each hook instance rewrites the file once, after its first chunk, and not
                    // for any later chunk.
                    if (std::exchange(done, true))
                        return;
                    size += 1000;
                    // WriteOnly truncates the file, and the content is seeded by attempts, so both
                    // the size and the bytes differ from what the copy started reading.
                    QFile file(changing);
                    if (file.open(QIODevice::WriteOnly))
                        file.write(content(attempts, size));
                };
            return FileCopier::copyFile(source, targets, mode, shift, paused, link, changingHooks);
        };
        ASSERT_TRUE(runWhole());
        // Worked example: one change needs two copies; three changes against three passes is
        // min(4, 3) = 3 copies, each of which sees a change.
        EXPECT_EQ(attempts, std::min(c.changes + 1, snapshot.maxPasses));
        const QString name = QStringLiteral("IMG_01.JPG");
        if (c.changes < snapshot.maxPasses) {
            EXPECT_EQ(task.phase(), TaskPhase::done());
            EXPECT_TRUE(readFile(shoot() + QStringLiteral("/DCIM/") + name) == readFile(changing));
            const auto row =
                std::find_if(task.manifest().cbegin(), task.manifest().cend(),
                             [&](const ManifestEntry &entry) { return entry.path.endsWith(name); });
            ASSERT_NE(row, task.manifest().cend());
            // With one change the recorded size is 64 × 1024 + 1000 = 66536 bytes.
            EXPECT_EQ(row->size, size) << "the size of the bytes that were hashed";
        } else {
            EXPECT_EQ(task.phase(),
                      TaskPhase::failed(QStringLiteral("1 file could not be copied")));
            EXPECT_EQ(task.failedFiles(),
                      QStringList{name +
                                  QStringLiteral(" — The file changed while it was being copied")});
            // A file that kept changing has no copy under its final name.
            EXPECT_FALSE(QFileInfo::exists(shoot() + QStringLiteral("/DCIM/") + name));
        }
        expectOnlyWholeCopies(shoot());
        // The shoot folder and the history are cleared so the next case starts from an empty
        // destination and no record.
        QDir(shoot()).removeRecursively();
        fakes.history->calls.clear();
    }
}

TEST_F(RunFaultsTest, TheNextRunClearsWhatAKilledRunLeftOnlyInTheFoldersItWrites)
{
    writeCard(2, 1000);
    const QString planned = shoot() + QStringLiteral("/DCIM");
    // A temporary from a killed run, inside a folder this run will write.
    const QString leftover =
        planned + QLatin1Char('/') + FileCopier::temporaryPrefix + QStringLiteral("IMG_00.JPG");
    // A temporary in a folder this run never writes, which must stay.
    const QString elsewhere =
        shoot() + QStringLiteral("/Other/") + FileCopier::temporaryPrefix + QStringLiteral("X.JPG");
    writeFile(leftover, "half a photo");
    writeFile(elsewhere, "not this run's folder");
    // The killed run's shoot folder is there already: carry on into it.
    scanAndStart();
    // The existing shoot folder holds more than leftovers, so the user is asked first.
    ASSERT_TRUE(task.collisionPrompt());
    task.mergeIntoExistingFolder();
    ASSERT_TRUE(task.isRunInFlight());
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    // Hidden files are listed too, so any temporary left in DCIM would show up here.
    EXPECT_EQ(QDir(planned).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("IMG_00.JPG"), QStringLiteral("IMG_01.JPG")}));
    expectOnlyWholeCopies(shoot());
}

TEST_F(RunFaultsTest, AShootFolderHoldingOnlyAKilledRunsLeftoversIsUsedWithoutAsking)
{
    writeCard(2, 1000);
    const QString planned = shoot() + QStringLiteral("/DCIM");
    // Leftovers only, each inside the folder this run writes.
    const QStringList leftovers{
        planned + QLatin1Char('/') + FileCopier::temporaryPrefix + QStringLiteral("IMG_00.JPG"),
        planned + QLatin1Char('/') + FileCopier::temporaryPrefix + QStringLiteral("IMG_01.JPG"),
    };
    for (const QString &leftover : leftovers)
        writeFile(leftover, "half a photo");
    ASSERT_TRUE(scanAndStart());
    EXPECT_FALSE(task.collisionPrompt()) << "nothing of the user's is in the way";
    ASSERT_TRUE(waitForRun());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // After the run the shoot folder holds nothing but the DCIM folder it wrote.
    EXPECT_EQ(QDir(shoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("DCIM")});
    EXPECT_EQ(QDir(planned).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("IMG_00.JPG"), QStringLiteral("IMG_01.JPG")}));
    expectOnlyWholeCopies(shoot());
}

TEST_F(RunFaultsTest, LeftoversBesideAnythingElseStillAskAndAreKept)
{
    writeCard(2, 1000);
    const QString leftover = shoot() + QStringLiteral("/DCIM/") + FileCopier::temporaryPrefix +
                             QStringLiteral("IMG_00.JPG");
    // Each of these is the user's, or not a leftover of ours.
    const QStringList others{
        shoot() + QStringLiteral("/notes.txt"),
        shoot() + QStringLiteral("/DCIM/") + FileCopier::temporaryPrefix +
            QStringLiteral("folder/keep"),
        shoot() + QStringLiteral("/Selects/IMG_00.JPG"),
    };
    for (const QString &other : others) {
        SCOPED_TRACE(other.toStdString());
        // The leftover is written again each round, because the shoot folder is removed at the end
        // of the last one.
        writeFile(leftover, "half a photo");
        writeFile(other, "theirs");
        scanAndStart();
        EXPECT_TRUE(task.collisionPrompt());
        EXPECT_FALSE(task.isRunInFlight());
        EXPECT_TRUE(QFileInfo::exists(leftover));
        EXPECT_TRUE(QFileInfo::exists(other));
        // Dismissing the prompt and removing the shoot folder puts the next round back at the
        // start.
        task.dismissCollisionPrompt();
        QDir(shoot()).removeRecursively();
    }
}

// A temporary that another run holds is a copy being made now, not a killed run's: the folder is
// that run's, so the user is asked, and the copy in progress is never removed.
TEST_F(RunFaultsTest, AShootFolderWhereAnotherRunIsCopyingNowIsAskedAboutAndKept)
{
    writeCard(2, 1000);
    // A temporary name with a sixteen-digit field before the file name.
    const QString live = shoot() + QStringLiteral("/DCIM/") + FileCopier::temporaryPrefix +
                         QStringLiteral("0000000000000001-IMG_00.JPG");
    writeFile(live, "being written");
    // An exclusive flock held on the temporary makes it look like a copy another run is still
    // writing.
    const int held = ::open(QFile::encodeName(live).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    scanAndStart();
    EXPECT_TRUE(task.collisionPrompt());
    EXPECT_FALSE(task.isRunInFlight());
    // The locked temporary keeps its content.
    EXPECT_EQ(readFile(live), "being written");
    ::close(held);
}

TEST_F(RunFaultsTest, ADestinationThatVanishesAndIsMountedAgainGetsEveryFile)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    VanishingFolder share(dest);
    ASSERT_TRUE(share.isMounted());
    // Listing the destination as a share lets the run ask the remounter for it, and the
    // remounter's hook mounts the folder again.
    fakes.shares->insert(dest, QUrl(QStringLiteral("smb://nas/photos")));
    writeCard(6, 50 * 1024);
    snapshot.concurrentFiles = 1;
    // The folder vanishes when the copy of IMG_03 starts, with the files before it already copied.
    vanishAt(share, QStringLiteral("IMG_03.JPG"));
    remounter->onRemount = [&] { share.mount(); };
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    // The remounter is asked once, with the share's URL.
    ASSERT_EQ(remounter->calls().size(), 1);
    EXPECT_EQ(remounter->calls()[0].first, QUrl(QStringLiteral("smb://nas/photos")));
    EXPECT_TRUE(phases.contains(TaskPhase::reconnecting(1)));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Server disconnected — reconnecting…")));
    EXPECT_TRUE(fakes.clock->sleeps().isEmpty()) << "the mount brought it back: no waiting";
    // All six files end up copied, including the one whose first attempt failed.
    EXPECT_EQ(task.completedCount(), 6);
    EXPECT_EQ(QDir(shoot() + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 6);
    expectOnlyWholeCopies(shoot());
}

// The drive's mount point is listed in an fstab the run is given, with nothing mounted on it:
// the bare folder is the disk beneath, never a destination.
TEST_F(RunFaultsTest, ADestinationBelowAnUnmountedKnownMountPointIsWaitedForAndNeverWrittenInto)
{
    const QString fstab = dir.path() + QStringLiteral("/fstab");
    // An fstab entry naming the destination as a mount point; nothing is mounted there for this
    // test.
    writeFile(fstab, "LABEL=Drive " + QFile::encodeName(dest) + " ext4 noauto,nofail 0 0\n");
    // The system's mount-point sources with only the fstab path replaced.
    MountPointSources sources = MountPointSources::system();
    sources.fstab = fstab;
    writeCard(2, 10 * 1024);
    // Three reconnect attempts, each preceded by one wait.
    snapshot.maxReconnectAttempts = 3;
    struct Case {
        const char *name;
        QString base; // the task's destination
    };
    const QList<Case> cases = {
        {"the mount point itself", dest},
        {"a folder below it that an earlier run left on the disk beneath", dest + "/Backups"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The base folder is created on the bare disk before the listing below is taken, so it
        // counts as already there.
        QDir().mkpath(c.base);
        const QStringList before = QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        // A fresh KnownMountPoints reads the given fstab for each case.
        hooks->mountPoints = std::make_shared<KnownMountPoints>(sources);
        phases.clear();
        // Waits are counted from this point, because earlier cases already recorded some.
        const qsizetype sleepsBefore = fakes.clock->sleeps().size();
        task.setSource(QUrl::fromLocalFile(card), true);
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
            [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }));
        task.setDestinationBase(QUrl::fromLocalFile(c.base));
        task.setFolderName(QStringLiteral("Shoot"));
        task.snapshotOverride = snapshot;
        task.start();
        ASSERT_TRUE(waitForRun());

        // The failure names the folder the run could not create and the mount point that has
        // nothing on it.
        EXPECT_EQ(task.phase(),
                  TaskPhase::failed(QStringLiteral("Couldn't create destination folder ") + c.base +
                                    QStringLiteral("/Shoot: nothing is mounted at ") + dest));
        EXPECT_TRUE(phases.contains(TaskPhase::reconnecting(3))) << "it waits for the drive";
        EXPECT_EQ(fakes.clock->sleeps().size() - sleepsBefore, 3);
        EXPECT_FALSE(QFileInfo::exists(c.base + QStringLiteral("/Shoot")));
        // Nothing new appears in the bare mount point.
        EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(QDir(card + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 2);
    }
}

TEST_F(RunFaultsTest, ADriveMountedWhileTheRunWaitsForItTakesTheCopies)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    VanishingFolder drive(dest);
    // The drive starts out unmounted; the run must wait for it instead of writing into the bare
    // folder.
    ASSERT_TRUE(drive.vanish());
    const QString fstab = dir.path() + QStringLiteral("/fstab");
    writeFile(fstab, "LABEL=Drive " + QFile::encodeName(dest) + " ext4 noauto,nofail 0 0\n");
    MountPointSources sources = MountPointSources::system();
    sources.fstab = fstab;
    hooks->mountPoints = std::make_shared<KnownMountPoints>(sources);
    writeCard(3, 20 * 1024);
    // The drive is mounted during the second wait, so the run's second check finds it.
    fakes.clock->onSleep = [&](std::chrono::milliseconds) {
        if (fakes.clock->sleeps().size() == 2)
            drive.mount();
    };
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_TRUE(phases.contains(TaskPhase::reconnecting(2)));
    // Exactly two 5 s waits, one for each check that found the drive missing.
    EXPECT_EQ(fakes.clock->sleeps(), QList<std::chrono::milliseconds>(2, 5000ms));
    EXPECT_EQ(QDir(shoot() + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 3);
    expectOnlyWholeCopies(shoot());
    // With the drive gone again, the bare folder below must be empty.
    ASSERT_TRUE(drive.vanish());
    EXPECT_TRUE(QDir(dest).isEmpty()) << "nothing on the disk beneath";
}

// An earlier faulty run left the shoot folder on the disk beneath the mount point, so the path
// stays a folder when the drive goes: the run tells by the folder's device, before the rename.
TEST_F(RunFaultsTest, ADriveUnmountedBeforeARenameIsLostEvenWhereTheDiskBeneathHasTheFolder)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    for (const bool comesBack : {false, true}) {
        SCOPED_TRACE(comesBack ? "comes back" : "stays away");
        QTemporaryDir place;
        const QString mountPoint = place.path() + QStringLiteral("/Drive");
        const QString stale = mountPoint + QStringLiteral("/Shoot/DCIM/OLD.JPG");
        // The stale file is written before the drive is mounted, so it sits on the disk beneath
        // and is hidden while the drive is mounted.
        writeFile(stale, "old");
        VanishingFolder drive(mountPoint);
        ASSERT_TRUE(drive.isMounted());
        // Only when the mount point is listed as a share can the remounter bring the drive back;
        // otherwise it stays away.
        if (comesBack)
            fakes.shares->insert(mountPoint, QUrl(QStringLiteral("smb://nas/photos")));
        remounter->onRemount = [&] { drive.mount(); };
        // The card is rebuilt each round with five files.
        QDir(card).removeRecursively();
        writeCard(5, 20 * 1024);
        phases.clear();
        snapshot.concurrentFiles = 1;
        snapshot.maxReconnectAttempts = 2;
        // The drive vanishes just before the first IMG_02.JPG copy is renamed into place; the
        // shared flag keeps any later rename from doing it again.
        hooks->copyHooks.beforeRename =
            [&, done = std::make_shared<bool>(false)](const QString &target) {
                if (target.endsWith(QStringLiteral("IMG_02.JPG")) && !std::exchange(*done, true))
                    drive.vanish();
            };
        task.setSource(QUrl::fromLocalFile(card), true);
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor(
            [&] { return task.phase().kind() != TaskPhase::Kind::scanning; }));
        task.setDestinationBase(QUrl::fromLocalFile(mountPoint));
        task.setFolderName(QStringLiteral("Shoot"));
        task.snapshotOverride = snapshot;
        task.start();
        ASSERT_TRUE(waitForRun());

        const QString folder = mountPoint + QStringLiteral("/Shoot/DCIM");
        if (comesBack) {
            EXPECT_EQ(task.phase(), TaskPhase::done());
            EXPECT_EQ(task.completedCount(), 5);
            EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
        } else {
            EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral(
                                        "Destination went offline and couldn't be reconnected")));
            EXPECT_FALSE(drive.isMounted());
        }
        EXPECT_TRUE(phases.contains(TaskPhase::reconnecting(1)));
        // The drive is unmounted if the remount brought it back, so the check below sees the disk
        // beneath.
        if (drive.isMounted()) {
            ASSERT_TRUE(drive.vanish());
        }
        // The disk beneath keeps only the stale file, with no temporary and no new copy.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("OLD.JPG")})
            << "nothing reaches the disk beneath";
        EXPECT_EQ(readFile(stale), QByteArray("old"));
        // The hook is cleared so it does not carry over into the next round.
        hooks->copyHooks.beforeRename = nullptr;
    }
}

TEST_F(RunFaultsTest, APrimaryDestinationThatNeverComesBackFailsTheTaskWithItsRecord)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    VanishingFolder share(dest);
    ASSERT_TRUE(share.isMounted());
    writeCard(6, 50 * 1024);
    snapshot.concurrentFiles = 1;
    snapshot.deleteOriginals = true;
    vanishAt(share, QStringLiteral("IMG_03.JPG"));
    ASSERT_TRUE(runWhole());

    const QString message = QStringLiteral("Destination went offline and couldn't be reconnected");
    EXPECT_EQ(task.phase(), TaskPhase::failed(message));
    EXPECT_EQ(task.statusDetail(), message);
    // Ten 5 s waits come before the run gives up; no share is listed here, so no remount is tried.
    EXPECT_EQ(fakes.clock->sleeps(), QList<std::chrono::milliseconds>(10, 5000ms));
    // The shoot folder does not exist on the bare mount point; the copies made before the folder
    // vanished stay on the tmpfs.
    EXPECT_FALSE(QDir(shoot()).exists()) << "nothing is written where the share was mounted";
    // Deleting originals is enabled, but a failed run keeps all six.
    EXPECT_EQ(QDir(card + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 6);
    ASSERT_EQ(fakes.history->calls.size(), 1);
    EXPECT_FALSE(fakes.history->calls[0].record.success);
    // No folder is revealed for a failed run.
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
}

TEST_F(RunFaultsTest, AnExtraDestinationThatNeverComesBackIsLabelledWhileThePrimaryCompletes)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    const QString mirror = dir.path() + QStringLiteral("/Mirror");
    VanishingFolder share(mirror);
    ASSERT_TRUE(share.isMounted());
    writeCard(5, 20 * 1024);
    snapshot.concurrentFiles = 1;
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}}};
    vanishAt(share, QStringLiteral("IMG_02.JPG"));
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::failed(QStringLiteral("3 files could not be copied")));
    // The file whose mirror copy failed and every file after it are labelled with the mirror's
    // folder name.
    EXPECT_EQ(task.failedFiles(), QStringList({QStringLiteral("IMG_02.JPG → Mirror"),
                                               QStringLiteral("IMG_03.JPG → Mirror"),
                                               QStringLiteral("IMG_04.JPG → Mirror")}));
    // The primary still gets all five files.
    EXPECT_EQ(QDir(shoot() + QStringLiteral("/DCIM")).entryList(QDir::Files).size(), 5);
    expectOnlyWholeCopies(shoot());
}

TEST_F(RunFaultsTest, ACopyDamagedAfterWritingIsCaughtRetriedAndVerified)
{
    writeCard(3, 64 * 1024);
    std::atomic<int> damaged = 0;
    hooks->copyHooks.afterFlush = [&](const QString &target) {
        // The check-then-increment means the first flush of an IMG_01 target damages it and the
        // second only counts, which is why damaged ends at 2: one damaged copy and one clean
        // retry.
        if (!target.endsWith(QStringLiteral("IMG_01.JPG")) || damaged++ > 0)
            return;
        QFile file(target);
        // ReadWrite does not truncate, so this overwrites the first seven bytes and keeps the
        // length.
        if (file.open(QIODevice::ReadWrite))
            file.write("damaged");
    };
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(damaged, 2);
    EXPECT_EQ(task.phase(), TaskPhase::done());
    // The mismatch is shown in the status before the retry.
    EXPECT_TRUE(statuses.contains(QStringLiteral("IMG_01.JPG: ") +
                                  FileCopier::CopyError::checksumMismatch().description()));
    expectOnlyWholeCopies(shoot());
    EXPECT_EQ(task.completedCount(), 3);
}

// Small files go in groups whose copies all stay open until the group's flush: with several
// destinations the group holds fewer files, so a copy thread never keeps more than a group's
// worth of descriptors, however many targets each file has.
TEST_F(RunFaultsTest, AGroupOfSmallFilesKeepsAtMostAGroupsWorthOfCopiesOpen)
{
    // Forty 4 KiB files go to the primary and three mirrors, so each file has four copies.
    writeCard(40, 4 * 1024);
    snapshot.concurrentFiles = 1;
    for (const char *name : {"MirrorA", "MirrorB", "MirrorC"}) {
        const QString mirror = dir.path() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(mirror));
        snapshot.extraDestinations.append(MirrorTarget{QUrl::fromLocalFile(mirror), {}, {}});
    }
    std::atomic<int> mostOpen = 0;
    hooks->copyHooks.afterWrite = [&](const QString &, qint64) {
        int open = 0;
        // Each entry under /proc/self/fd is a link to an open file; copies under the test folder
        // count, but the card's sources do not.
        for (QDirIterator it(QStringLiteral("/proc/self/fd"), QDir::Files | QDir::System);
             it.hasNext();) {
            it.next();
            // A copy made nameless shows its folder and inode number there, not its name.
            const QString target = it.fileInfo().symLinkTarget();
            if (target.startsWith(dir.path()) && !target.startsWith(card))
                ++open;
        }
        mostOpen = std::max(mostOpen.load(), open);
    };
    ASSERT_TRUE(runWhole());

    EXPECT_EQ(task.phase(), TaskPhase::done());
    EXPECT_EQ(task.completedCount(), 40);
    // More than four copies open at once means files are still grouped, not copied one at a time.
    EXPECT_GT(mostOpen, 4); // still grouped: more than one file's four copies
    EXPECT_LE(mostOpen, FileCopier::groupCopies);
    expectOnlyWholeCopies(shoot());
}

TEST_F(RunFaultsTest, CancelInTheMiddleOfAFileLeavesNoPartialCopyAndNoRecord)
{
    writeCard(1, 4 * 1024);
    // One chunk plus 4096 bytes, so the movie takes two chunks and the cancel falls between them.
    writeFile(card + QStringLiteral("/DCIM/IMG_50.MOV"), content(50, FileCopier::chunkSize + 4096));
    snapshot.concurrentFiles = 1;
    CopyTaskController *const taskPointer = &task;
    hooks->copyFile = [taskPointer](const QString &source, const QStringList &targets,
                                    VerifyMode mode, double shift,
                                    const FileCopier::PauseQuery &paused,
                                    const FileCopier::TaskLink &link,
                                    const FileCopier::CopyHooks &copyHooks) {
        // Only the movie is cancelled partway; the small photo is copied normally.
        if (!source.endsWith(QStringLiteral(".MOV")))
            return FileCopier::copyFile(source, targets, mode, shift, paused, link, copyHooks);
        FileCopier::TaskLink cancelling = link;
        // After the first chunk is reported, the cancel is queued on the task's thread and the
        // copy thread blocks until the stop is requested, so the copier meets the cancellation
        // before its second chunk.
        cancelling.copiedBytes = [link, taskPointer, asked = false](qint64 delta) mutable {
            link.copiedBytes(delta);
            if (asked)
                return;
            asked = true; // the first chunk is on disk: cancel, and go on once it is seen
            QMetaObject::invokeMethod(taskPointer, [taskPointer] { taskPointer->cancel(); });
            while (!link.cancellation.stop_requested())
                std::this_thread::sleep_for(1ms);
        };
        return FileCopier::copyFile(source, targets, mode, shift, paused, cancelling, copyHooks);
    };
    ASSERT_TRUE(runWhole());

    // A cancelled run is neither done nor failed.
    EXPECT_EQ(task.phase(), TaskPhase::cancelled());
    EXPECT_EQ(task.statusDetail(), QStringLiteral("Cancelled"));
    EXPECT_FALSE(QFileInfo::exists(shoot() + QStringLiteral("/DCIM/IMG_50.MOV")));
    expectOnlyWholeCopies(shoot());
    // A cancelled run writes no history record and lists no failed file.
    EXPECT_TRUE(fakes.history->calls.isEmpty());
    EXPECT_TRUE(task.failedFiles().isEmpty());
    EXPECT_TRUE(fakes.reveal->folders.isEmpty());
}

TEST_F(RunFaultsTest, PauseHoldsACopyBetweenChunksAndResumeFinishesIt)
{
    writeFile(card + QStringLiteral("/DCIM/IMG_50.MOV"), content(50, FileCopier::chunkSize + 4096));
    CopyTaskController *const taskPointer = &task;
    std::atomic<int> pausedWaits = 0;
    std::atomic<bool> pauseAsked = false;
    // Each 200 ms wait of a paused copy goes through this hook; the third one queues a resume on
    // the task's thread.
    hooks->copyHooks.sleep = [&, taskPointer](std::chrono::milliseconds duration) {
        // The 0.2 s waits of a paused copy; the third one resumes it.
        if (duration == 200ms && ++pausedWaits == 3)
            QMetaObject::invokeMethod(taskPointer, [taskPointer] { taskPointer->resume(); });
    };
    hooks->copyFile =
        [&, taskPointer](const QString &source, const QStringList &targets, VerifyMode mode,
                         double shift, const FileCopier::PauseQuery &paused,
                         const FileCopier::TaskLink &link, const FileCopier::CopyHooks &copyHooks) {
            FileCopier::TaskLink pausing = link;
            // After the first reported chunk, a pause is queued on the task's thread and the copy
            // thread waits until the pause flag is set, so the next chunk starts out paused.
            pausing.copiedBytes = [&, link, taskPointer](qint64 delta) {
                link.copiedBytes(delta);
                // exchange returns the old value, so only the first call asks for the pause.
                if (pauseAsked.exchange(true))
                    return;
                QMetaObject::invokeMethod(taskPointer, [taskPointer] { taskPointer->pause(); });
                while (!taskPointer->pauseFlag()->value())
                    std::this_thread::sleep_for(1ms);
            };
            return FileCopier::copyFile(source, targets, mode, shift, paused, pausing, copyHooks);
        };
    ASSERT_TRUE(runWhole());

    EXPECT_GE(pausedWaits, 3);
    EXPECT_FALSE(task.isPaused());
    EXPECT_EQ(task.phase(), TaskPhase::done());
    expectOnlyWholeCopies(shoot());
    // Every byte is counted exactly once across the pause.
    EXPECT_EQ(task.copiedBytes(), FileCopier::chunkSize + 4096);
}

// The copier reads "-slowCopy" from the process's own command line, so the test runs itself
// again with it; the slow waits go through the test's sleep and cost no time.
TEST_F(RunFaultsTest, PauseAndResumeUnderSlowCopy)
{
    // Without -slowCopy the test runs only itself again in a child process with the flag, and
    // passes when the child reports one passed test.
    if (!FileCopier::slowCopyRequested()) {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                                   .arg(QString::fromLatin1(info->test_suite_name()),
                                        QString::fromLatin1(info->name()));
        const auto child = testsupport::runProgram(QCoreApplication::applicationFilePath(),
                                                   {filter, QStringLiteral("-slowCopy")});
        EXPECT_TRUE(child.ok) << child.errorText.toStdString()
                              << child.standardOutput.toStdString();
        EXPECT_TRUE(child.standardOutput.contains("[  PASSED  ] 1 test"))
            << child.standardOutput.toStdString();
        return;
    }
    writeFile(card + QStringLiteral("/DCIM/IMG_50.MOV"), content(50, FileCopier::chunkSize + 4096));
    CopyTaskController *const taskPointer = &task;
    std::atomic<int> slowWaits = 0;
    std::atomic<int> pausedWaits = 0;
    hooks->copyHooks.sleep = [&, taskPointer](std::chrono::milliseconds duration) {
        // A 700 ms wait comes before each chunk under slow copy; the first one asks for a pause
        // and waits for the flag to be set before returning.
        if (duration == 700ms && ++slowWaits == 1) {
            // Paused during the first slow wait: the next chunk waits for Resume.
            QMetaObject::invokeMethod(taskPointer, [taskPointer] { taskPointer->pause(); });
            while (!taskPointer->pauseFlag()->value())
                std::this_thread::sleep_for(1ms);
        }
        // While paused, the copy waits in 200 ms slices; the third slice resumes it.
        if (duration == 200ms && ++pausedWaits == 3)
            QMetaObject::invokeMethod(taskPointer, [taskPointer] { taskPointer->resume(); });
    };
    ASSERT_TRUE(runWhole());

    // Two chunks give exactly two slow waits.
    EXPECT_EQ(slowWaits, 2) << "one slow wait per chunk";
    EXPECT_GE(pausedWaits, 3);
    EXPECT_EQ(task.phase(), TaskPhase::done());
    expectOnlyWholeCopies(shoot());
}

TEST(RunFaults, FiveTasksAtOnceEachFinishWithTheirOwnFilesAndRecord)
{
    // Each task owns its temporary folder, card and destination, so the five runs share no files.
    struct OneTask : LoneTask {
        QTemporaryDir dir;
        QString card = dir.path() + QStringLiteral("/CARD");
        QString dest = dir.path() + QStringLiteral("/Backup");
    };
    std::vector<std::unique_ptr<OneTask>> tasks;
    for (int t = 0; t < 5; ++t) {
        auto one = std::make_unique<OneTask>();
        QDir().mkpath(one->dest);
        for (int i = 0; i < 8; ++i)
            writeFile(one->card + QStringLiteral("/IMG_%1.JPG").arg(i),
                      content(t * 100 + i, 90'000));
        one->scan(one->card);
        tasks.push_back(std::move(one));
    }
    // All five tasks are started before any is waited on, so their runs overlap.
    for (auto &one : tasks) {
        CopySettingsSnapshot snapshot;
        snapshot.concurrentFilesAutomatic = false;
        snapshot.concurrentFiles = 3;
        ASSERT_TRUE(one->prepare(one->dest, QStringLiteral("Shoot"), snapshot));
        one->task.start();
        ASSERT_TRUE(one->task.isRunInFlight());
    }
    for (auto &one : tasks) {
        ASSERT_TRUE(one->waitForRun());
        EXPECT_EQ(one->task.phase(), TaskPhase::done());
        EXPECT_EQ(one->task.completedCount(), 8);
        // Eight files of 90,000 bytes each make 720,000 bytes.
        EXPECT_EQ(one->task.copiedBytes(), 8 * 90'000);
        ASSERT_EQ(one->fakes.history->calls.size(), 1);
        // Each task's single record lists its own eight files.
        EXPECT_EQ(one->fakes.history->calls[0].manifest.size(), 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(readFile(one->dest + QStringLiteral("/Shoot/IMG_%1.JPG").arg(i)) ==
                        readFile(one->card + QStringLiteral("/IMG_%1.JPG").arg(i)));
    }
}

} // namespace
