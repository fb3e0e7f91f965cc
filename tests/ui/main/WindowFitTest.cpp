// Every window at its minimum size inside a desktop whose panel takes part of the screen: the
// window with its title bar fits the area left, a sheet is no taller than the window it belongs
// to, and no control lies outside its window (what does not fit scrolls within). The test runs
// again at scale 2 on a 1920×1080 screen (see tests/CMakeLists.txt).
#include "../wizard/WizardFixture.h"
#include "history/HistoryStore.h"
#include "ui/Screenshot.h"
#include "ui/kit/ScreenFit.h"
#include "ui/main/ContentView.h"
#include "ui/main/FileManagerMenuPrompt.h"
#include "ui/newtask/NewTaskSheet.h"
#include "ui/settings/SettingsView.h"
#include "ui/tools/HistoryView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace sk = settingkeys;

// A panel along the top of the screen, as most desktops have: the offscreen screen has none.
class PanelTakesRoom {
public:
    PanelTakesRoom()
    {
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        area = QSize(screen.width(), screen.height() - 27);
        screenfit::setAvailableAreaForTests(area);
    }
    ~PanelTakesRoom() { screenfit::setAvailableAreaForTests(std::nullopt); }
    QSize area;
};

bool insideAScrollArea(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        if (qobject_cast<const QScrollArea *>(up))
            return true;
    return false;
}

// The window with its frame fits the area; every control it shows outside its scroll areas lies
// inside it. Renders it at that size.
void expectFits(QWidget &window, const QSize &area, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    window.show();
    QApplication::processEvents();
    // A window that sizes itself to its content (the settings window) knows its size once shown.
    const QSize least = window.minimumSize().isEmpty() ? window.size() : window.minimumSize();
    const QSize framed = least.grownBy(screenfit::frameAllowance());
    EXPECT_LE(framed.width(), area.width());
    EXPECT_LE(framed.height(), area.height());
    window.resize(least);
    QApplication::processEvents();
    const QRect bounds = window.rect();
    for (QWidget *part : window.findChildren<QWidget *>()) {
        const bool control = qobject_cast<QAbstractButton *>(part) ||
                             qobject_cast<QLineEdit *>(part) || qobject_cast<QComboBox *>(part) ||
                             qobject_cast<QScrollArea *>(part);
        if (!control || !part->isVisibleTo(&window) || part->isWindow() ||
            insideAScrollArea(part, &window))
            continue;
        const QRect at(part->mapTo(&window, QPoint(0, 0)), part->size());
        EXPECT_TRUE(bounds.contains(at))
            << part->metaObject()->className() << " " << part->objectName().toStdString() << " at "
            << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in "
            << bounds.width() << "x" << bounds.height();
    }
    uitest::saveScreenshot(window, QStringLiteral("fit-%1-minimum").arg(name), window.size());
}

TEST(ScreenFit, EveryWindowFitsTheRoomThePanelLeavesAndScrollsWithin)
{
    PanelTakesRoom panel;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    MemoryDefaultsStore store;
    AppSettings settings(store);
    settings.defaults().setBool(FileManagerMenuPrompt::dismissedKey, true);
    AppState state(settings, quietAppEnvironment(folder.path()), {QStringLiteral("tarnwick-copy")});

    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Tarnwick Copy"));
    main.setMinimumSize(screenfit::bounded(main, ContentView::minimumWindowSize));
    auto *view = new ContentView(
        state, settings,
        ContentView::Environment{std::make_shared<ManualTimers>(),
                                 FileManagerMenus(folder.filePath(QStringLiteral("none")),
                                                  folder.filePath(QStringLiteral("data")))},
        &main);
    main.setCentralWidget(view);
    expectFits(main, panel.area, QStringLiteral("main"));

    // The sheets of the main window at its minimum: none hangs past it.
    NewTaskSheet newTask(state, settings, view);
    expectFits(newTask, panel.area, QStringLiteral("new-task"));
    EXPECT_LE(newTask.height(), main.height());
    HistoryStore history(folder.filePath(QStringLiteral("History")));
    HistoryView historySheet(history, view);
    expectFits(historySheet, panel.area, QStringLiteral("history"));
    EXPECT_LE(historySheet.height(), main.height());

    wizardtest::WizardWorld world;
    SetupWizardView wizard(world.state, world.settings, world.services(), view);
    expectFits(wizard, panel.area, QStringLiteral("wizard"));
    EXPECT_LE(wizard.height(), main.height());
    // Its last step reaches Save & Finish without leaving the window.
    wizardtest::WizardWorld::onStep(wizard, wizard::Step::savePreset);
    expectFits(wizard, panel.area, QStringLiteral("wizard-save"));

    // The settings window as the application makes it: a plain widget holding the view, which
    // grows while a preset is edited.
    QWidget settingsWindow;
    settingsWindow.setWindowTitle(QStringLiteral("Settings"));
    auto *layout = new QVBoxLayout(&settingsWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsServices services;
    services.secretExists = [](const QString &) { return false; };
    services.timers = std::make_shared<ManualTimers>();
    layout->addWidget(new SettingsView(state, settings, services, &settingsWindow));
    expectFits(settingsWindow, panel.area, QStringLiteral("settings"));
    SettingsPreset preset = settings.makePreset(QStringLiteral("Weddings"));
    settings.set(sk::presets, {preset});
    state.setSettingsPane(AppState::SettingsPane::memoryCard);
    state.setEditPresetID(preset.id);
    QApplication::processEvents();
    expectFits(settingsWindow, panel.area, QStringLiteral("settings-editing"));
    state.setEditPresetID(std::nullopt);
}

} // namespace
