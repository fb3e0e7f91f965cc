#pragma once

// The main window's root view: the backdrop, the header (logo, running-tasks chip, Wizard button,
// settings gear), the sidebar of the four tools and the selected tool's content. The Copy Card
// tool is built here: one task card per card task, or the empty state. It presents the window's
// sheets (setup wizard, new copy task, history) from the application state's flags, takes the
// tarnwick:// hand-offs and, shortly after it appears, offers the file-manager menus.

#include "app/AppState.h"
#include "ui/main/FileManagerMenus.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSize>
#include <QUuid>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class AppSettings;
class FileManagerMenuPrompt;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SettingsPaneLink;
class StatChip;
class TaskCardView;
class ToolTab;
class AccentButtonStyle;

class ContentView : public QWidget {
    Q_OBJECT

public:
    enum class Tool { copy, files, rename, scheduled };
    Q_ENUM(Tool)
    static constexpr std::array<Tool, 4> allTools{Tool::copy, Tool::files, Tool::rename,
                                                  Tool::scheduled};
    // The main window's minimum, in points, where the screen offers that much
    // (screenfit::bounded): every card content fits its width.
    static constexpr QSize minimumWindowSize{780, 560};
    // The tab's title (the tool's name) and its symbol.
    static QString title(Tool tool);
    static QString symbolName(Tool tool);

    // What the view uses of its surroundings; tests replace it.
    struct Environment {
        std::shared_ptr<AppTimers> timers;
        FileManagerMenus menus;

        // The wall clock, tarnwick-finder beside this program and the user's data folder.
        static Environment live();
    };

    ContentView(AppState &state, AppSettings &settings, QWidget *parent = nullptr);
    ContentView(AppState &state, AppSettings &settings, Environment environment,
                QWidget *parent = nullptr);
    ~ContentView() override;

    Tool selectedTool() const { return m_selectedTool; }
    void setSelectedTool(Tool tool);
    // Whether the new-task sheet is wanted (it shows while the view is shown).
    bool showNewTask() const { return m_showNewTask; }
    void setShowNewTask(bool show);

    // A URL of the application's scheme: "copy-from" or "copy-to" with the query item "path"
    // naming an existing folder sets the pending source or destination and opens the Copy Files
    // tool. Anything else is ignored. Returns whether the URL was taken.
    bool openURL(const QString &text);

    // Run each time the view appears: offers the file-manager menus unless declined for good.
    void promptFinderExtension();

    // The sheets now open, for whoever needs to reach them (none when closed).
    QDialog *setupWizardSheet() const { return m_wizardSheet; }
    QDialog *newTaskSheet() const { return m_newTaskSheet; }
    QDialog *historySheet() const { return m_historySheet; }

Q_SIGNALS:
    void selectedToolChanged(ContentView::Tool tool);
    void showNewTaskChanged(bool show);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSidebar();
    QWidget *buildCopyTool();
    QWidget *buildEmptyState();
    QWidget *toolPage(Tool tool);

    void showRunningCount();
    void showToolChrome();
    void dropGoneCards();
    void scheduleCardRefresh();
    void refreshCards();
    void syncSheets();
    void syncSheet(QPointer<QDialog> &sheet, bool wanted,
                   const std::function<QDialog *()> &make, const std::function<void()> &closed);

    AppState &m_state;
    AppSettings &m_settings;
    Environment m_environment;
    Tool m_selectedTool = Tool::copy;
    bool m_showNewTask = false;

    StatChip *m_runningChip = nullptr;
    AccentButtonStyle *m_wizardButton = nullptr;
    SettingsPaneLink *m_settingsLink = nullptr;
    std::array<ToolTab *, 4> m_tabs{};
    QStackedWidget *m_toolStack = nullptr;
    std::array<QWidget *, 4> m_toolPages{};
    QStackedWidget *m_copyStack = nullptr;
    QScrollArea *m_cardScroll = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QHash<QUuid, QPointer<TaskCardView>> m_cards;
    bool m_cardRefreshQueued = false;
    QPointer<QDialog> m_wizardSheet;
    QPointer<QDialog> m_newTaskSheet;
    QPointer<QDialog> m_historySheet;
    FileManagerMenuPrompt *m_menuPrompt = nullptr;
};
