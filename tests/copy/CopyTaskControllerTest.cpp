// The task object itself: its first state, cancel, the phase hook, progress, the shoot folder's
// address and the scan it starts, with real folders.

#include "copy/CopyTaskController.h"

#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes bytes to a path, making parent folders first; the ASSERT only returns from this helper
// when opening fails, so the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Relative paths of the scanned files in the task's order, for comparing whole lists.
QStringList relativePaths(const QList<SourceFile> &files)
{
    QStringList paths;
    for (const SourceFile &file : files)
        paths.append(file.relativePath);
    return paths;
}

// A task wired to fake services, with a probe that sets its internal state; the probe is declared
// after the task, so it is built on a task that already exists.
struct TaskFixture {
    FakeTaskServices fakes;
    CopyTaskController task;
    CopyTaskControllerProbe probe{task};

    TaskFixture()
    {
        task.services = fakes.services();
        task.manualFolderName = true; // naming has its own tests
        // Only jpg counts as a matching file, so notes.txt in the scan tests is ignored.
        task.allowedExtensionsOverride = QSet<QString>{QStringLiteral("jpg")};
    }

    // Scans `folder` and waits for the result.
    void scan(const QString &folder, bool isCard = false)
    {
        task.setSource(QUrl::fromLocalFile(folder), isCard);
        // Waits until the phase is no longer active, that is, until the scan has ended in ready,
        // failed or done.
        ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return !task.phase().isActive(); }));
    }
};

TEST(CopyTaskController, NewTaskIsIdleAndEmpty)
{
    CopyTaskController task;
    EXPECT_EQ(task.phase(), TaskPhase::idle());
    EXPECT_TRUE(task.folderName().isEmpty());
    EXPECT_FALSE(task.sourceURL());
    EXPECT_EQ(task.progress(), 0);
    EXPECT_FALSE(task.pauseFlag()->value());
    // Each new task gets its own non-null id.
    EXPECT_FALSE(task.id().isNull());
    EXPECT_NE(CopyTaskController().id(), task.id());
}

TEST(CopyTaskController, ProgressNeverDividesByZeroNorPassesOne)
{
    // Worked cases: a zero total gives 0 whether or not bytes were copied, 50 of 100 gives 0.5,
    // and 150 of 100 is capped at 1.0.
    const struct {
        qint64 copied, total;
        double expected;
    } cases[] = {{0, 0, 0}, {10, 0, 0}, {50, 100, 0.5}, {150, 100, 1.0}};
    for (const auto &c : cases) {
        TaskFixture f;
        f.probe.setBytes(c.copied, c.total);
        EXPECT_DOUBLE_EQ(f.task.progress(), c.expected) << c.copied << "/" << c.total;
    }
}

TEST(CopyTaskController, FolderURLNeedsADestinationAndAUsableName)
{
    CopyTaskController task;
    task.setFolderName(QStringLiteral("2024-05-01 Wedding"));
    // A name alone gives no URL without a destination base.
    EXPECT_FALSE(task.folderURL());

    task.setDestinationBase(QUrl::fromLocalFile(QStringLiteral("/media/Backup")));
    EXPECT_EQ(task.folderURL(),
              QUrl::fromLocalFile(QStringLiteral("/media/Backup/2024-05-01 Wedding")));

    // A name of spaces, dots, a quote and a newline leaves nothing usable, so again no URL.
    task.setFolderName(QStringLiteral(" ...\"\n "));
    EXPECT_FALSE(task.folderURL());
}

TEST(CopyTaskController, CancelOnAnInactiveTaskOnlyClearsThePromptAndThePause)
{
    TaskFixture f;
    f.probe.setPhase(TaskPhase::ready());
    f.probe.setCollisionPrompt(CopyTaskController::CollisionPrompt{"Shoot", "Shoot 2"}, true);
    f.task.pause();
    // The log is cleared so that only calls made by cancel would show.
    f.fakes.power->log.clear();

    f.task.cancel();
    // A ready task stays ready; cancel only drops the prompt, its resolution and the pause, and
    // makes no power-manager call.
    EXPECT_EQ(f.task.phase(), TaskPhase::ready());
    EXPECT_TRUE(f.task.statusDetail().isEmpty());
    EXPECT_FALSE(f.task.collisionPrompt());
    EXPECT_FALSE(f.task.collisionResolved());
    EXPECT_FALSE(f.task.isPaused());
    EXPECT_FALSE(f.task.pauseFlag()->value());
    EXPECT_TRUE(f.fakes.power->log.isEmpty());
}

TEST(CopyTaskController, CancelEndsEveryActivePhase)
{
    // One case per active phase, each in a fresh fixture.
    const TaskPhase active[] = {TaskPhase::scanning(), TaskPhase::copying(), TaskPhase::finishing(),
                                TaskPhase::reconnecting(3)};
    for (const TaskPhase &phase : active) {
        SCOPED_TRACE(phase.label().toStdString());
        TaskFixture f;
        f.probe.setPhase(phase);
        // Entering an active phase registered the task with the power manager.
        ASSERT_TRUE(f.fakes.power->active.contains(&f.task));
        f.task.startSpeedTimer();
        f.task.pause();
        // Marks a copy run as in flight, so cancel must ask it to stop.
        f.probe.setRunInFlight(true);

        f.task.cancel();
        EXPECT_EQ(f.task.phase(), TaskPhase::cancelled());
        EXPECT_EQ(f.task.statusDetail(), QStringLiteral("Cancelled"));
        EXPECT_FALSE(f.fakes.power->active.contains(&f.task));
        // A paused copy job wakes and then sees the cancellation.
        EXPECT_FALSE(f.task.isPaused());
        EXPECT_FALSE(f.task.pauseFlag()->value());
        EXPECT_TRUE(f.probe.runStopRequested());
        EXPECT_FALSE(f.probe.hasSpeedTimer());
    }
}

TEST(CopyTaskController, PhaseHookCallsThePowerManagerOnlyWhenActivityChanges)
{
    TaskFixture f;
    f.probe.setPhase(TaskPhase::scanning());
    // Entering an active phase from idle logs add, then update.
    EXPECT_EQ(f.fakes.power->log, (QStringList{"add", "update"}));

    f.fakes.power->log.clear();
    f.probe.setPhase(TaskPhase::ready());
    // Leaving for an inactive phase logs remove, then update, and leaves no task active.
    EXPECT_EQ(f.fakes.power->log, (QStringList{"remove", "update"}));
    EXPECT_TRUE(f.fakes.power->active.isEmpty());

    // The log is cleared after reaching copying, so moves among copying, reconnecting and
    // finishing, all active, must log nothing.
    f.probe.setPhase(TaskPhase::copying());
    f.fakes.power->log.clear();
    f.probe.setPhase(TaskPhase::reconnecting(1));
    f.probe.setPhase(TaskPhase::copying());
    f.probe.setPhase(TaskPhase::finishing());
    EXPECT_TRUE(f.fakes.power->log.isEmpty());

    f.probe.setPhase(TaskPhase::cancelled());
    f.fakes.power->log.clear();
    // Setting the same inactive phase a second time logs nothing.
    f.probe.setPhase(TaskPhase::cancelled());
    EXPECT_TRUE(f.fakes.power->log.isEmpty());
}

TEST(CopyTaskController, ScanEndsReadyFailedOrDoneByWhatItFound)
{
    // A background job with nothing to copy ends done with a status instead of failing; card and
    // folder sources fail, each with its own text.
    const struct {
        bool withFiles, backgroundJob, fileTransfer;
        TaskPhase phase;
        QString status;
    } cases[] = {
        {true, false, false, TaskPhase::ready(), {}},
        {false, false, false, TaskPhase::failed("No matching files on this card"), {}},
        {false, false, true, TaskPhase::failed("No matching files in this folder"), {}},
        {false, true, false, TaskPhase::done(), "Backup completed — nothing new to copy"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase.label().toStdString());
        QTemporaryDir source;
        // A non-jpg file is present in every case and must never be listed.
        writeFile(source.filePath("notes.txt"), "not a picture");
        if (c.withFiles) {
            writeFile(source.filePath("DCIM/100/B.jpg"), QByteArray(30, 'b'));
            writeFile(source.filePath("DCIM/100/A.jpg"), QByteArray(12, 'a'));
        }
        TaskFixture f;
        f.task.isBackgroundJob = c.backgroundJob;
        f.task.isFileTransfer = c.fileTransfer;
        f.scan(source.path());

        EXPECT_EQ(f.task.phase(), c.phase);
        EXPECT_EQ(f.task.statusDetail(), c.status);
        // 30 + 12 = 42 bytes for the two jpg files.
        EXPECT_EQ(f.task.totalBytes(), c.withFiles ? 42 : 0);
        // Files are listed sorted, A before B, though B was written first.
        EXPECT_EQ(relativePaths(f.task.files()),
                  c.withFiles ? QStringList({"DCIM/100/A.jpg", "DCIM/100/B.jpg"}) : QStringList());
        // Only the background case sets a finish time.
        EXPECT_EQ(f.task.finishedAt().has_value(), c.backgroundJob);
        // A folder scanned without the card flag records no volume identity.
        EXPECT_FALSE(f.task.volumeIdentity());
        EXPECT_TRUE(f.fakes.power->active.isEmpty());
    }
}

TEST(CopyTaskController, SetSourceClearsTheEventChoiceBeforeScanning)
{
    TaskFixture f;
    QTemporaryDir source;
    const ShootEvent event{
        "Wedding", std::nullopt, QDateTime::currentDateTime(), QDateTime::currentDateTime(), "Work",
        false,     std::nullopt};
    f.probe.setEventChoices({event}, event);

    f.task.setSource(QUrl::fromLocalFile(source.path()), false);
    EXPECT_EQ(f.task.phase(), TaskPhase::scanning());
    EXPECT_FALSE(f.task.eventChoices());
    EXPECT_FALSE(f.task.chosenEvent());
    EXPECT_EQ(f.task.sourceURL(), QUrl::fromLocalFile(source.path()));
    ASSERT_TRUE(
        CopyTaskControllerProbe::waitFor([&] { return f.task.phase() != TaskPhase::scanning(); }));
}

TEST(CopyTaskController, ResultsOfAReplacedOrCancelledScanAreDropped)
{
    QTemporaryDir first, second;
    writeFile(first.filePath("first.jpg"), "1");
    writeFile(second.filePath("second.jpg"), "22");

    TaskFixture replaced;
    int readyCount = 0;
    // readyCount gains one each time the phase changes to ready.
    QObject::connect(&replaced.task, &CopyTaskController::phaseChanged,
                     [&] { readyCount += replaced.task.phase() == TaskPhase::ready(); });
    replaced.task.setSource(QUrl::fromLocalFile(first.path()), false);
    // The second source replaces the first before its scan can finish.
    replaced.task.setSource(QUrl::fromLocalFile(second.path()), false);
    replaced.probe.waitForScans();
    ASSERT_TRUE(CopyTaskControllerProbe::waitFor([&] { return readyCount > 0; }));
    // Lets any late signals from the dropped scan arrive before counting.
    QCoreApplication::processEvents();
    // Exactly one ready, and the files listed are the second folder's.
    EXPECT_EQ(readyCount, 1);
    EXPECT_EQ(relativePaths(replaced.task.files()), QStringList{"second.jpg"});

    TaskFixture cancelled;
    cancelled.task.setSource(QUrl::fromLocalFile(first.path()), false);
    // Cancelling during the scan keeps its results out: the task stays cancelled with no files.
    cancelled.task.cancel();
    cancelled.probe.waitForScans();
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelled.task.phase(), TaskPhase::cancelled());
    EXPECT_TRUE(cancelled.task.files().isEmpty());
}

// No assertion: the test passes if deleting the task mid-scan and then processing events does not
// crash.
TEST(CopyTaskController, ATaskClosedDuringItsScanDropsTheResult)
{
    QTemporaryDir source;
    for (int i = 0; i < 200; ++i)
        writeFile(source.filePath(QStringLiteral("DCIM/%1.jpg").arg(i)), "x");
    auto *task = new CopyTaskController;
    task->setSource(QUrl::fromLocalFile(source.path()), false);
    delete task;
    QCoreApplication::processEvents();
}

TEST(CopyTaskController, ACardScanRecordsTheVolumeIdentity)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    testsupport::MountHelper::Options options;
    options.fill = [](const QString &root) { writeFile(root + "/DCIM/IMG_0001.jpg", "x"); };
    // Mounts a small ext4 image holding one jpg, to be scanned as a card.
    auto card = testsupport::MountHelper::ext4(8, options);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    // blkid reads the file system UUID on its own, to compare with what the scan recorded.
    const auto blkid =
        testsupport::runProgram("blkid", {"-s", "UUID", "-o", "value", card.source()});

    TaskFixture f;
    f.scan(card.mountPoint(), true);
    ASSERT_EQ(f.task.phase(), TaskPhase::ready());
    ASSERT_TRUE(f.task.volumeIdentity());
    // The identity names the mounted device and carries its non-empty UUID.
    EXPECT_EQ(f.task.volumeIdentity()->device, card.source());
    EXPECT_FALSE(f.task.volumeIdentity()->fileSystemUUID.isEmpty());
    EXPECT_EQ(f.task.volumeIdentity()->fileSystemUUID,
              QString::fromUtf8(blkid.standardOutput).trimmed());

    // The same folder scanned as a plain folder records none.
    f.scan(card.mountPoint(), false);
    EXPECT_FALSE(f.task.volumeIdentity());
}

} // namespace
