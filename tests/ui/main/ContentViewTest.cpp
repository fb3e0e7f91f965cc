// The main window's root view with a real application state: what the header, the sidebar and the
// Copy Card tool show for no task, one, five and tasks in each phase; the tools; the sheets; the
// settings link; the tarnwick:// hand-off; and the file-manager menu prompt.
#include "ui/main/ContentView.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/EventWait.h"
#include "support/TestEnvironment.h"
#include "ui/Screenshot.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/kit/StatChip.h"
#include "ui/kit/SystemDialogs.h"
#include "ui/main/FileManagerMenuPrompt.h"
#include "ui/newtask/NewTaskSheet.h"
#include "ui/main/PulsingRing.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/card/TaskCardView.h"
#include "ui/main/ToolTab.h"
#include "ui/backup/BackupScheduleView.h"
#include "ui/tools/CopyFilesView.h"
#include "ui/tools/HistoryView.h"
#include "ui/tools/RenameToolView.h"
#include "ui/wizard/SetupWizardView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

using Tool = ContentView::Tool;
using namespace std::chrono_literals;

// The window size every shown view and most screenshots use, so the layout and the card heights
// the tests compare are the same on every run.
const QSize windowSize(960, 640);

// Each test gets a fresh temporary folder, application state and view, but AppSettings::shared()
// is one object for the whole run, so anything a test stores in its defaults outlives that test
// unless it is removed.
struct ContentViewTest : ::testing::Test {
    QTemporaryDir folder;
    AppSettings &settings = AppSettings::shared();
    // One ManualTimers is handed to both the application environment and the view's environment,
    // so a single advance() drives every timer the tests wait on, such as the two-second prompt
    // delay.
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::unique_ptr<AppState> state;
    // Records the alerts the view asks for. The tests read them through requests() and answer them
    // with press().
    uitest::ScriptedDialogs dialogs;
    // Counts calls to the window opener installed in SetUp, standing in for a real settings
    // window.
    int settingsOpened = 0;

    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before it runs, so no test uses a folder that could
        // not be made.
        ASSERT_TRUE(folder.isValid());
        // The dismissed flag is cleared before the view exists, because the prompt reads it when
        // the view appears. A "Don't Ask Again" left by an earlier test would otherwise silence
        // the prompt here.
        settings.defaults().remove(FileManagerMenuPrompt::dismissedKey);
        // The state lives in the temporary folder and shares the test's timers.
        state = std::make_unique<AppState>(settings, quietAppEnvironment(folder.path(), timers),
                                           QStringList{QStringLiteral("tarnwick-copy")});
        // Clicking the gear then only counts. The lambda captures this fixture.
        SettingsPaneLink::setWindowOpener([this] { ++settingsOpened; });
    }

    void TearDown() override
    {
        // The opener is static and its lambda captures this fixture, so it is reset before the
        // fixture goes away.
        SettingsPaneLink::setWindowOpener(nullptr);
        // Cleared again so that a "Don't Ask Again" pressed in this test does not reach the next
        // one.
        settings.defaults().remove(FileManagerMenuPrompt::dismissedKey);
    }

    // The data home the menus are checked in and tarnwick-finder writes into, kept inside the
    // temporary folder.
    QString dataHome() const { return folder.filePath(QStringLiteral("data")); }
    QString finderProgram() const { return folder.filePath(QStringLiteral("bin/tarnwick-finder")); }
    // Built from the same two paths the fake tarnwick-finder uses, so installed() looks exactly
    // where the script writes.
    FileManagerMenus menus() const { return FileManagerMenus(finderProgram(), dataHome()); }

    // Each call builds a new view over the same state and settings, so several views in one test
    // all see the same tasks and flags.
    std::unique_ptr<ContentView> makeView()
    {
        return std::make_unique<ContentView>(*state, settings,
                                             ContentView::Environment{timers, menus()});
    }

    // A stand-in for tarnwick-finder: "install" writes the three menus, or fails as it does.
    void writeFinder(bool succeeds)
    {
        // The bin folder does not exist yet in a new temporary folder, so it is made first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(finderProgram()).path()));
        QFile script(finderProgram());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray home = dataHome().toUtf8();
        // With any first argument other than "install", the script exits with status 2 and writes
        // nothing.
        QByteArray text = "#!/bin/sh\n[ \"$1\" = install ] || exit 2\n";
        // On success the script creates one empty file for each of the three file managers.
        // installed() is checked against these files, and one of them is deleted later to turn the
        // menus off again.
        if (succeeds)
            text += "d='" + home +
                    "'\n"
                    "mkdir -p \"$d/nautilus/scripts/Tarnwick\" \"$d/kio/servicemenus\" "
                    "\"$d/nemo/actions\" || exit 1\n"
                    ": > \"$d/nautilus/scripts/Tarnwick/Copy from here\"\n"
                    ": > \"$d/kio/servicemenus/tarnwick-finder.desktop\"\n"
                    ": > \"$d/nemo/actions/tarnwick-finder-000.nemo_action\"\n";
        else
            text += "echo 'tarnwick-finder: the file-manager menus could not all be written' >&2\n"
                    "exit 1\n";
        // The script is written, closed, and only then made executable.
        script.write(text);
        script.close();
        // Only the owner gets read, write and execute rights, which is enough for the test process
        // to run the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Makes a task in the shared state and forces its phase through the probe, so no card or copy
    // work is needed to reach a phase. Returns nullptr once the state holds no more tasks, which
    // happens on the sixth call in the test below.
    CopyTaskController *addTask(const TaskPhase &phase = TaskPhase::idle(), bool transfer = false)
    {
        CopyTaskController *task = state->makeTask(std::nullopt, false);
        if (!task)
            return nullptr;
        // A task marked as a file transfer belongs to the Copy Files tool and gets no card in the
        // list.
        task->isFileTransfer = transfer;
        CopyTaskControllerProbe{*task}.setPhase(phase);
        return task;
    }

    // As many waiting tasks as the window holds, their cards settled.
    QList<CopyTaskController *> addReadyTasks()
    {
        QList<CopyTaskController *> tasks;
        // Fills the state to AppState::maxTasks, which is five according to the count the listing
        // test checks.
        for (int i = 0; i < AppState::maxTasks; ++i)
            tasks << addTask(TaskPhase::ready());
        // The cards are laid out before the caller reads their heights.
        settle();
        return tasks;
    }

    // Looks a child up by its object name. It returns nullptr when no child has that name, and the
    // tests dereference the result directly.
    template <typename T> static T *find(const QWidget &view, const QString &name)
    {
        return view.findChild<T *>(name);
    }

    static QList<TaskCardView *> visibleCards(const QWidget &view)
    {
        QList<TaskCardView *> shown;
        // isVisibleTo(&view) asks whether a card would show whenever the view does. Cards that
        // exist but are hidden do not count, and the answer does not depend on the view itself
        // being on screen.
        for (TaskCardView *card : view.findChildren<TaskCardView *>())
            if (card->isVisibleTo(&view))
                shown << card;
        return shown;
    }

    static bool showsEmptyState(const QWidget &view)
    {
        // The empty state is one named widget, hidden while any card is listed.
        return find<QWidget>(view, QStringLiteral("emptyState"))->isVisibleTo(&view);
    }

    // processEvents alone does not run deleteLater requests here, so they are sent explicitly,
    // which removes deleted cards from findChildren. The second pass handles whatever those
    // deletions posted.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void showView(ContentView &view)
    {
        // The view is resized before it is shown, so its first layout already uses the test size.
        view.resize(windowSize);
        view.show();
        settle();
    }

    // Hiding and showing again counts as a new appearance, which restarts the prompt's two-second
    // wait.
    static void hideAndShow(ContentView &view)
    {
        view.hide();
        view.show();
        settle();
    }
};

TEST_F(ContentViewTest, WithoutTasksShowsTheEmptyStateAndTheCardToolsHeader)
{
    auto view = makeView();
    showView(*view);

    // A new view starts on the Copy Card tool.
    EXPECT_EQ(view->selectedTool(), Tool::copy);
    EXPECT_TRUE(showsEmptyState(*view));
    EXPECT_EQ(find<QLabel>(*view, "emptyTitle")->text(), QStringLiteral("Insert a memory card"));
    EXPECT_EQ(find<QLabel>(*view, "emptyText")->text(),
              QStringLiteral("Cards are detected automatically and appear here,\nready to copy. "
                             "Or start a task manually."));
    auto *start = find<AccentButtonStyle>(*view, "newCopyTask");
    EXPECT_EQ(start->text(), QStringLiteral("New Copy Task"));
    EXPECT_TRUE(start->prominent());
    EXPECT_TRUE(start->isEnabled());
    // The ring animates because the view is shown. The PulsingRing test at the end shows that a
    // ring not shown does not animate.
    EXPECT_TRUE(find<PulsingRing>(*view, "pulsingRing")->animate());

    // The chip is hidden rather than showing "0 running".
    EXPECT_FALSE(find<StatChip>(*view, "runningChip")->isVisible());
    auto *wizard = find<AccentButtonStyle>(*view, "wizardButton");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->isEnabled());
    EXPECT_EQ(wizard->text(), QStringLiteral("Wizard"));
    EXPECT_FALSE(wizard->prominent());
    EXPECT_EQ(wizard->toolTip(), QStringLiteral("Re-run the setup wizard"));
    // The gear's tooltip and its pane follow the selected tool. The tool test below shows the
    // other combinations.
    auto *gear = find<SettingsPaneLink>(*view, "settingsLink");
    EXPECT_TRUE(gear->isVisible());
    EXPECT_EQ(gear->toolTip(), QStringLiteral("Card copy settings"));
    EXPECT_EQ(gear->pane(), AppState::SettingsPane::memoryCard);

    // The four tabs in order, the Copy Card one selected.
    const QStringList titles = {"Copy Card", "Copy Files", "Rename", "Backup"};
    const QStringList icons = {"sdcard.fill", "doc.on.doc.fill", "pencil.and.list.clipboard",
                               "calendar.badge.clock"};
    // Each tab is found by "tab-" followed by its title, and exactly the first one is checked.
    // title() of allTools in order gives the same titles, which ties the tab row to the order of
    // allTools.
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto *tab = find<ToolTab>(*view, QStringLiteral("tab-") + titles[i]);
        ASSERT_NE(tab, nullptr) << titles[i].toStdString();
        EXPECT_EQ(tab->text(), titles[i]);
        EXPECT_EQ(tab->symbolName(), icons[i]);
        EXPECT_EQ(tab->isChecked(), i == 0);
        EXPECT_EQ(ContentView::title(ContentView::allTools[size_t(i)]), titles[i]);
    }
    // Two screenshots of the same state, the second at a smaller window size.
    uitest::saveScreenshot(*view, QStringLiteral("main-empty"), windowSize);
    uitest::saveScreenshot(*view, QStringLiteral("main-empty-smallest"), QSize(780, 535));
}

TEST_F(ContentViewTest, ListsOneCardPerCardTaskAndReturnsToTheEmptyStateWhenTheLastGoes)
{
    auto view = makeView();
    showView(*view);

    // An idle task still gets a card. Only its phase keeps it off the running count.
    CopyTaskController *first = addTask();
    settle();
    EXPECT_FALSE(showsEmptyState(*view));
    EXPECT_EQ(visibleCards(*view).size(), 1);
    EXPECT_FALSE(find<StatChip>(*view, "runningChip")->isVisible()) << "idle is not running";
    uitest::saveScreenshot(*view, QStringLiteral("main-one-task"), windowSize);

    // The loop starts at 1 because the first task already exists, so the state ends up exactly
    // full.
    for (int i = 1; i < AppState::maxTasks; ++i)
        ASSERT_NE(addTask(), nullptr);
    // The sixth request is refused and no extra card appears.
    EXPECT_EQ(addTask(), nullptr) << "five tasks at most";
    settle();
    EXPECT_EQ(visibleCards(*view).size(), 5);
    uitest::saveScreenshot(*view, QStringLiteral("main-five-tasks"), windowSize);

    // Removing one task removes exactly its card and leaves the other four.
    state->removeTask(first);
    settle();
    EXPECT_EQ(visibleCards(*view).size(), 4);
    // Removes from the front until none are left. get() is needed because tasks() returns owning
    // pointers.
    while (!state->tasks().isEmpty())
        state->removeTask(state->tasks().constFirst().get());
    settle();
    EXPECT_TRUE(visibleCards(*view).isEmpty());
    EXPECT_TRUE(showsEmptyState(*view));
    // After settle has flushed deferred deletes, no card objects are left at all, hidden or not.
    EXPECT_TRUE(view->findChildren<TaskCardView *>().isEmpty()) << "removed cards are deleted";
}

// Records the heights each watched card is given: a card that grows as its copy starts must not
// squeeze the cards around it, even for a turn of the loop.
class HeightChanges : public QObject {
public:
    // One line per height change, such as "card 2: 180 to 240". The text before the colon is the
    // card's object name, which the first test uses to check which card changed.
    QStringList changes;
    // The heights each card was given, in the order they came, for the second test's check.
    QMap<QObject *, QList<int>> heights;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize) {
            const auto *resize = static_cast<QResizeEvent *>(event);
            // A resize whose old height is negative is a first sizing, not a change. Changes that
            // keep the height, such as width-only resizes, are skipped too.
            if (resize->oldSize().height() >= 0 && resize->oldSize().height() != resize->size().height()) {
                heights[watched] << resize->size().height();
                changes << QStringLiteral("%1: %2 to %3")
                               .arg(watched->objectName())
                               .arg(resize->oldSize().height())
                               .arg(resize->size().height());
            }
        }
        // Returning false lets the card handle the resize as usual. The filter only watches.
        return false;
    }
};

TEST_F(ContentViewTest, ACardThatGrowsLeavesTheOtherCardsTheirHeight)
{
    auto view = makeView();
    showView(*view);
    const QList<CopyTaskController *> tasks = addReadyTasks();
    const QList<TaskCardView *> cards = visibleCards(*view);
    ASSERT_EQ(cards.size(), AppState::maxTasks);
    HeightChanges heights;
    for (int i = 0; i < cards.size(); ++i) {
        // The names are what the recorded change lines are matched against.
        cards[i]->setObjectName(QStringLiteral("card %1").arg(i));
        cards[i]->installEventFilter(&heights);
    }
    // One card after another switches to its copying look, as five copies starting together do;
    // the list then runs past the window's height. A card still waiting keeps its height (a card
    // that has switched may settle its own).
    QStringList switched;
    for (int i = 0; i < tasks.size(); ++i) {
        // The card is found by its task, because the card order need not follow the order the
        // tasks were made in.
        TaskCardView *grown = nullptr;
        for (TaskCardView *card : cards)
            if (&card->task() == tasks[i])
                grown = card;
        ASSERT_NE(grown, nullptr);
        const int before = grown->height();
        // Only the changes caused by this one switch are checked.
        heights.changes.clear();
        CopyTaskControllerProbe{*tasks[i]}.setPhase(TaskPhase::copying());
        // The card is refreshed directly so it takes its copying look now, in this turn of the
        // loop.
        grown->refresh();
        settle();
        // The switch must really make the card taller, or the check below would prove nothing.
        ASSERT_GT(grown->height(), before);
        switched << grown->objectName();
        // Every height change seen must belong to a card that has already switched. For "card 3:
        // 150 to 210" the section before the colon is "card 3", and that card must be in switched.
        for (const QString &change : heights.changes)
            EXPECT_TRUE(switched.contains(change.section(QLatin1Char(':'), 0, 0))) << qPrintable(change);
    }
}

TEST_F(ContentViewTest, CardsSwitchingTogetherAreNotSqueezedByTheOthers)
{
    // A window tall enough for five waiting cards, not for five copying: the list has to grow.
    auto view = makeView();
    showView(*view);
    // The height is raised after showing, and settle lets the layout take it before any cards
    // exist.
    view->resize(windowSize.width(), 1000);
    settle();
    const QList<CopyTaskController *> tasks = addReadyTasks();
    const QList<TaskCardView *> cards = visibleCards(*view);
    ASSERT_EQ(cards.size(), AppState::maxTasks);
    HeightChanges heights;
    QMap<QObject *, int> waiting;
    for (TaskCardView *card : cards) {
        // Each card's waiting height is kept before anything switches, as the baseline for
        // "grown".
        waiting[card] = card->height();
        card->installEventFilter(&heights);
    }
    // Five copies start in one turn of the loop, and each card switches on its next refresh.
    for (CopyTaskController *task : tasks)
        CopyTaskControllerProbe{*task}.setPhase(TaskPhase::copying());
    for (TaskCardView *card : cards)
        card->refresh();
    settle();
    // Once a card has grown, the others growing after it must not take its height away.
    for (TaskCardView *card : cards) {
        const QList<int> seen = heights.heights.value(card);
        ASSERT_FALSE(seen.isEmpty());
        ASSERT_GT(card->height(), waiting[card]);
        bool grown = false;
        // Once a height above the waiting one has been seen, every later height must be at least
        // the final one. With a waiting height of 120, seen heights 150, 140, 160 and a final 160,
        // the 140 fails. The first grown height itself is not checked, because grown is set after
        // the comparison.
        for (int height : seen) {
            if (grown) {
                EXPECT_GE(height, card->height())
                    << "heights given: " << ::testing::PrintToString(std::vector<int>(seen.begin(), seen.end()));
            }
            grown = grown || height > waiting[card];
        }
    }
}

TEST_F(ContentViewTest, CopyFilesTransfersGetNoCardButCountAsRunning)
{
    auto view = makeView();
    showView(*view);
    // Two transfers in active phases: neither gets a card, but both are counted.
    addTask(TaskPhase::copying(), true);
    addTask(TaskPhase::scanning(), true);
    settle();
    // With only transfers in the state, the empty state still shows.
    EXPECT_TRUE(showsEmptyState(*view));
    EXPECT_TRUE(visibleCards(*view).isEmpty());
    auto *chip = find<StatChip>(*view, "runningChip");
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), QStringLiteral("2 running"));

    // The engine's own transfer: listed first, marked a transfer right after.
    const QString source = folder.filePath(QStringLiteral("from"));
    ASSERT_TRUE(QDir().mkpath(source));
    // A real Copy Files task started through the state. The destination folder is not created.
    state->startCopyFilesTask(QUrl::fromLocalFile(source),
                              QUrl::fromLocalFile(folder.filePath(QStringLiteral("to"))),
                              std::nullopt);
    settle();
    // After settle no card object exists for it.
    EXPECT_TRUE(view->findChildren<TaskCardView *>().isEmpty());
    EXPECT_TRUE(showsEmptyState(*view));
}

TEST_F(ContentViewTest, TheChipCountsTasksInTheActivePhasesOnly)
{
    // Only scanning, copying, finishing and reconnecting count as running. Every other phase,
    // including idle, ready and failed, leaves the chip hidden.
    struct Case {
        TaskPhase phase;
        bool running;
    };
    const QList<Case> cases = {
        {TaskPhase::idle(), false},
        {TaskPhase::scanning(), true},
        {TaskPhase::ready(), false},
        {TaskPhase::copying(), true},
        {TaskPhase::finishing(), true},
        {TaskPhase::done(), false},
        {TaskPhase::cancelled(), false},
        {TaskPhase::reconnecting(2), true},
        {TaskPhase::failed(QStringLiteral("No matching files on this card")), false},
    };
    auto view = makeView();
    showView(*view);
    auto *chip = find<StatChip>(*view, "runningChip");
    CopyTaskController *task = addTask();
    // A second, resting task keeps the count at 1 while the first one is running.
    CopyTaskController *ready = addTask(TaskPhase::ready());
    ASSERT_NE(ready, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase.label().toStdString());
        // There is no settle between the phase change and the check, so the chip has to follow the
        // phase at once.
        CopyTaskControllerProbe{*task}.setPhase(c.phase);
        EXPECT_EQ(chip->isVisible(), c.running);
        if (c.running) {
            EXPECT_EQ(chip->text(), QStringLiteral("1 running"));
        }
    }

    // Every group at once: two running beside one of each resting phase.
    CopyTaskControllerProbe{*task}.setPhase(TaskPhase::copying());
    addTask(TaskPhase::reconnecting(1));
    addTask(TaskPhase::done());
    addTask(TaskPhase::failed(QStringLiteral("The card was removed")));
    settle();
    EXPECT_EQ(chip->text(), QStringLiteral("2 running"));
    EXPECT_EQ(visibleCards(*view).size(), 5);
    uitest::saveScreenshot(*view, QStringLiteral("main-running"), windowSize);
}

TEST_F(ContentViewTest, EachToolShowsItsViewAndItsHeaderButtons)
{
    struct Case {
        Tool tool;
        QString tab;
        bool wizard;
        bool gear;
        AppState::SettingsPane pane;
        QString help;
        const char *screenshot;
    };
    // The Copy Card case comes last, so the loop also checks returning to the default tool after
    // the others. The pane and tooltip fields are unused wherever the gear is hidden.
    const QList<Case> cases = {
        {Tool::files, "Copy Files", false, true, AppState::SettingsPane::copyFiles,
         "Copy Files settings", "main-tool-files"},
        {Tool::rename, "Rename", false, false, {}, {}, "main-tool-rename"},
        {Tool::scheduled, "Backup", false, false, {}, {}, "main-tool-backup"},
        {Tool::copy, "Copy Card", true, true, AppState::SettingsPane::memoryCard,
         "Card copy settings", nullptr},
    };
    auto view = makeView();
    showView(*view);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tab.toStdString());
        QTest::mouseClick(find<ToolTab>(*view, QStringLiteral("tab-") + c.tab), Qt::LeftButton, {},
                          QPoint(120, 10)); // the empty end of the row selects it too
        EXPECT_EQ(view->selectedTool(), c.tool);
        // Exactly the selected tool's tab is checked, and no other.
        for (const Tool tool : ContentView::allTools)
            EXPECT_EQ(find<ToolTab>(*view, QStringLiteral("tab-") + ContentView::title(tool))
                          ->isChecked(),
                      tool == c.tool);
        EXPECT_EQ(find<QWidget>(*view, "wizardButton")->isVisible(), c.wizard);
        auto *gear = find<SettingsPaneLink>(*view, "settingsLink");
        EXPECT_EQ(gear->isVisible(), c.gear);
        if (c.gear) {
            EXPECT_EQ(gear->pane(), c.pane);
            EXPECT_EQ(gear->toolTip(), c.help);
        }
        // "toolContent" is a stacked widget, and its current page tells which tool is shown. The
        // Copy Card page is identified by its object name, the others by their view types.
        auto *page =
            qobject_cast<QStackedWidget *>(find<QWidget>(*view, "toolContent"))->currentWidget();
        switch (c.tool) {
        case Tool::copy:
            EXPECT_EQ(page->objectName(), QStringLiteral("copyTool"));
            break;
        case Tool::files:
            EXPECT_NE(qobject_cast<CopyFilesView *>(page), nullptr);
            break;
        case Tool::rename:
            EXPECT_NE(qobject_cast<RenameToolView *>(page), nullptr);
            break;
        case Tool::scheduled:
            EXPECT_NE(qobject_cast<BackupScheduleView *>(page), nullptr);
            break;
        }
        // The Copy Card case has no screenshot name, because the empty-window screenshot already
        // covers it.
        if (c.screenshot)
            uitest::saveScreenshot(*view, QString::fromLatin1(c.screenshot), windowSize);
    }
}

TEST_F(ContentViewTest, TheGearSelectsThePaneClearsThePresetAndOpensTheSettingsWindow)
{
    auto view = makeView();
    showView(*view);
    for (const auto &[tool, pane] : {std::pair(Tool::copy, AppState::SettingsPane::memoryCard),
                                     std::pair(Tool::files, AppState::SettingsPane::copyFiles)}) {
        view->setSelectedTool(tool);
        // A different pane and a random preset are set first, so the click's changes can be seen.
        state->setSettingsPane(AppState::SettingsPane::general);
        state->setEditPresetID(QUuid::createUuid());
        const int before = settingsOpened;
        // The pane and the preset are set before the window is asked for.
        SettingsPaneLink::setWindowOpener([&] {
            EXPECT_EQ(state->settingsPane(), pane);
            EXPECT_FALSE(state->editPresetID());
            ++settingsOpened;
        });
        // Each click calls the opener once.
        QTest::mouseClick(find<SettingsPaneLink>(*view, "settingsLink"), Qt::LeftButton);
        EXPECT_EQ(settingsOpened, before + 1);
        EXPECT_EQ(state->settingsPane(), pane);
        EXPECT_FALSE(state->editPresetID());
    }
}

TEST_F(ContentViewTest, SheetsFollowTheirFlagsAndCloseBackToFalse)
{
    auto view = makeView();
    // Asked for before the window shows: the sheet waits for it.
    state->setShowHistory(true);
    EXPECT_EQ(view->historySheet(), nullptr);
    showView(*view);
    ASSERT_NE(view->historySheet(), nullptr);
    EXPECT_NE(qobject_cast<HistoryView *>(view->historySheet()), nullptr);
    // The sheet is modal to the window, not to the whole application.
    EXPECT_EQ(view->historySheet()->windowModality(), Qt::WindowModal);
    // Closing the sheet clears the state's flag, and after settle the view no longer holds the
    // sheet.
    view->historySheet()->reject();
    settle();
    EXPECT_FALSE(state->showHistory());
    EXPECT_EQ(view->historySheet(), nullptr);

    // The click sets the state's flag, and the sheet exists right away, without a settle.
    QTest::mouseClick(find<AccentButtonStyle>(*view, "wizardButton"), Qt::LeftButton);
    EXPECT_TRUE(state->showSetupWizard());
    ASSERT_NE(qobject_cast<SetupWizardView *>(view->setupWizardSheet()), nullptr);
    // Cleared elsewhere: the sheet closes.
    state->setShowSetupWizard(false);
    settle();
    EXPECT_EQ(view->setupWizardSheet(), nullptr);

    // The new-task flag lives on the view, not on the state.
    QTest::mouseClick(find<AccentButtonStyle>(*view, "newCopyTask"), Qt::LeftButton);
    EXPECT_TRUE(view->showNewTask());
    ASSERT_NE(qobject_cast<NewTaskSheet *>(view->newTaskSheet()), nullptr);
    // Accepting closes the sheet just as rejecting does, and the flag goes back to false.
    view->newTaskSheet()->accept();
    settle();
    EXPECT_FALSE(view->showNewTask());
    EXPECT_EQ(view->newTaskSheet(), nullptr);

    // The application's request for the new-task sheet is taken and cleared.
    state->setOpenNewTask(true);
    EXPECT_FALSE(state->openNewTask());
    EXPECT_TRUE(view->showNewTask());
    EXPECT_NE(view->newTaskSheet(), nullptr);
}

TEST_F(ContentViewTest, ARequestForCopyFilesSwitchesToIt)
{
    // Set before the view exists, so the view must honor it while it is being built.
    state->setOpenCopyFiles(true);
    auto view = makeView();
    EXPECT_EQ(view->selectedTool(), Tool::files) << "already asked for as the window appears";

    view->setSelectedTool(Tool::rename);
    // Clearing the request does not switch the tool back. Only a new request moves the view.
    state->setOpenCopyFiles(false);
    EXPECT_EQ(view->selectedTool(), Tool::rename);
    state->setOpenCopyFiles(true);
    EXPECT_EQ(view->selectedTool(), Tool::files);
    // Taking the request resets it, so a later true is again a new request.
    EXPECT_FALSE(state->openCopyFiles()) << "the Copy Files tool took the request";
}

TEST_F(ContentViewTest, TheHandOffTakesOurFoldersAndIgnoresEverythingElse)
{
    // The folder name has a space, "&", "#", "+", "%" and a non-ASCII letter, all of which must
    // survive percent-encoding in the query.
    const QString shoot = folder.filePath(QStringLiteral("Shoot 12 & Co #1 +100% — Zürich"));
    const QString other = folder.filePath(QStringLiteral("other"));
    const QString file = folder.filePath(QStringLiteral("note.txt"));
    ASSERT_TRUE(QDir().mkpath(shoot));
    ASSERT_TRUE(QDir().mkpath(other));
    QFile(file).open(QIODevice::WriteOnly);
    // toPercentEncoding leaves only unreserved characters as they are, so the slashes in the path
    // become %2F.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(shoot));
    // Only used as a URL for the earlier pending values. The folder is never created.
    const QString earlier = QDir(folder.path()).filePath(QStringLiteral("earlier"));

    struct Good {
        QString url;
        bool destination;
        QString folder;
    };
    // copy-to fills the destination and copy-from the source. An extra parameter is ignored, the
    // first of two path values is the one used, and a path with ".." and a trailing slash resolves
    // to the folder itself.
    const QList<Good> good = {
        {"tarnwick://copy-to?path=" + encoded, true, shoot},
        {"tarnwick://copy-from?path=" + encoded, false, shoot},
        {"tarnwick://copy-from?x=1&path=" + encoded, false, shoot},
        {"tarnwick://copy-to?path=" + encoded +
             "&path=" + QString::fromLatin1(QUrl::toPercentEncoding(other)),
         true, shoot},
        {"tarnwick://copy-to?path=" +
             QString::fromLatin1(QUrl::toPercentEncoding(other + "/../other/")),
         true, other},
    };
    for (const Good &g : good) {
        SCOPED_TRACE(g.url.toStdString());
        // A new view on each pass, made before the pending values are set, so openURL alone causes
        // the switch.
        auto view = makeView();
        // Both sides start as "earlier", so the side the URL does not name is expected to keep
        // that value.
        state->setPendingTaskSource(QUrl::fromLocalFile(earlier));
        state->setPendingTaskDestination(QUrl::fromLocalFile(earlier));
        state->setOpenCopyFiles(false);
        view->setSelectedTool(Tool::copy);
        EXPECT_TRUE(view->openURL(g.url));
        EXPECT_EQ(view->selectedTool(), Tool::files);
        // The Copy Files tool takes both pending folders into its form; the one the URL did not
        // name keeps what it had.
        const auto *tool = view->findChild<CopyFilesView *>();
        ASSERT_NE(tool, nullptr);
        EXPECT_FALSE(state->openCopyFiles());
        // Both pending values are empty afterwards, because the Copy Files tool has taken them
        // into its form.
        EXPECT_FALSE(state->pendingTaskSource());
        EXPECT_FALSE(state->pendingTaskDestination());
        const QUrl expected = QUrl::fromLocalFile(g.folder);
        EXPECT_EQ(tool->setupDestination(),
                  g.destination ? expected : QUrl::fromLocalFile(earlier));
        EXPECT_EQ(tool->setupSource(), g.destination ? QUrl::fromLocalFile(earlier) : expected);
    }

    // Each URL differs from a good one in one way: the scheme, its letter case or missing slashes,
    // the host or its case, user info, a port, an empty host, an extra path, a missing or empty
    // query, the wrong key, an empty, relative or non-folder path, a folder that does not exist,
    // an embedded NUL or newline, a leading space, or nothing at all.
    const QStringList hostile = {
        "Tarnwick://copy-to?path=" + encoded,
        "tarnwick:copy-to?path=" + encoded,
        "http://copy-to?path=" + encoded,
        "tarnwick://copy-into?path=" + encoded,
        "tarnwick://COPY-TO?path=" + encoded,
        "tarnwick://copy-to.example?path=" + encoded,
        "tarnwick://user@copy-to?path=" + encoded,
        "tarnwick://copy-to:80?path=" + encoded,
        "tarnwick:///?path=" + encoded,
        "tarnwick://?path=" + encoded,
        "tarnwick://copy-to/extra?path=" + encoded,
        "tarnwick://copy-to",
        "tarnwick://copy-to?",
        "tarnwick://copy-to?folder=" + encoded,
        "tarnwick://copy-to?path=",
        "tarnwick://copy-to?path=relative%2Ffolder",
        "tarnwick://copy-to?path=" + QString::fromLatin1(QUrl::toPercentEncoding(file)),
        "tarnwick://copy-to?path=" +
            QString::fromLatin1(QUrl::toPercentEncoding(folder.filePath("gone"))),
        "tarnwick://copy-to?path=" + encoded + "%00",
        "tarnwick://copy-to?path=" + encoded + "%0A%2Fetc",
        " tarnwick://copy-to?path=" + encoded,
        "",
    };
    for (const QString &url : hostile) {
        SCOPED_TRACE(url.toStdString());
        // An empty source and an "earlier" destination, so any partial write by a refused URL
        // shows up.
        state->setPendingTaskSource(std::nullopt);
        state->setPendingTaskDestination(QUrl::fromLocalFile(earlier));
        state->setOpenCopyFiles(false);
        // The view is made after the request is set to false, so its constructor does not switch
        // tools.
        auto view = makeView();
        EXPECT_FALSE(view->openURL(url));
        EXPECT_EQ(view->selectedTool(), Tool::copy);
        EXPECT_FALSE(state->openCopyFiles());
        EXPECT_FALSE(state->pendingTaskSource());
        // A refused URL leaves the destination untouched.
        EXPECT_EQ(state->pendingTaskDestination(), QUrl::fromLocalFile(earlier));
    }
}

TEST_F(ContentViewTest, ThePromptComesTwoSecondsAfterEachAppearanceUntilDeclined)
{
    auto view = makeView();
    showView(*view);
    // 1999 ms asks nothing, and the next millisecond reaches exactly two seconds.
    timers->advance(1999ms);
    EXPECT_TRUE(dialogs.requests().isEmpty());
    timers->advance(1ms);
    ASSERT_EQ(dialogs.requests().size(), 1);

    // tarnwick-finder is not there: the prompt says so and offers nothing to install.
    const Dialogs::Alert &alert = dialogs.requests().constFirst().alert;
    EXPECT_EQ(alert.text, QStringLiteral("Turn on the file manager right-click menu"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Tarnwick Copy adds \"Copy from here\" and \"Copy to here\" to the "
                             "menu when you right-click a folder in the file manager. These menus "
                             "are not available yet in this version of Tarnwick Copy."));
    EXPECT_EQ(alert.buttons, (QStringList{"Not Now", "Don't Ask Again"}));
    // The cancel button is index 0, "Not Now".
    EXPECT_EQ(alert.cancelButton, 0);

    // A second appearance while it is open asks nothing more.
    hideAndShow(*view);
    // Even long after the second appearance, no second prompt comes while the first is still open.
    timers->advance(5s);
    EXPECT_EQ(dialogs.requests().size(), 1);

    // settle lets the view handle the answer before the flag is checked.
    dialogs.press(QStringLiteral("Not Now"));
    uitest::ScriptedDialogs::settle();
    EXPECT_FALSE(settings.defaults().contains(FileManagerMenuPrompt::dismissedKey));
    hideAndShow(*view);
    // Two seconds after the next appearance, the prompt comes again.
    timers->advance(2s);
    ASSERT_EQ(dialogs.requests().size(), 2) << "Not Now: asked again at the next appearance";

    dialogs.press(QStringLiteral("Don't Ask Again"));
    uitest::ScriptedDialogs::settle();
    // "Don't Ask Again" stores true under the dismissed key.
    EXPECT_EQ(settings.defaults().boolValue(FileManagerMenuPrompt::dismissedKey), true);
    hideAndShow(*view);
    timers->advance(10s);
    EXPECT_EQ(dialogs.requests().size(), 2);

    // The flag is read at the appearance: a new window with it stored asks nothing either.
    auto another = makeView();
    // A second view over the same settings reads the stored flag when it appears.
    showView(*another);
    timers->advance(10s);
    EXPECT_EQ(dialogs.requests().size(), 2);
}

TEST_F(ContentViewTest, InstalledMenusAreNotAskedForAndNothingIsStored)
{
    writeFinder(true);
    // The script is run directly, so the menus already exist when the view appears.
    ASSERT_TRUE(testsupport::runProgram(finderProgram(), {QStringLiteral("install")}).ok);
    ASSERT_TRUE(menus().installed());
    auto view = makeView();
    showView(*view);
    // Three seconds is past the two-second point, so no prompt means none was scheduled.
    timers->advance(3s);
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_FALSE(settings.defaults().contains(FileManagerMenuPrompt::dismissedKey));

    // One menu gone: they count as off again.
    ASSERT_TRUE(
        QFile::remove(dataHome() + QStringLiteral("/kio/servicemenus/tarnwick-finder.desktop")));
    hideAndShow(*view);
    timers->advance(2s);
    EXPECT_EQ(dialogs.requests().size(), 1);
}

TEST_F(ContentViewTest, InstallMenusRunsTarnwickFinderAndSaysHowItWent)
{
    writeFinder(true);
    auto view = makeView();
    showView(*view);
    timers->advance(2s);
    ASSERT_EQ(dialogs.requests().size(), 1);
    const Dialogs::Alert &alert = dialogs.requests().constFirst().alert;
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Tarnwick Copy adds \"Copy from here\" and \"Copy to here\" to the "
                             "menu when you right-click a folder in the file manager. They stay "
                             "off until you install them once — choose \"Install Menus\" to add "
                             "them to Files, Dolphin and Nemo."));
    // Install Menus comes first here, so the cancel button index 1 is "Not Now".
    EXPECT_EQ(alert.buttons, (QStringList{"Install Menus", "Not Now", "Don't Ask Again"}));
    EXPECT_EQ(alert.cancelButton, 1);

    dialogs.press(QStringLiteral("Install Menus"));
    // Installing runs a process, and its result alert comes later, so the test waits until a
    // second request appears.
    ASSERT_TRUE(testsupport::waitUntil([&] { return dialogs.requests().size() == 2; }));
    const Dialogs::Alert &done = dialogs.requests().at(1).alert;
    EXPECT_EQ(done.text, QStringLiteral("The file manager menus are installed"));
    EXPECT_EQ(done.style, Dialogs::AlertStyle::Information);
    EXPECT_TRUE(menus().installed());
    // A successful install stores no dismissed flag. installed() alone keeps the prompt away
    // afterwards.
    EXPECT_FALSE(settings.defaults().contains(FileManagerMenuPrompt::dismissedKey));
    dialogs.press(QStringLiteral("OK"));

    // After the install no prompt comes, however long the timers run.
    hideAndShow(*view);
    timers->advance(3s);
    EXPECT_EQ(dialogs.requests().size(), 2) << "installed: never asked again";
}

TEST_F(ContentViewTest, AFailedInstallSaysWhatWentWrong)
{
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString detail;
    };
    const QList<Case> cases = {
        {"tarnwick-finder fails", [&] { writeFinder(false); },
         "tarnwick-finder: the file-manager menus could not all be written"},
        {"tarnwick-finder cannot run",
         [&] {
             // A working script is written first, then overwritten with an interpreter line that
             // does not exist, so the file keeps its execute right but cannot start. The detail
             // must start with "could not be started: ".
             writeFinder(true);
             QFile script(finderProgram());
             ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
             script.write("#!/nonexistent/interpreter\n");
         },
         "tarnwick-finder could not be started: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the view is made. The previous pass's view was destroyed at the end of that
        // pass.
        c.prepare();
        auto view = makeView();
        showView(*view);
        // The dialog recorder keeps the requests from earlier passes, so counts are taken relative
        // to this value.
        const qsizetype before = dialogs.requests().size();
        timers->advance(2s);
        ASSERT_EQ(dialogs.requests().size(), before + 1);
        dialogs.press(QStringLiteral("Install Menus"));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return dialogs.requests().size() == before + 2; }));
        const Dialogs::Alert &failed = dialogs.requests().at(before + 1).alert;
        EXPECT_EQ(failed.text, QStringLiteral("The file manager menus could not be installed"));
        EXPECT_EQ(failed.style, Dialogs::AlertStyle::Warning);
        EXPECT_TRUE(failed.informativeText.startsWith(c.detail))
            << failed.informativeText.toStdString();
        // A failed install leaves the menus off.
        EXPECT_FALSE(menus().installed());
        dialogs.press(QStringLiteral("OK"));
        // The OK answer is handled before the next pass starts.
        uitest::ScriptedDialogs::settle();
    }
}

TEST(PulsingRing, PulsesWhileShownAndStartsAfreshEachTime)
{
    // A ring that has never been shown does not animate. Its diameter, opacity and size hint are
    // fixed values.
    PulsingRing ring;
    EXPECT_FALSE(ring.animate());
    EXPECT_EQ(ring.diameter(), 130);
    EXPECT_DOUBLE_EQ(ring.opacity(), 0.45);
    EXPECT_EQ(ring.sizeHint(), QSize(177, 177));
    ring.show();
    EXPECT_TRUE(ring.animate());
    // Hiding stops the animation and resets progress to 0, so the next showing starts from the
    // beginning.
    ring.hide();
    EXPECT_FALSE(ring.animate());
    EXPECT_EQ(ring.progress(), 0);
    ring.show();
    EXPECT_TRUE(ring.animate());
}

} // namespace

namespace {

// The prompt's alerts as the system dialogs draw them, to be looked at.
TEST_F(ContentViewTest, PromptAlertsRender)
{
    // Runs only when screenshots are wanted, and is skipped in ordinary runs.
    if (!uitest::screenshotsWanted())
        GTEST_SKIP() << "screenshots only";
    auto view = makeView();
    showView(*view);
    struct Shot {
        const char *name;
        Dialogs::Alert alert;
    };
    // The alerts are built from the prompt's own text functions, so the pictures show the words
    // the prompt uses. false gives the variant without an install button and cancel index 0, and
    // true gives the one with Install Menus and cancel index 1. -1 goes with the OK-only result
    // alerts.
    const QList<Shot> shots = {
        {"prompt-menus-unavailable",
         {{},
          FileManagerMenuPrompt::title(),
          FileManagerMenuPrompt::informativeText(false),
          Dialogs::AlertStyle::Information,
          FileManagerMenuPrompt::buttons(false),
          0}},
        {"prompt-menus-install",
         {{},
          FileManagerMenuPrompt::title(),
          FileManagerMenuPrompt::informativeText(true),
          Dialogs::AlertStyle::Information,
          FileManagerMenuPrompt::buttons(true),
          1}},
        {"prompt-menus-installed",
         {{},
          FileManagerMenuPrompt::installedTitle(),
          FileManagerMenuPrompt::installedText(),
          Dialogs::AlertStyle::Information,
          {QStringLiteral("OK")},
          -1}},
        {"prompt-menus-failed",
         {{},
          FileManagerMenuPrompt::failedTitle(),
          QStringLiteral("tarnwick-finder: the file-manager menus could not all be written"),
          Dialogs::AlertStyle::Warning,
          {QStringLiteral("OK")},
          -1}},
    };
    // The system dialogs draw real boxes here instead of the scripted recorder. The answer
    // callback ignores its result.
    SystemDialogs system;
    for (const Shot &shot : shots) {
        system.alert(view.get(), shot.alert, [](int) {});
        settle();
        // Each box is a child of the view, which is how it is found for its screenshot.
        QDialog *box = view->findChild<QDialog *>();
        ASSERT_NE(box, nullptr);
        uitest::saveScreenshot(*box, QString::fromLatin1(shot.name), box->size());
        // Each box is closed and deleted before the next alert, so findChild finds only the new
        // one.
        box->reject();
        settle();
    }
}

} // namespace
