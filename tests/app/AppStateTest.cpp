// The application state: the task list and its limit, the card road with the erase guard, the
// sweeps, the removal on unmount and the auto-start wait with its queue, on a clock moved by hand.

#include "app/AppState.h"
#include "app/SuiteStatusMenu.h"

#include "app/ManualTimers.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "copy/fakes/FakeTaskServices.h"
#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <map>

namespace sk = settingkeys;
using namespace std::chrono_literals;

namespace {

// Each test gets a temporary folder for fake cards, a clock moved by hand and shared with the
// state, a list the state reads as the mounted cards, and fake task services. The settings are the
// shared singleton and outlive a test, so SetUp resets the keys these tests rely on.
struct AppStateFixture : ::testing::Test {
    QTemporaryDir folder;
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    QList<QUrl> mounted;
    FakeTaskServices fakes;
    AppSettings &settings = AppSettings::shared();

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Baseline for every test: an inserted card makes a task, nothing starts by itself, cards
        // copy one at a time and there is no default destination; a test that needs otherwise sets
        // it after this.
        settings.set(sk::autoCreateTaskOnInsert, true);
        settings.set(sk::autoStartCopy, false);
        settings.set(sk::copyOneCardAtATime, true);
        settings.set(sk::destinationPath, QString());
    }

    // A removed task is deleted from the event loop, which these tests drive by hand.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<AppState> makeState(const QStringList &arguments = {"tarnwick-copy"})
    {
        AppState::Environment environment = quietAppEnvironment(folder.path(), timers);
        // The lambda reads mounted on each call, so a test can change the list after the state is
        // built and the next sweep sees the new cards.
        environment.mountedCards = [this] { return mounted; };
        environment.taskServices = fakes.services();
        // With only the program name, the arguments carry no launch options.
        return std::make_unique<AppState>(settings, std::move(environment), arguments);
    }

    QUrl card(const QString &name)
    {
        // Builds a folder shaped like a camera card, with one four-byte JPEG under DCIM/100CANON,
        // and returns the folder's URL to stand as the volume.
        const QString path = folder.filePath(name);
        QDir().mkpath(path + QStringLiteral("/DCIM/100CANON"));
        QFile file(path + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"));
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
        return QUrl::fromLocalFile(path);
    }

    static void setPhase(CopyTaskController *task, const TaskPhase &phase)
    {
        // The probe sets the phase directly, so a test reaches any phase without running a scan or
        // a copy.
        CopyTaskControllerProbe{*task}.setPhase(phase);
    }

    static bool settle(const std::function<bool()> &done)
    {
        // Returns whether done became true within the probe's wait; callers assert on it, so a run
        // that never settles fails the test.
        return CopyTaskControllerProbe::waitFor(done);
    }
};

TEST_F(AppStateFixture, SixthTaskIsRefusedAndTheSweepOffersTheCardAgain)
{
    auto state = makeState();
    // Fills the list to maxTasks with tasks that have no source; the next makeTask returns null
    // instead of growing the list.
    for (int i = 0; i < AppState::maxTasks; ++i)
        ASSERT_NE(state->makeTask(std::nullopt, false), nullptr);
    EXPECT_EQ(state->makeTask(std::nullopt, false), nullptr);

    mounted = {card(QStringLiteral("EOS_DIGITAL"))};
    // The sweep finds the new card but has no free slot, so the count stays at the limit.
    timers->advance(10s);
    EXPECT_EQ(state->tasks().size(), AppState::maxTasks);

    // Freeing one slot lets the next sweep take the card it could not take before; the new task is
    // appended last.
    state->removeTask(state->tasks().first().get());
    timers->advance(10s);
    ASSERT_EQ(state->tasks().size(), AppState::maxTasks);
    EXPECT_EQ(state->tasks().last()->sourceURL(), mounted.first());
}

TEST_F(AppStateFixture, LaunchSweepTakesMountedCardsInOrderAndLaterSweepsAddNothing)
{
    // Both cards are mounted before the state is built, so the launch sweep takes them in the
    // order they are listed.
    mounted = {card(QStringLiteral("A")), card(QStringLiteral("B"))};
    auto state = makeState();
    ASSERT_EQ(state->tasks().size(), 2);
    EXPECT_EQ(state->tasks().at(0)->sourceURL(), mounted.at(0));
    EXPECT_EQ(state->tasks().at(1)->sourceURL(), mounted.at(1));
    EXPECT_TRUE(state->tasks().at(0)->isCardSource());
    // Later sweeps over the same mounted cards add nothing.
    timers->advance(30s);
    EXPECT_EQ(state->tasks().size(), 2);
}

TEST_F(AppStateFixture, CardRoadFollowsTheSettingAndThePresets)
{
    // With task creation on insert off and no presets, the launch sweep leaves the mounted card
    // alone.
    settings.set(sk::autoCreateTaskOnInsert, false);
    settings.set(sk::presets, {});
    mounted = {card(QStringLiteral("A"))};
    auto state = makeState();
    EXPECT_TRUE(state->tasks().isEmpty());

    // Turning the setting back on takes effect at the next sweep without rebuilding the state, and
    // the task it makes asks once for the window to be activated.
    settings.set(sk::autoCreateTaskOnInsert, true);
    int activations = 0;
    QObject::connect(state.get(), &AppState::activationRequested, [&] { ++activations; });
    timers->advance(10s);
    EXPECT_EQ(state->tasks().size(), 1);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(state->showSetupWizard()) << "no preset saved yet";
}

TEST_F(AppStateFixture, RecentlyErasedCardIsIgnoredFor120Seconds)
{
    const QUrl volume = card(QStringLiteral("ERASED"));
    auto state = makeState();
    // An erase recorded 30 seconds ago is inside the 120-second guard, so this insert is ignored.
    CopyTaskController::recentlyFormatted().insert(volume.toLocalFile(),
                                                   timers->now().addSecs(-30));
    state->handleCardInserted(volume, false);
    EXPECT_TRUE(state->tasks().isEmpty());

    // Moving the recorded erase back to 130 seconds ago puts it outside the guard, and the same
    // insert now makes a task.
    CopyTaskController::recentlyFormatted().insert(volume.toLocalFile(),
                                                   timers->now().addSecs(-130));
    state->handleCardInserted(volume, false);
    EXPECT_EQ(state->tasks().size(), 1);
    EXPECT_TRUE(CopyTaskController::recentlyFormatted().contains(volume.toLocalFile()))
        << "the guard only reads the entry";
}

TEST_F(AppStateFixture, ReinsertionReplacesOnlyAFinishedTaskAndOnlyOnAMount)
{
    const QUrl volume = card(QStringLiteral("A"));
    auto state = makeState();
    // false marks a real mount; the loop below passes true to contrast it with a sweep.
    state->handleCardInserted(volume, false);
    ASSERT_EQ(state->tasks().size(), 1);
    CopyTaskController *first = state->tasks().first().get();

    // A ready task is unfinished, so a mount of the same volume keeps it in place.
    setPhase(first, TaskPhase::ready());
    state->handleCardInserted(volume, false);
    EXPECT_EQ(state->tasks().first().get(), first) << "an unfinished task stays";

    // Both done and failed count as finished; each round starts from the task the round before
    // made.
    for (const TaskPhase &finished :
         {TaskPhase::done(), TaskPhase::failed(QStringLiteral("No matching files on this card"))}) {
        CopyTaskController *old = state->tasks().first().get();
        setPhase(old, finished);
        // true stands for a sweep, which leaves even a finished task in place.
        state->handleCardInserted(volume, true);
        EXPECT_EQ(state->tasks().first().get(), old) << "a sweep leaves a finished task";
        // A real mount replaces the finished task, so the count stays at one but the task is new.
        state->handleCardInserted(volume, false);
        ASSERT_EQ(state->tasks().size(), 1);
        EXPECT_NE(state->tasks().first().get(), old) << finished.label().toStdString();
    }
}

TEST_F(AppStateFixture, CopyFilesTransferFromTheCardRootDoesNotBlockTheCardTask)
{
    const QUrl volume = card(QStringLiteral("A"));
    auto state = makeState();
    // Whoever hears of the new task already sees it as a Copy Files transfer.
    std::optional<bool> announcedAsTransfer;
    // Records isFileTransfer at the first change notice that has a task, proving the flag is set
    // before the list change is announced.
    QObject::connect(state.get(), &AppState::tasksChanged, state.get(), [&] {
        if (!announcedAsTransfer && !state->tasks().isEmpty())
            announcedAsTransfer = state->tasks().first()->isFileTransfer;
    });
    // A Copy Files transfer started from the card's own root with no extension filter.
    state->startCopyFilesTask(volume, QUrl::fromLocalFile(folder.filePath("out")), std::nullopt);
    EXPECT_EQ(announcedAsTransfer, std::optional<bool>(true));
    // Inserting the same card still makes its own card task beside the transfer.
    state->handleCardInserted(volume, false);
    ASSERT_EQ(state->tasks().size(), 2);
    EXPECT_TRUE(state->tasks().at(0)->isFileTransfer);
    EXPECT_FALSE(state->tasks().at(1)->isFileTransfer);
}

TEST_F(AppStateFixture, UnmountRemovesOnlyIdleAndReadyTasksOfThatVolume)
{
    const QUrl volume = card(QStringLiteral("A"));
    const QUrl other = card(QStringLiteral("B"));
    auto state = makeState();
    // Four tasks on one volume, one per phase; std::map orders them by name, so they are made as
    // copying, done, idle, ready.
    const std::map<QString, TaskPhase> phases = {
        {QStringLiteral("idle"), TaskPhase::idle()},
        {QStringLiteral("ready"), TaskPhase::ready()},
        {QStringLiteral("copying"), TaskPhase::copying()},
        {QStringLiteral("done"), TaskPhase::done()},
    };
    // QPointer goes null once a task is deleted; removal defers the delete, so the removed ready
    // task can still be read below.
    QHash<QString, QPointer<CopyTaskController>> made;
    for (const auto &[name, phase] : phases) {
        CopyTaskController *task = state->makeTask(volume, true);
        ASSERT_NE(task, nullptr);
        setPhase(task, phase);
        made.insert(name, task);
    }
    CopyTaskController *elsewhere = state->makeTask(other, true);
    setPhase(elsewhere, TaskPhase::ready());

    // The removed URL carries a trailing slash that the card URL lacks, and it must still match
    // the volume; the task on the other volume is left alone.
    state->handleVolumeRemoved(QUrl::fromLocalFile(volume.toLocalFile() + QStringLiteral("/")));
    QList<CopyTaskController *> left;
    for (const auto &task : state->tasks())
        left.append(task.get());
    // The copying and done tasks stay in the order they were made, followed by the other volume's
    // task.
    EXPECT_EQ(left,
              (QList<CopyTaskController *>{made.value("copying"), made.value("done"), elsewhere}));
    EXPECT_EQ(made.value("ready")->phase(), TaskPhase::ready())
        << "idle or ready: cancel is a no-op";
}

TEST_F(AppStateFixture, ActiveTaskCountAndDefaultDestination)
{
    auto state = makeState();
    // Reconnecting and scanning count as active, while ready, done and idle do not, giving two.
    const QList<TaskPhase> phases = {TaskPhase::reconnecting(2), TaskPhase::scanning(),
                                     TaskPhase::ready(), TaskPhase::done(), TaskPhase::idle()};
    for (const TaskPhase &phase : phases)
        setPhase(state->makeTask(std::nullopt, false), phase);
    EXPECT_EQ(state->activeTaskCount(), 2);

    // With the destination path empty, no task gets a destination base.
    state->applyDefaultDestination();
    for (const auto &task : state->tasks())
        EXPECT_FALSE(task->destinationBase());

    // Once a path is set, only tasks that are neither active nor done get it: here the ready one
    // and the idle one.
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    state->applyDefaultDestination();
    const QUrl expected = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Photos")));
    EXPECT_FALSE(state->tasks().at(0)->destinationBase()) << "active";
    EXPECT_FALSE(state->tasks().at(1)->destinationBase()) << "active";
    EXPECT_EQ(state->tasks().at(2)->destinationBase(), expected) << "ready";
    EXPECT_FALSE(state->tasks().at(3)->destinationBase()) << "done";
    EXPECT_EQ(state->tasks().at(4)->destinationBase(), expected) << "idle";
}

// A task that the scan wait finds ready, with a name, so only the queue decides.
struct QueueFixture : AppStateFixture {
    // Names the task and sets it ready, so neither the scan wait nor the name wait holds it and
    // only the one-at-a-time queue can.
    CopyTaskController *readyTask(AppState &state)
    {
        CopyTaskController *task = state.makeTask(std::nullopt, true);
        task->setFolderName(QStringLiteral("Shoot"));
        setPhase(task, TaskPhase::ready());
        return task;
    }
};

TEST_F(QueueFixture, SecondCardQueuesBehindACopyingOneAndStartsWhenItIsDone)
{
    auto state = makeState();
    CopyTaskController *copying = state->makeTask(std::nullopt, true);
    setPhase(copying, TaskPhase::copying());
    CopyTaskController *second = readyTask(*state);

    // startWhenReady marks the task as auto-starting at once; its checks then run as the clock
    // moves.
    state->startWhenReady(second);
    EXPECT_TRUE(second->autoStarting());
    // Half a second on, the check sees another task copying and shows the queued text, which stays
    // while that task copies.
    timers->advance(500ms);
    EXPECT_EQ(second->statusDetail(), AppState::queuedText());
    timers->advance(5s);
    EXPECT_EQ(second->statusDetail(), AppState::queuedText());

    // start() refuses without a source and says so: proof that the wait called it.
    setPhase(copying, TaskPhase::done());
    // With the blocker done, the next check calls start(); with no source, it refuses and writes
    // its own status in place of the queued text.
    timers->advance(1s);
    EXPECT_NE(second->statusDetail(), AppState::queuedText());
    EXPECT_FALSE(second->statusDetail().isEmpty());
}

TEST_F(QueueFixture, QueueRulesPerKindOfTask)
{
    // Each case sets the one-at-a-time rule for its kind of task and says whether the task should
    // queue behind a finishing one.
    struct Case {
        const char *name;
        bool fileTransfer;
        std::function<void(AppSettings &)> configure;
        bool queued;
    };
    const QList<Case> cases = {
        {"card, one at a time off", false,
         [](AppSettings &s) { s.set(sk::copyOneCardAtATime, false); }, false},
        {"card, one at a time on", false,
         [](AppSettings &s) { s.set(sk::copyOneCardAtATime, true); }, true},
        {"copy files, key absent", true,
         [](AppSettings &s) { s.defaults().remove(QStringLiteral("copyFilesOneAtATime")); }, true},
        {"copy files, key off", true,
         [](AppSettings &s) { s.defaults().setBool(QStringLiteral("copyFilesOneAtATime"), false); },
         false},
        {"copy files, key not a Boolean", true,
         [](AppSettings &s) {
             // A string value is not read as false, so the Copy Files rule queues just as it does
             // when the key is absent.
             s.defaults().setString(QStringLiteral("copyFilesOneAtATime"), QStringLiteral("no"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        // The rule is set after the state is built, so the wait reads it when it checks, not when
        // the state is made.
        c.configure(settings);
        // A finishing task counts as busy and blocks the queue.
        setPhase(state->makeTask(std::nullopt, true), TaskPhase::finishing());
        CopyTaskController *task = readyTask(*state);
        // Set after creation to choose which setting governs this task's queue.
        task->isFileTransfer = c.fileTransfer;
        state->startWhenReady(task);
        timers->advance(500ms);
        EXPECT_EQ(task->statusDetail() == AppState::queuedText(), c.queued);
    }
}

TEST_F(QueueFixture, TurningTheSettingOffReleasesAQueuedCard)
{
    auto state = makeState();
    // A reconnecting task also holds the queue.
    setPhase(state->makeTask(std::nullopt, true), TaskPhase::reconnecting(1));
    CopyTaskController *task = readyTask(*state);
    state->startWhenReady(task);
    timers->advance(500ms);
    ASSERT_EQ(task->statusDetail(), AppState::queuedText());
    // Turning the rule off releases the queued card at the next check, without another call to
    // startWhenReady.
    settings.set(sk::copyOneCardAtATime, false);
    timers->advance(1s);
    EXPECT_NE(task->statusDetail(), AppState::queuedText());
}

TEST_F(QueueFixture, ClearedAutoStartOrRemovalStopsTheWaitAndKeepsTheLine)
{
    auto state = makeState();
    setPhase(state->makeTask(std::nullopt, true), TaskPhase::copying());
    CopyTaskController *cancelled = readyTask(*state);
    CopyTaskController *removed = readyTask(*state);
    state->startWhenReady(cancelled);
    state->startWhenReady(removed);
    timers->advance(500ms);

    // Clearing auto-start ends this task's wait but leaves its status text as it was.
    cancelled->setAutoStarting(false);
    QPointer<CopyTaskController> gone(removed);
    // Removing a queued task drops it from the wait as well; the blocker finishes only after both
    // have left the wait.
    state->removeTask(removed);
    // After the removal, the first task is the copying blocker.
    setPhase(state->tasks().first().get(), TaskPhase::done());
    timers->advance(5s);
    EXPECT_EQ(cancelled->statusDetail(), AppState::queuedText())
        << "stopping leaves the line; a start would have replaced it";
    EXPECT_EQ(cancelled->phase().kind(), TaskPhase::Kind::ready) << "never started";
    // Flushes the removed task's deferred delete so QPointer can report whether it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "the wait let the removed task go";
}

TEST_F(QueueFixture, ScanWaitGivesUpOnFailureAndAfterSixtySeconds)
{
    auto state = makeState();
    CopyTaskController *failing = state->makeTask(std::nullopt, true);
    CopyTaskController *stuck = state->makeTask(std::nullopt, true);
    // Both tasks start in scanning, so the scan wait holds them.
    setPhase(failing, TaskPhase::scanning());
    setPhase(stuck, TaskPhase::scanning());
    state->startWhenReady(failing);
    state->startWhenReady(stuck);
    timers->advance(1s);
    // A failure during the scan wait ends that task's wait; the 61 seconds in all also outlast the
    // 60-second limit for the one still scanning.
    setPhase(failing, TaskPhase::failed(QStringLiteral("No matching files on this card")));
    timers->advance(60s);

    // Becoming ready and named after its wait gave up does not start the task; the status text
    // stays empty.
    stuck->setFolderName(QStringLiteral("Shoot"));
    setPhase(stuck, TaskPhase::ready());
    setPhase(failing, TaskPhase::ready());
    timers->advance(10s);
    EXPECT_TRUE(stuck->statusDetail().isEmpty()) << "given up after 60 s, never started";
    EXPECT_TRUE(stuck->autoStarting());
    EXPECT_TRUE(failing->statusDetail().isEmpty());
}

TEST_F(QueueFixture, NameWaitHoldsUntilANameThenGoesOnAfterThreeHundredSeconds)
{
    auto state = makeState();
    CopyTaskController *named = readyTask(*state);
    // Clearing the names leaves both tasks ready but unnamed, so the name wait holds them.
    named->setFolderName(QString());
    CopyTaskController *unnamed = readyTask(*state);
    unnamed->setFolderName(QString());
    state->startWhenReady(named);
    state->startWhenReady(unnamed);
    // 100 seconds is well inside the 300-second name wait.
    timers->advance(100s);
    EXPECT_TRUE(named->statusDetail().isEmpty());

    // Naming one task lets the next check start it; start fails for want of a source and writes a
    // status.
    named->setFolderName(QStringLiteral("Shoot"));
    timers->advance(500ms);
    EXPECT_FALSE(named->statusDetail().isEmpty()) << "started once named";
    EXPECT_TRUE(unnamed->statusDetail().isEmpty());
    // 100 + 0.5 + 201 seconds passes 300, so the still unnamed task is handed to start anyway.
    timers->advance(201s);
    EXPECT_FALSE(unnamed->statusDetail().isEmpty()) << "handed to start after 300 s";
}

// A whole card task on real files: the mount makes it, the wait starts it, the copy lands.
TEST_F(AppStateFixture, InsertedCardIsCopiedWhenAutoStartIsOn)
{
    // Auto-start is on and a real destination folder exists, so the inserted card goes all the way
    // through scan and copy.
    settings.set(sk::autoStartCopy, true);
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Photos"))));
    settings.set(sk::destinationPath, folder.filePath(QStringLiteral("Photos")));
    const QUrl volume = card(QStringLiteral("EOS_DIGITAL"));
    auto state = makeState();
    state->handleCardInserted(volume, false);
    ASSERT_EQ(state->tasks().size(), 1);
    CopyTaskController *task = state->tasks().first().get();
    CopyTaskControllerProbe{*task}.waitForScans();
    ASSERT_TRUE(settle([&] { return task->phase().kind() != TaskPhase::Kind::scanning; }));
    // Each poll moves the clock half a second so the auto-start wait keeps checking, until the
    // copy ends done or failed.
    ASSERT_TRUE(settle([&] {
        timers->advance(500ms);
        return task->phase().kind() == TaskPhase::Kind::done ||
               task->phase().kind() == TaskPhase::Kind::failed;
    }));
    EXPECT_EQ(task->phase(), TaskPhase::done()) << task->phase().label().toStdString();
    ASSERT_TRUE(task->folderURL());
    // The card's file lands directly inside the task's shoot folder.
    EXPECT_TRUE(QFile::exists(task->folderURL()->toLocalFile() + QStringLiteral("/IMG_0001.JPG")));
}

} // namespace

namespace {

TEST_F(AppStateFixture, LaunchArgumentsRunAfterTheirDelays)
{
    const QUrl volume = card(QStringLiteral("EOS_DIGITAL"));
    const QString destination = folder.filePath(QStringLiteral("out"));
    struct Case {
        const char *name;
        bool isCardRoot;
    };
    for (const Case &c : {Case{"card root", true}, Case{"plain folder", false}}) {
        SCOPED_TRACE(c.name);
        // Builds a bare environment instead of quietAppEnvironment, so isCardRoot alone decides
        // whether the source counts as a card.
        AppState::Environment environment;
        environment.timers = timers;
        environment.mountedCards = [] { return QList<QUrl>(); };
        environment.isCardRoot = [&](const QUrl &url) { return c.isCardRoot && url == volume; };
        environment.taskServices = fakes.services();
        // -showWizard and -testCopy, with a source and a destination, each schedule a launch
        // action on the state's clock.
        AppState state(
            settings, std::move(environment),
            {"tarnwick-copy", "-showWizard", "-testCopy", volume.toLocalFile(), destination});
        // The wizard request comes at exactly 600 ms: not at 599, yes at 600.
        timers->advance(599ms);
        EXPECT_FALSE(state.showSetupWizard());
        timers->advance(1ms);
        EXPECT_TRUE(state.showSetupWizard());
        EXPECT_TRUE(state.tasks().isEmpty());
        // The test copy follows 200 ms after the wizard, 800 ms after construction.
        timers->advance(200ms);
        ASSERT_EQ(state.tasks().size(), 1);
        const auto &task = state.tasks().first();
        // The task is a card task only when isCardRoot says the source is a card root.
        EXPECT_EQ(task->isCardSource(), c.isCardRoot);
        EXPECT_EQ(task->destinationBase(), QUrl::fromLocalFile(destination));
        EXPECT_EQ(task->sourceURL(), volume);
        EXPECT_TRUE(task->autoStarting()) << "whatever autoStartCopy says";
    }
}

TEST_F(AppStateFixture, CopyFilesTransferTakesItsOwnSettings)
{
    struct Case {
        const char *name;
        QVariant concurrent;
        QVariant verify;
        int expectedFiles;
        QString expectedVerify;
    };
    // Concurrency and verify mode come from the Copy Files keys. Absent keys give 4 files and
    // xxhash, 0 becomes 1 and 40 becomes 16, and a number stored as text or a display name instead
    // of a mode falls back to 4 and xxhash.
    const QList<Case> cases = {
        {"absent", QVariant(), QVariant(), 4, "xxhash"},
        {"zero and checksum", QVariant(qint64(0)), QVariant(QStringLiteral("checksum")), 1,
         "checksum"},
        {"forty and size", QVariant(qint64(40)), QVariant(QStringLiteral("size")), 16, "size"},
        {"text and a display name", QVariant(QStringLiteral("8")),
         QVariant(QStringLiteral("SHA-256")), 4, "xxhash"},
    };
    const QString source = folder.filePath(QStringLiteral("Job 12"));
    QDir().mkpath(source + QStringLiteral("/sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DefaultsStore &defaults = settings.defaults();
        // Writes a valid value and removes the key for an invalid QVariant, so each case sees only
        // its own values.
        const auto store = [&](const QString &key, const QVariant &value) {
            if (value.isValid())
                defaults.setValue(key, value);
            else
                defaults.remove(key);
        };
        store(QStringLiteral("copyFilesConcurrent"), c.concurrent);
        store(QStringLiteral("copyFilesVerify"), c.verify);
        auto state = makeState();
        // The source URL ends in a slash, yet the folder name checked below is the source folder's
        // own name.
        state->startCopyFilesTask(QUrl::fromLocalFile(source + QStringLiteral("/")),
                                  QUrl::fromLocalFile(folder.filePath(QStringLiteral("out"))),
                                  QStringList{"JPG", "cr3"});
        ASSERT_EQ(state->tasks().size(), 1);
        const auto &task = state->tasks().first();
        ASSERT_TRUE(task->snapshotOverride);
        EXPECT_EQ(task->snapshotOverride->concurrentFiles, c.expectedFiles);
        EXPECT_EQ(task->snapshotOverride->verifyMode, c.expectedVerify);
        EXPECT_FALSE(task->snapshotOverride->deleteOriginals);
        EXPECT_EQ(task->snapshotOverride->videoExtensions, defaultVideoExtensions());
        EXPECT_TRUE(task->isFileTransfer);
        EXPECT_EQ(task->preserveStructureOverride, true);
        // The allowed extensions are lower-cased, so JPG becomes jpg and cr3 stays cr3.
        EXPECT_EQ(task->allowedExtensionsOverride, (QSet<QString>{"jpg", "cr3"}));
        EXPECT_EQ(task->folderName(), QStringLiteral("Job 12"));
        EXPECT_TRUE(task->manualFolderName);
        EXPECT_FALSE(task->isCardSource());
        EXPECT_TRUE(task->autoStarting());
    }
}

} // namespace

namespace {

// The state owns the backup scheduler: it ticks by the state's clock, hears the watcher's mounts
// and tells the tray menu when a backup runs.
TEST_F(AppStateFixture, TheBackupSchedulerTicksByTheStateClockAndHearsMounts)
{
    const QString source = folder.filePath(QStringLiteral("Photos"));
    const QString drive = folder.filePath(QStringLiteral("media/Backup"));
    QDir().mkpath(source);
    QDir().mkpath(drive);
    QFile file(source + QStringLiteral("/IMG.JPG"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("jpeg");
    file.close();
    // Two jobs share a source and a drive: onMount runs when its drive mounts, and daily is a copy
    // that needs a fresh id to count as a separate job run on the schedule.
    BackupJob onMount;
    onMount.sourcePath = source;
    onMount.destinationPaths = {drive};
    onMount.enabled = true;
    onMount.runOnMount = true;
    onMount.manualOnly = true;
    BackupJob daily = onMount;
    daily.id = QUuid::createUuid();
    daily.runOnMount = false;
    daily.manualOnly = false;
    settings.set(sk::backupJobs, {onMount, daily});
    auto state = makeState();
    BackupScheduler &scheduler = state->backupScheduler();

    // Emitting the watcher's signal by hand stands for the drive being mounted, and only the
    // run-on-mount job starts.
    Q_EMIT state->volumeWatcher().volumeMounted(QUrl::fromLocalFile(drive));
    EXPECT_TRUE(scheduler.isRunning(onMount.id));
    EXPECT_FALSE(scheduler.isRunning(daily.id));
    // A menu built from the settings alone reports the running backup.
    EXPECT_EQ(SuiteStatusMenu(settings).backupStatusLine(timers->now()),
              QStringLiteral("Backup running now"));

    // The scheduled job gets a controller only once 30 seconds pass on the state's clock: none at
    // 29, one at 30.
    timers->advance(29s);
    EXPECT_FALSE(scheduler.controllers().contains(daily.id));
    timers->advance(1s);
    EXPECT_TRUE(scheduler.controllers().contains(daily.id));
    // Waits for both runs to end before the jobs are cleared.
    ASSERT_TRUE(settle([&] { return !scheduler.isRunning(onMount.id) && !scheduler.isRunning(daily.id); }));
    // Clears the shared settings so later tests start with no backup jobs.
    settings.set(sk::backupJobs, {});
}

} // namespace
