// The settings window's frame: its tabs follow AppState's pane, and its height follows the preset
// editor.
#include "SettingsFixture.h"

#include "app/AppState.h"
#include "app/ManualTimers.h"
#include "model/SettingsSync.h"
#include "ui/settings/AppBehaviorSettings.h"
#include "ui/settings/SettingsView.h"

#include <QTabBar>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace settingstest;
using Pane = AppState::SettingsPane;

namespace {

SettingsServices quietServices()
{
    SettingsServices services;
    services.cloud = CloudFormServices::live();
    services.secretExists = [](const QString &) { return false; };
    services.timers = std::make_shared<ManualTimers>();
    return services;
}

} // namespace

TEST(SettingsFrame, OpensOnThePaneAppStateAsksForAndWritesTheChosenOne)
{
    SettingsFile file;
    AppState state(*file.settings, quietAppEnvironment(file.folder.path()),
                   {QStringLiteral("tarnwick-copy")});
    state.setSettingsPane(Pane::copyFiles);
    SettingsView view(state, *file.settings, quietServices());
    QTabWidget *tabs = view.tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Copy Memory Card"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Copy Files"));
    EXPECT_EQ(tabs->currentIndex(), 2);

    tabs->setCurrentIndex(1);
    EXPECT_EQ(state.settingsPane(), Pane::memoryCard);
    state.setSettingsPane(Pane::general);
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Choosing a tab writes no setting.
    EXPECT_EQ(file.keysWrittenBy([&] { tabs->setCurrentIndex(2); }), QStringList());
}

TEST(SettingsFrame, GrowsWhileAPresetIsEdited)
{
    SettingsFile file;
    AppState state(*file.settings, quietAppEnvironment(file.folder.path()),
                   {QStringLiteral("tarnwick-copy")});
    SettingsView view(state, *file.settings, quietServices());
    EXPECT_EQ(view.size(), QSize(560, 560));
    state.setEditPresetID(QUuid::createUuid());
    EXPECT_EQ(view.size(), QSize(560, 620));
    state.setEditPresetID(std::nullopt);
    EXPECT_EQ(view.size(), QSize(560, 560));
}

TEST(SettingsFrame, TheGeneralPaneKnowsWhetherAKeyIsStored)
{
    SettingsFile file;
    AppState state(*file.settings, quietAppEnvironment(file.folder.path()),
                   {QStringLiteral("tarnwick-copy")});
    for (bool stored : {false, true}) {
        SettingsServices services = quietServices();
        services.secretExists = [stored](const QString &account) {
            return stored && account == QStringLiteral("claude-api-key");
        };
        SettingsView view(state, *file.settings, services);
        auto *general = view.findChild<AppBehaviorSettings *>();
        ASSERT_NE(general, nullptr);
        EXPECT_EQ(general->keyExists(), stored);
        auto *field = view.findChild<QLineEdit *>(QStringLiteral("claudeKey"));
        EXPECT_EQ(field->placeholderText() ==
                      QStringLiteral("Key saved — paste a new one to replace it"),
                  stored);
    }
}
