// The tray icon offscreen: the menu built when it opens matches the model line for line, its
// actions reach the shell's, and the icon follows `menuBarIcon` without a restart.

#include "shell/SuiteStatusItem.h"

#include "model/AppSettings.h"
#include "model/SettingsKeys.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace sk = settingkeys;

namespace {

using Kind = SuiteMenuEntry::Kind;

TEST(SuiteStatusItem, BuildsTheModelsMenuWhenItOpensAndFollowsMenuBarIcon)
{
    AppSettings &settings = AppSettings::shared();
    // The icon starts shown; the end of the test toggles it.
    settings.set(sk::menuBarIcon, true);
    // One enabled job running from 22 to 6, across midnight.
    BackupJob night;
    night.name = QStringLiteral("night");
    night.startHour = 22;
    night.endHour = 6;
    night.enabled = true;
    settings.set(sk::backupJobs, {night});

    // A fixed zone and clock: at 21:00 the next backup is today at 22:00.
    const QTimeZone zone(QByteArrayLiteral("Europe/London"));
    const QDateTime now(QDate(2026, 3, 10), QTime(21, 0), zone);
    SuiteStatusMenu::Environment environment;
    environment.taskPhases = [] { return QList{TaskPhase::copying(), TaskPhase::ready()}; };
    // Only tarnwick-view counts as installed.
    environment.isInstalled = [](const QString &id) {
        return id == QLatin1String("tarnwick-view");
    };
    environment.timeZone = zone;

    int mainOpened = 0;
    int checks = 0;
    // The item is shared, so this test's settings and sources stay with it afterwards.
    SuiteStatusItem &item = SuiteStatusItem::shared();
    item.setMenuSources(environment, [now] { return now; });
    item.install([&] { ++mainOpened; }, [&] { ++checks; });
    item.install({}, {}); // a later showing without actions keeps the stored ones
    ASSERT_NE(item.trayIcon(), nullptr);
    ASSERT_EQ(item.trayIcon()->contextMenu(), item.menu());
    EXPECT_TRUE(item.trayIcon()->isVisible());
    EXPECT_FALSE(item.trayIcon()->icon().isNull());

    // The menu is built on aboutToShow; emitting the signal twice checks that it is built again
    // rather than grown.
    Q_EMIT item.menu()->aboutToShow();
    Q_EMIT item.menu()->aboutToShow(); // rebuilt, not appended to
    // A fresh menu model over the same settings and sources gives the entries that the built menu
    // must match line for line.
    const QList<SuiteMenuEntry> expected = SuiteStatusMenu(settings, environment).entries(now);
    ASSERT_EQ(expected.size(), 8);
    EXPECT_EQ(expected[1].text, QStringLiteral("Next backup: today 22:00"));
    const QList<QAction *> actions = item.menu()->actions();
    ASSERT_EQ(actions.size(), expected.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(actions[i]->isSeparator(), expected[i].kind == Kind::separator);
        if (expected[i].kind == Kind::separator)
            continue;
        EXPECT_EQ(actions[i]->text(), expected[i].text);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
        EXPECT_TRUE(actions[i]->shortcut().isEmpty());
        // Each action's data holds its entry's desktop id.
        EXPECT_EQ(actions[i]->data().toString(), expected[i].desktopId);
    }

    // Triggers every action whose entry has the given kind.
    auto trigger = [&](Kind kind) {
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (expected[i].kind == kind)
                actions[i]->trigger();
        }
    };
    trigger(Kind::openMain);
    trigger(Kind::checkForUpdates);
    // One call each shows the actions reached the first install's callbacks.
    EXPECT_EQ(mainOpened, 1);
    EXPECT_EQ(checks, 1);

    // Visibility follows the setting as soon as it changes, with no reinstall.
    settings.set(sk::menuBarIcon, false);
    EXPECT_FALSE(item.trayIcon()->isVisible());
    settings.set(sk::menuBarIcon, true);
    EXPECT_TRUE(item.trayIcon()->isVisible());
}

} // namespace

namespace {

TEST(SuiteStatusItem, TheTrayGlyphIsCompiledIn)
{
    // The icon comes from the Qt resource system, so it is present only if compiled into the
    // binary; a 22 × 22 pixmap must also render.
    const QIcon icon(QStringLiteral(":/icons/MenuBarIcon.svg"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(22, 22).isNull());
}

} // namespace
