// The application shell with recording neighbours: the start-up order, the one application state
// of both windows, the menus and what they do, and hand-offs reaching the open main window.

#include "shell/NocthavenCopyApp.h"

#include "app/AppState.h"
#include "app/FinderServicesProvider.h"
#include "app/ManualTimers.h"
#include "app/ProductLinks.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Updater.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"
#include "ui/kit/Dialogs.h"
#include "ui/main/ContentView.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/settings/SettingsView.h"
#include "ui/tools/CopyFilesView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

namespace sk = settingkeys;

// Fixture that stands in for the shell's platform hooks. Every hook it hands out appends its name
// to `calls`, and the tray callbacks, opened links and update results are kept, so a test can
// check what reached each neighbour and in which order.
struct ShellTest : ::testing::Test {
    // Temporary folder for the application state's files and, in the damaged-settings test, for
    // the settings file; SetUp fails the test if it could not be made.
    QTemporaryDir folder;
    // Hook names in the order the app called them; tests clear it before each phase they check.
    QStringList calls;
    // Update feed handed to every updater made; it is empty by default, which the menu test reads
    // as no check being possible. It is read when the updater is made, so a test sets it before
    // start().
    QUrl feed;
    // Filled by installStatusItem, so a test can call what the tray's menu would; empty until the
    // main window first comes up.
    std::function<void()> trayOpenMain;
    std::function<void()> trayCheckForUpdates;
    // Every link passed to openExternal, in order.
    QList<QUrl> opened;
    // Each update outcome shown, with the window it was shown over kept at the same index in
    // resultParents.
    QList<UpdateCheckResult> results;
    QList<QWidget *> resultParents;
    // The settings hook returns a reference to whatever this points at, so that object must
    // outlive the app; tests reset the app before clearing this.
    AppSettings *ownSettings = nullptr; // none: the shared settings

    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Builds the hooks afresh for each app; every lambda captures this, so the fixture must
    // outlive the app it is given to. The services provider, application state and updater are
    // real objects, and only their making is recorded.
    NocthavenCopyApp::Environment environment()
    {
        NocthavenCopyApp::Environment recorded;
        recorded.makeFinderServices = [this](std::function<void()> activate) {
            calls << QStringLiteral("finder services");
            return std::make_unique<FinderServicesProvider>(std::move(activate));
        };
        recorded.makeAppState = [this](AppSettings &settings, const QStringList &arguments) {
            calls << QStringLiteral("application state");
            // quietAppEnvironment keeps the state's files inside the temporary folder.
            return std::make_unique<AppState>(settings, quietAppEnvironment(folder.path()),
                                              arguments);
        };
        recorded.settings = [this]() -> AppSettings & {
            calls << QStringLiteral("settings");
            return ownSettings ? *ownSettings : AppSettings::shared();
        };
        // The feed address the app passes in is ignored in favour of the fixture's `feed`; the
        // version is recorded, so with start()'s configuration the entry reads "updater 1.4.0".
        recorded.makeUpdater = [this](const QUrl &, const QString &version) {
            calls << QStringLiteral("updater ") + version;
            auto updater = std::make_unique<Updater>(feed, version);
            // Only a real feed needs the test certificates, which let the updater accept the
            // loopback server's certificate.
            if (!feed.isEmpty())
                updater->setSslConfiguration(
                    testsupport::TestCertificates::shared().clientConfiguration());
            return updater;
        };
        recorded.setLoginItemEnabled = [this](bool enabled) {
            calls << (enabled ? QStringLiteral("login item on") : QStringLiteral("login item off"));
        };
        // Called each time the main window is shown; the latest pair of callbacks replaces the
        // earlier one.
        recorded.installStatusItem = [this](std::function<void()> openMain,
                                            std::function<void()> checkForUpdates) {
            calls << QStringLiteral("status item");
            trayOpenMain = std::move(openMain);
            trayCheckForUpdates = std::move(checkForUpdates);
        };
        recorded.openExternal = [this](const QUrl &url) { opened << url; };
        recorded.showUpdateResult = [this](QWidget *parent, const UpdateCheckResult &result) {
            results << result;
            resultParents << parent;
        };
        return recorded;
    }

    // The only launch argument is the program's own name, so nothing is handed over at start; the
    // feed in effect at this call is the one used.
    std::unique_ptr<NocthavenCopyApp> start()
    {
        return std::make_unique<NocthavenCopyApp>(
            NocthavenCopyApp::Configuration{
                QStringLiteral("1.4.0"), feed, {QStringLiteral("tarnwick-copy")}},
            environment());
    }

    // Counts top-level widgets named "main", so a second main window made by mistake shows up as
    // 2.
    static int mainWindows()
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->objectName() == QStringLiteral("main") ? 1 : 0;
        return count;
    }
};

TEST_F(ShellTest, StartsInOrderAndMakesTheStateWhenAWindowFirstNeedsIt)
{
    // Starting with the login item off makes the last start-up call "login item off".
    AppSettings::shared().set(sk::openAtLogin, false);
    auto app = start();
    // Start-up makes the services provider, reads the settings, makes the updater and sets the
    // login item, in that order, but makes no application state yet.
    EXPECT_EQ(calls,
              (QStringList{"finder services", "settings", "updater 1.4.0", "login item off"}));
    EXPECT_FALSE(app->hasAppState());

    calls.clear();
    app->showMainWindow();
    // The first showing makes the state, then installs the tray item.
    EXPECT_EQ(calls, (QStringList{"application state", "status item"}));
    QMainWindow &window = app->mainWindow();
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
    EXPECT_EQ(window.minimumSize(), QSize(780, 560));
    EXPECT_EQ(window.centralWidget(), &app->contentView());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(AppState::current(), &app->appState());

    // The settings window shares that one state; nothing is made twice.
    calls.clear();
    app->showSettingsWindow();
    EXPECT_TRUE(app->settingsWindow().isVisible());
    EXPECT_NE(app->settingsWindow().findChild<SettingsView *>(), nullptr);
    app->showMainWindow();
    // Showing the main window again installs the tray item again but makes no new state, since the
    // settings window already brought it about.
    EXPECT_EQ(calls, (QStringList{"status item"}));
    EXPECT_EQ(mainWindows(), 1);

    // A settings link in a window opens that same settings window on its pane.
    app->settingsWindow().close();
    // The link goes through the state; the shell answers by showing its settings window, and the
    // state keeps the chosen pane.
    SettingsPaneLink::open(app->appState(), AppState::SettingsPane::copyFiles);
    EXPECT_TRUE(app->settingsWindow().isVisible());
    EXPECT_EQ(app->appState().settingsPane(), AppState::SettingsPane::copyFiles);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarnwick Copy"));
}

// Each key is tried on a freshly shown settings window; the window must be active for the key to
// reach it, hence the wait.
TEST_F(ShellTest, TheSettingsWindowIsTitledAndClosesWithEscapeOrCtrlW)
{
    auto app = start();
    app->showMainWindow();
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        app->showSettingsWindow();
        QWidget &window = app->settingsWindow();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Settings"));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keySequence(&window, key);
        EXPECT_FALSE(window.isVisible());
    }
}

// Repeated values show the hook is called at every start, not only when the setting changes;
// setting the login item is start-up's last call, so calls.last() holds it.
TEST_F(ShellTest, SetsTheLoginItemAtEveryStartAlsoWhenUnchanged)
{
    for (const bool openAtLogin : {true, true, false, false}) {
        AppSettings::shared().set(sk::openAtLogin, openAtLogin);
        calls.clear();
        auto app = start();
        EXPECT_EQ(calls.last(),
                  openAtLogin ? QStringLiteral("login item on") : QStringLiteral("login item off"));
    }
}

TEST_F(ShellTest, MenusHoldTheirCommandsInOrder)
{
    auto app = start();
    // The menus exist from start, before the main window has been shown.
    const QList<QAction *> menus = app->mainWindow().menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    struct Item {
        QString text;
        QKeySequence shortcut;
    };
    // An empty text marks a separator, which also carries no shortcut.
    const QList<QPair<QString, QList<Item>>> expected = {
        {"File",
         {{"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
          {"Check for Updates…", {}},
          {"", {}},
          {"History…", QKeySequence(Qt::CTRL | Qt::Key_Y)},
          {"", {}},
          {"Quit Tarnwick Copy", QKeySequence(Qt::CTRL | Qt::Key_Q)}}},
        {"Help", {{"Tarnwick Copy Help", {}}, {"Contact the Developer…", {}}}},
    };
    for (qsizetype m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE(expected[m].first.toStdString());
        EXPECT_EQ(menus[m]->text(), expected[m].first);
        const QList<QAction *> items = menus[m]->menu()->actions();
        ASSERT_EQ(items.size(), expected[m].second.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->isSeparator(), expected[m].second[i].text.isEmpty());
            EXPECT_EQ(items[i]->text(), expected[m].second[i].text);
            EXPECT_EQ(items[i]->shortcut(), expected[m].second[i].shortcut);
        }
    }

    // Index 3 is History… and index 0 is Settings…, counting the separator at index 2.
    const QList<QAction *> file = menus[0]->menu()->actions();
    file[3]->trigger();
    // History… works through the application state's showHistory flag.
    EXPECT_TRUE(app->appState().showHistory());
    file[0]->trigger();
    EXPECT_TRUE(app->settingsWindow().isVisible());
    // The help items are triggered in menu order, so the links opened must come in that order.
    for (QAction *help : menus[1]->menu()->actions())
        help->trigger();
    EXPECT_EQ(opened, (QList<QUrl>{productlinks::helpPage(), productlinks::developerMail()}));
}

TEST_F(ShellTest, CheckForUpdatesFollowsTheUpdater)
{
    {
        // The app without a feed ends at the close of this block, before the one with a server
        // starts.
        auto withoutFeed = start();
        // The second File item is Check for Updates….
        QAction *check = withoutFeed->mainWindow().menuBar()->actions()[0]->menu()->actions()[1];
        EXPECT_FALSE(check->isEnabled()) << "no feed address: no check can start";
    }

    const testsupport::TestCertificates &certificates = testsupport::TestCertificates::shared();
    ASSERT_TRUE(certificates.isValid()) << certificates.errorString().toStdString();
    testsupport::LoopbackHttpServer server(certificates.server().serverConfiguration());
    ASSERT_TRUE(server.isListening());
    // A held 404 reply keeps the check running until releaseHeldReplies, so its disabled item can
    // be seen.
    testsupport::CannedReply held;
    held.status = 404;
    held.hold = true;
    server.setReply("GET", "/appcast.xml", held);
    feed = server.url(QStringLiteral("/appcast.xml"));
    auto app = start();
    app->showMainWindow();
    QAction *check = app->mainWindow().menuBar()->actions()[0]->menu()->actions()[1];
    EXPECT_TRUE(check->isEnabled());

    check->trigger();
    EXPECT_FALSE(check->isEnabled()) << "disabled while a check runs";
    // The reply is released only once the request has come in, since before then nothing is held.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().isEmpty(); }));
    server.releaseHeldReplies();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }));
    // The 404 ends as a failed check, shown over the main window, and the item is enabled again.
    EXPECT_EQ(results.first().kind, UpdateCheckResult::Kind::failed);
    EXPECT_EQ(resultParents.first(), &app->mainWindow());
    EXPECT_TRUE(check->isEnabled());

    // The tray's item asks the same updater.
    ASSERT_TRUE(trayCheckForUpdates);
    // The tray callback disables the same menu item, so both run through one updater; its second
    // request is also held until released.
    trayCheckForUpdates();
    EXPECT_FALSE(check->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 2; }));
    server.releaseHeldReplies();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results.size() == 2; }));
}

TEST_F(ShellTest, HandOffsReachTheOneMainWindowWhichClosingDoesNotEnd)
{
    // The folder name has a space, which the percent-encoding in the URL carries.
    const QString shoot = folder.filePath(QStringLiteral("Shoot 5"));
    ASSERT_TRUE(QDir().mkpath(shoot));
    const QByteArray url = "tarnwick://copy-to?path=" + QUrl::toPercentEncoding(shoot);

    auto app = start();
    // The shell turns quitOnLastWindowClosed off, so closing the main window leaves the app
    // running.
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    app->receive(QByteArray()); // a plain launch: the window comes up
    QMainWindow *window = &app->mainWindow();
    ContentView *view = &app->contentView();
    EXPECT_TRUE(window->isVisible());

    window->close();
    EXPECT_FALSE(window->isVisible());
    // A hand-off to a closed window brings back the same window and content view instead of making
    // new ones.
    app->receive(url);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&app->mainWindow(), window);
    EXPECT_EQ(&app->contentView(), view);
    EXPECT_EQ(mainWindows(), 1);
    // The window's Copy Files tool takes the folder into its form.
    const auto copyFilesTool = [&] { return view->findChild<CopyFilesView *>(); };
    ASSERT_NE(copyFilesTool(), nullptr);
    EXPECT_EQ(copyFilesTool()->setupDestination(), QUrl::fromLocalFile(shoot));
    // The copy-files flag is not left set once the tool has the folder.
    EXPECT_FALSE(app->appState().openCopyFiles());

    // Refused hand-offs still bring the window up but change nothing.
    app->appState().setOpenCopyFiles(false);
    window->close();
    // The folder "gone" was never made, so this hand-off is refused.
    app->receive("tarnwick://copy-from?path=" +
                 QUrl::toPercentEncoding(folder.filePath(QStringLiteral("gone"))));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(app->appState().pendingTaskSource());
    EXPECT_FALSE(app->appState().openCopyFiles());

    // The tray's "Open Tarnwick Copy" and a card's activation request show the same window.
    for (const auto &reopen : std::initializer_list<std::function<void()>>{
             [&] { trayOpenMain(); }, [&] { Q_EMIT app->appState().activationRequested(); }}) {
        window->close();
        reopen();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(mainWindows(), 1);
    }

    // The services provider activates the application before it hands the folder over.
    window->close();
    // The provider was made with the shell's activate callback, so the closed window comes back
    // and the Copy Files tool gets the folder as its source.
    app->finderServices().copyFromHere({QUrl::fromLocalFile(shoot)});
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(copyFilesTool()->setupSource(), QUrl::fromLocalFile(shoot));
}

// Records the alerts it is asked for and answers none; panels are not expected here.
struct RecordedAlerts : Dialogs {
    // One alert request: the window it was asked over and what it was to say.
    struct Shown {
        QWidget *parent;
        Alert alert;
    };
    QList<Shown> shown;

    // Becomes the current Dialogs for its own lifetime and clears that when destroyed, so it must
    // be made before the app that shows the alert.
    RecordedAlerts() { Dialogs::setCurrent(this); }
    ~RecordedAlerts() override { Dialogs::setCurrent(nullptr); }
    // The done callback is never called, so each alert stays unanswered.
    void alert(QWidget *parent, const Alert &alert, AlertDone) override
    {
        shown.append({parent, alert});
    }
    // Any file panel asked for fails the test.
    void openFile(QWidget *, const FilePanel &, PathDone) override { ADD_FAILURE(); }
    void openFolder(QWidget *, const FilePanel &, PathDone) override { ADD_FAILURE(); }
    void saveFile(QWidget *, const FilePanel &, PathDone) override { ADD_FAILURE(); }
};

TEST_F(ShellTest, ADamagedSettingsFileIsNamedOnceWhenTheWindowFirstComesUp)
{
    // The settings file lies under the fixture's folder; its parent folder is made first.
    const QString path = folder.filePath(QStringLiteral("TarnwickCopy/defaults.json"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    struct Case {
        const char *what;
        QByteArray content;
    };
    // Truncated JSON, binary bytes (the explicit length keeps what follows the embedded NUL bytes)
    // and an empty file each count as unreadable.
    const QList<Case> cases{
        {"cut short", R"({"version": 1, "values": {"presets": {"type": "data", "val)"},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0garbage", 16)},
        {"empty", QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.content);
        }
        // Reading the damaged file moves it aside, and movedAsidePath names where: the original
        // name with ".unreadable-" and a suffix.
        JsonDefaultsStore store(path);
        AppSettings settings(store);
        ownSettings = &settings;
        const QString kept = store.movedAsidePath();
        ASSERT_TRUE(kept.startsWith(path + QStringLiteral(".unreadable-")));
        ASSERT_TRUE(QFileInfo::exists(kept));

        // Installed before the app starts, so an alert at start would be recorded.
        RecordedAlerts dialogs;
        auto app = start();
        EXPECT_TRUE(dialogs.shown.isEmpty()) << "said in the window, once it is there";
        // A plain hand-off brings the window up, and only then is the one alert shown over it.
        app->receive(QByteArray());
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].parent, &app->mainWindow());
        const Dialogs::Alert &alert = dialogs.shown[0].alert;
        EXPECT_EQ(alert.text, QStringLiteral("Your settings file could not be read"));
        EXPECT_EQ(alert.informativeText,
                  QStringLiteral("It was kept as ") + kept +
                      QStringLiteral("; Tarnwick Copy started with default settings."));
        EXPECT_EQ(alert.style, Dialogs::AlertStyle::Warning);
        EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});

        // Later showings say nothing more.
        app->mainWindow().close();
        app->receive(QByteArray());
        app->showMainWindow();
        EXPECT_EQ(dialogs.shown.size(), 1);
        // The app goes before ownSettings is cleared and before `settings` and `store` end, since
        // the settings hook returns a reference to them; removing the kept file leaves nothing
        // behind for the next case.
        app.reset();
        ownSettings = nullptr;
        QFile::remove(kept);
    }

    // A file that reads well, or none at all: no alert.
    for (const bool present : {true, false}) {
        QFile::remove(path);
        // A valid file is written through a separate store; in the absent case the file was just
        // removed.
        if (present) {
            JsonDefaultsStore writer(path);
            writer.setValue(QStringLiteral("openAtLogin"), false);
        }
        JsonDefaultsStore store(path);
        AppSettings settings(store);
        ownSettings = &settings;
        RecordedAlerts dialogs;
        auto app = start();
        app->receive(QByteArray());
        EXPECT_TRUE(dialogs.shown.isEmpty()) << present;
        // Neither case moves a file aside.
        EXPECT_TRUE(store.movedAsidePath().isEmpty());
        app.reset();
        ownSettings = nullptr;
    }
}

// runsOnItsOwn tells whether launch arguments do their own work; only for the others is
// handOffMessage checked, and it is the URL argument unchanged, or empty for a plain launch. The
// first argument is the program's own name, so a test flag in first place counts for nothing.
TEST(NocthavenCopyApp, LaunchArgumentsDecideWhatIsHandedOver)
{
    struct Case {
        QStringList arguments;
        bool onItsOwn;
        QByteArray message;
    };
    const QList<Case> cases = {
        {{"tarnwick-copy"}, false, {}},
        {{"tarnwick-copy", "tarnwick://copy-from?path=%2F"},
         false,
         "tarnwick://copy-from?path=%2F"},
        {{"tarnwick-copy", "-showWizard"}, true, {}},
        {{"tarnwick-copy", "-testCopy", "/a", "/b"}, true, {}},
        {{"tarnwick-copy", "-testTransfer", "/a", "/b", "jpg"}, true, {}},
        {{"tarnwick-copy", "-slowCopy"}, true, {}},
        {{"-testCopy"}, false, {}}, // the program's own name is not an argument
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(NocthavenCopyApp::runsOnItsOwn(c.arguments), c.onItsOwn);
        if (!c.onItsOwn) {
            EXPECT_EQ(NocthavenCopyApp::handOffMessage(c.arguments), c.message);
        }
    }
}

} // namespace
