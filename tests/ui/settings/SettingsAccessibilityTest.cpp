// The settings window from the keyboard and a screen reader: its root a window named by its title,
// every pane's controls named apart and in a control role, pickers labelled, fields filled through
// their accessible interface reaching the settings, and the focus after "New preset…".
#include "SettingsFixture.h"
#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/SettingsKeys.h"
#include "support/QtPrinters.h"
#include "ui/AccessibilityWalk.h"
#include "ui/kit/InfoDot.h"
#include "ui/presets/PresetDetailView.h"
#include "ui/settings/FileKindMenu.h"
#include "ui/settings/PresetPanes.h"
#include "ui/settings/SettingsRows.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

using namespace settingstest;
namespace sk = settingkeys;

namespace {

// No secret is ever reported as present, and timers are a ManualTimers instance shared by pointer.
SettingsServices silentServices()
{
    SettingsServices services;
    services.cloud = CloudFormServices::live();
    services.secretExists = [](const QString &) { return false; };
    services.timers = std::make_shared<ManualTimers>();
    return services;
}

// The window as the application makes it: a plain widget holding the view.
struct SettingsWindow {
    // The view is parented to the window, which owns and deletes it. The window is shown so the
    // visibility and focus checks see real controls.
    explicit SettingsWindow(SettingsFile &file)
        : state(*file.settings, quietAppEnvironment(file.folder.path()),
                {QStringLiteral("tarnwick-copy")})
    {
        window.setWindowTitle(QStringLiteral("Settings"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SettingsView(state, *file.settings, silentServices(), &window);
        layout->addWidget(view);
        window.show();
    }

    // state is declared first, so it is built before the view that refers to it and destroyed
    // after the window has deleted that view.
    AppState state;
    QWidget window;
    SettingsView *view = nullptr;
};

} // namespace

TEST(SettingsAccessibility, TheRootIsAWindowNamedByItsTitle)
{
    SettingsFile file;
    SettingsWindow settings(file);
    EXPECT_EQ(uitest::accessibleRole(&settings.window), QAccessible::Window);
    EXPECT_EQ(uitest::accessibleName(&settings.window), QStringLiteral("Settings"));
}

// Each tab is made current and given an event pass so its pane is the one visible before the
// controls are walked.
TEST(SettingsAccessibility, EveryPaneHasOnlyNamedControlsInControlRoles)
{
    SettingsFile file;
    SettingsWindow settings(file);
    QTabWidget *tabs = settings.view->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QStringList found = uitest::problems(uitest::focusableControls(settings.window)) +
                                  uitest::problems(uitest::tabCycle(settings.window));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
        // Each help dot says which setting it explains: no two read the same.
        QStringList helps;
        for (InfoDot *dot : settings.window.findChildren<InfoDot *>())
            if (dot->isVisibleTo(&settings.window))
                helps.append(uitest::accessibleName(dot));
        // The set is smaller than the list only when two visible help dots share a name.
        EXPECT_EQ(QSet<QString>(helps.begin(), helps.end()).size(), helps.size())
            << helps.join('\n').toStdString();
    }
    // Back on the first tab, a full Tab cycle must pass through at least three controls.
    tabs->setCurrentIndex(0);
    const QList<uitest::FocusStop> stops = uitest::tabCycle(settings.window);
    EXPECT_GE(stops.size(), 3);
    EXPECT_TRUE(uitest::problems(stops).isEmpty()) << uitest::problems(stops).join('\n').toStdString();
}

TEST(SettingsAccessibility, FieldsFilledThroughTheirInterfaceReachTheSettings)
{
    SettingsFile file;
    // A field bound to a setting writes it, and follows the setting without writing it back.
    std::unique_ptr<QLineEdit> field(
        settingsui::boundLineEdit(*file.settings, sk::renamePattern, QStringLiteral("Pattern"), nullptr));
    uitest::setTextAccessibly(field.get(), QStringLiteral("{date}-{n}"));
    EXPECT_EQ(file.settings->get(sk::renamePattern), QStringLiteral("{date}-{n}"));
    // Changing the setting writes only its own key, which shows the field updated without writing
    // the value back.
    EXPECT_EQ(file.keysWrittenBy([&] { file.settings->set(sk::renamePattern, QStringLiteral("{n}")); }),
              QStringList{AppSettings::keyName(sk::renamePattern.key)});
    EXPECT_EQ(field->text(), QStringLiteral("{n}"));
}

// The cloud destination adds a third destination yet no kind menu. The last check expects exactly
// two menus.
TEST(SettingsAccessibility, EveryPaneNamesItsControlsApartAndLabelsItsPickers)
{
    SettingsFile file;
    // Two destinations with a kind menu each, and a cloud one: the menus read "All types" alike.
    file.settings->set(sk::destinationPath, QStringLiteral("/srv/Shoots"));
    file.settings->set(sk::extraDestinations, {QStringLiteral("/media/Backup")});
    CloudDestination cloud;
    cloud.name = QStringLiteral("Studio bucket");
    cloud.bucket = QStringLiteral("studio");
    file.settings->set(sk::cloudDestinations, {cloud});
    SettingsWindow settings(file);
    QTabWidget *tabs = settings.view->tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        SCOPED_TRACE(tabs->tabText(i).toStdString());
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        const QStringList found = uitest::sameNames(uitest::focusableControls(settings.window));
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    // The preset editor's panes.
    for (const PresetPane kind : {PresetPane::copying, PresetPane::files, PresetPane::naming,
                                  PresetPane::calendars, PresetPane::afterCopy}) {
        SCOPED_TRACE(presetPaneTitle(kind).toStdString());
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // Each preset pane gets its own window at a fixed size, so its controls are checked in
        // isolation.
        layout->addWidget(makePresetPane(kind, *file.settings, silentServices(), &window));
        window.resize(560, 900);
        window.show();
        QApplication::processEvents();
        const QList<uitest::FocusStop> stops = uitest::focusableControls(window);
        const QStringList found = uitest::sameNames(stops) + uitest::problems(stops);
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
    }
    // The kind menus say whose kinds they are.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(
        makePresetPane(PresetPane::copying, *file.settings, silentServices(), &window));
    QStringList menus;
    for (FileKindMenu *menu : window.findChildren<FileKindMenu *>())
        menus << uitest::accessibleName(menu);
    // The names are sorted so the check does not depend on the order findChildren returns.
    menus.sort();
    EXPECT_EQ(menus,
              (QStringList{QStringLiteral("File kinds for /media/Backup: All types"),
                           QStringLiteral("File kinds for the main destination: All types")}));
}

TEST(SettingsAccessibility, NewPresetPutsTheFocusInTheNameTypedNext)
{
    SettingsFile file;
    SettingsWindow settings(file);
    settings.view->tabs()->setCurrentIndex(1);
    // Qt tracks the focus widget only for the active window, so the test waits until the window is
    // active.
    QApplication::setActiveWindow(&settings.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings.window));
    // Three rounds of deferred deletes and event processing let replaced rows disappear and queued
    // focus changes land.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    };
    const auto pressOn = [&](const char *name) {
        auto *button = settings.window.findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // Focus is given with the Tab reason and the button is pressed with Return, as a keyboard
        // user would do it.
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Return);
        settle();
    };
    pressOn("newPreset");
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("newPresetName"));
    // Cancel gives the focus back to what opened the row.
    pressOn("cancelNewPreset");
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("newPreset"));

    // What is typed next is the name; Return makes the preset and opens it, the focus in its
    // editor.
    pressOn("newPreset");
    // The keys go to whatever has focus, so the preset is named "Weddings" only if the name field
    // holds the focus.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Weddings"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    const QList<SettingsPreset> presets = file.settings->get(sk::presets);
    ASSERT_EQ(presets.size(), 1);
    EXPECT_EQ(presets[0].name, QStringLiteral("Weddings"));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    auto *editor = settings.window.findChild<PresetDetailView *>();
    ASSERT_NE(editor, nullptr);
    // After Return the focus must sit inside the preset editor, not merely somewhere in the
    // window.
    EXPECT_TRUE(editor->isAncestorOf(focused)) << focused->objectName().toStdString();
}
