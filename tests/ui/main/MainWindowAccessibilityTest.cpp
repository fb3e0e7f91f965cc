// The main window from the keyboard and a screen reader: a window named by its title, the tools as
// a page tab list whose tabs switch the page, every Tab stop a named control (no container takes
// the focus) on each tool, and Return pressing the focused button.
#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "copy/fakes/CopyTaskControllerProbe.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/TestEnvironment.h"
#include "ui/AccessibilityWalk.h"
#include "ui/ScriptedDialogs.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/main/ContentView.h"
#include "ui/main/FileManagerMenuPrompt.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/main/ToolTab.h"

#include <QApplication>
#include <QMainWindow>
#include <QSet>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Tool = ContentView::Tool;

struct MainWindowAccessibility : ::testing::Test {
    QTemporaryDir folder;
    AppSettings &settings = AppSettings::shared();
    std::shared_ptr<ManualTimers> timers = std::make_shared<ManualTimers>();
    std::unique_ptr<AppState> state;
    uitest::ScriptedDialogs dialogs;
    QMainWindow window;
    ContentView *view = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The file-manager menu prompt stays away: it is not what these tests look at.
        settings.defaults().setBool(FileManagerMenuPrompt::dismissedKey, true);
        state = std::make_unique<AppState>(settings, quietAppEnvironment(folder.path(), timers),
                                           QStringList{QStringLiteral("tarnwick-copy")});
        SettingsPaneLink::setWindowOpener([] {});
        window.setWindowTitle(QStringLiteral("Tarnwick Copy"));
        view = new ContentView(*state, settings,
                               ContentView::Environment{
                                   timers, FileManagerMenus(folder.filePath(QStringLiteral("none")),
                                                            folder.filePath(QStringLiteral("data")))},
                               &window);
        window.setCentralWidget(view);
        window.resize(960, 640);
    }

    void TearDown() override
    {
        SettingsPaneLink::setWindowOpener(nullptr);
        settings.defaults().remove(FileManagerMenuPrompt::dismissedKey);
    }

    QList<ToolTab *> tabs() const { return view->findChildren<ToolTab *>(); }
};

TEST_F(MainWindowAccessibility, TheWindowIsNamedByItsTitle)
{
    EXPECT_EQ(uitest::accessibleRole(&window), QAccessible::Window);
    EXPECT_EQ(uitest::accessibleName(&window), QStringLiteral("Tarnwick Copy"));
}

TEST_F(MainWindowAccessibility, ToolsAreAPageTabListWhoseTabsSwitchThePage)
{
    QWidget *sidebar = view->findChild<QWidget *>(QStringLiteral("sidebar"));
    ASSERT_NE(sidebar, nullptr);
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(sidebar);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Tools"));

    const auto selectedTabs = [&] {
        QStringList selected;
        int pageTabs = 0;
        for (int i = 0; i < list->childCount(); ++i) {
            QAccessibleInterface *child = list->child(i);
            if (!child || child->role() != QAccessible::PageTab)
                continue;
            ++pageTabs;
            if (child->state().selected)
                selected << child->text(QAccessible::Name);
        }
        EXPECT_EQ(pageTabs, 4);
        return selected;
    };
    EXPECT_EQ(selectedTabs(), QStringList{tabs().at(0)->text()});

    auto *stack = view->findChild<QStackedWidget *>(QStringLiteral("toolContent"));
    ASSERT_NE(stack, nullptr);
    QList<QWidget *> pages;
    for (const int index : {2, 1, 1, 3, 0}) {
        ToolTab *tab = tabs().at(index);
        SCOPED_TRACE(tab->text().toStdString());
        // The tab's own action (a screen reader's or voice control's "press") switches the page.
        uitest::doAccessibleAction(tab, QAccessibleActionInterface::pressAction());
        QApplication::processEvents();
        EXPECT_EQ(view->selectedTool(), ContentView::allTools[std::size_t(index)]);
        EXPECT_EQ(selectedTabs(), QStringList{tab->text()});
        EXPECT_TRUE(tab->isChecked());
        pages.append(stack->currentWidget());
    }
    // Each tool its own page; the repeated one the same.
    EXPECT_EQ(QSet<QWidget *>(pages.begin(), pages.end()).size(), 4);
    EXPECT_EQ(pages.at(1), pages.at(2));
    // A click on the selected tab leaves it selected.
    tabs().at(0)->click();
    EXPECT_EQ(selectedTabs(), QStringList{tabs().at(0)->text()});
    // Down moves to the next tab and switches the page.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    tabs().at(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs().at(0), Qt::Key_Down);
    EXPECT_EQ(view->selectedTool(), ContentView::allTools[1]);
    EXPECT_EQ(selectedTabs(), QStringList{tabs().at(1)->text()});
}

TEST_F(MainWindowAccessibility, EveryTabStopOnEveryToolIsANamedControl)
{
    // A task, so the card list (a scroll area) is up.
    CopyTaskController *task = state->makeTask(std::nullopt, false);
    ASSERT_NE(task, nullptr);
    QApplication::processEvents();
    for (ToolTab *tab : tabs()) {
        SCOPED_TRACE(tab->text().toStdString());
        tab->click();
        QApplication::processEvents();
        const QList<uitest::FocusStop> stops = uitest::tabCycle(window);
        // The tab list is one stop; the arrows move within it.
        EXPECT_GE(stops.size(), 2);
        EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
        // Every button of the tool (and of its card) says what it does, each its own words.
        const QStringList same = uitest::sameNames(stops);
        EXPECT_TRUE(same.isEmpty()) << same.join('\n').toStdString();
        int toolStops = 0;
        for (const uitest::FocusStop &stop : stops) {
            EXPECT_NE(stop.widget, view) << "the root view is no Tab stop";
            toolStops += qobject_cast<ToolTab *>(stop.widget) ? 1 : 0;
        }
        EXPECT_EQ(toolStops, 1) << "the tool list is one Tab stop";
    }
}

TEST_F(MainWindowAccessibility, TheSelectedToolIsTheListsTabStopHoweverItWasChosen)
{
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The window opens on the selected tool (no container holds the focus).
    EXPECT_EQ(QApplication::focusWidget(), tabs().at(0));

    // A keyboard user on the list clicks Backup with the mouse: the focus follows the selection,
    // and the arrows move on from there.
    tabs().at(0)->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(tabs().at(3), Qt::LeftButton);
    EXPECT_EQ(view->selectedTool(), Tool::scheduled);
    EXPECT_EQ(QApplication::focusWidget(), tabs().at(3));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(view->selectedTool(), Tool::rename);
    EXPECT_EQ(QApplication::focusWidget(), tabs().at(2));

    // A screen reader's press, and a hand-off that opens a tool by itself, do the same.
    uitest::doAccessibleAction(tabs().at(1), QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QApplication::focusWidget(), tabs().at(1));
    view->setSelectedTool(Tool::copy);
    EXPECT_EQ(QApplication::focusWidget(), tabs().at(0));
    for (ToolTab *tab : tabs())
        EXPECT_EQ(tab->focusPolicy(), tab->isChecked() ? Qt::TabFocus : Qt::NoFocus)
            << tab->text().toStdString();
}

TEST_F(MainWindowAccessibility, ReturnPressesTheFocusedButton)
{
    auto *wizard = view->findChild<AccentButtonStyle *>(QStringLiteral("wizardButton"));
    ASSERT_NE(wizard, nullptr);
    window.show();
    EXPECT_TRUE(uitest::returnPresses(wizard));
    EXPECT_TRUE(state->showSetupWizard());
    state->setShowSetupWizard(false);

    ToolTab *rename = tabs().at(2);
    rename->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rename, Qt::Key_Return);
    EXPECT_EQ(view->selectedTool(), Tool::rename);
}

} // namespace
