// The settings window from the keyboard and a screen reader: its root a window named by its title,
// every pane's controls named and in a control role, and fields filled through their accessible
// interface reaching the settings.
#include "SettingsFixture.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/SettingsKeys.h"
#include "ui/AccessibilityWalk.h"
#include "ui/kit/InfoDot.h"
#include "ui/settings/SettingsRows.h"
#include "ui/settings/SettingsView.h"

#include <QSet>
#include <QTabWidget>

#include <memory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace settingstest;
namespace sk = settingkeys;

namespace {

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
        EXPECT_EQ(QSet<QString>(helps.begin(), helps.end()).size(), helps.size())
            << helps.join('\n').toStdString();
    }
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
    EXPECT_EQ(file.keysWrittenBy([&] { file.settings->set(sk::renamePattern, QStringLiteral("{n}")); }),
              QStringList{AppSettings::keyName(sk::renamePattern.key)});
    EXPECT_EQ(field->text(), QStringLiteral("{n}"));
}
