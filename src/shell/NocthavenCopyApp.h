#pragma once

// The application: makes the long-lived objects in start-up order (the services provider, the
// settings, the updater, the login item; the application state when a window first needs it),
// owns the main window and the settings window with their menus, and applies what later launches
// hand over. Closing a window ends nothing: the tray and queued copies live on until Quit.
// Main thread only.

#include "platform/SingleInstance.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class AppState;
class CheckForUpdatesViewModel;
class ContentView;
class FinderServicesProvider;
class QMainWindow;
class ShellLightroomControls;
class QWidget;
class Updater;
struct UpdateCheckResult;

class NocthavenCopyApp : public QObject {
    Q_OBJECT

public:
    // Fixed when the program is built or launched.
    struct Configuration {
        QString version;       // the running version the update check compares with
        QUrl updateFeed;       // empty: no check can ever start
        QStringList arguments; // as QCoreApplication::arguments() gives them
    };

    // What the application makes and calls outside itself; a test replaces any of it.
    struct Environment {
        std::function<std::unique_ptr<FinderServicesProvider>(std::function<void()> activate)>
            makeFinderServices;
        std::function<std::unique_ptr<AppState>(AppSettings &, const QStringList &arguments)>
            makeAppState;
        std::function<AppSettings &()> settings;
        std::function<std::unique_ptr<Updater>(const QUrl &feed, const QString &version)>
            makeUpdater;
        std::function<void(bool enabled)> setLoginItemEnabled;
        std::function<void(std::function<void()> openMain, std::function<void()> checkForUpdates)>
            installStatusItem;
        std::function<void(const QUrl &)> openExternal;
        std::function<void(QWidget *parent, const UpdateCheckResult &)> showUpdateResult;
        // Asks tarnwick-finder to rewrite the file-manager menus; none leaves them as they are.
        std::function<void()> refreshFileManagerMenus;

        // The real neighbours: AppSettings::shared(), the power manager, the tray icon, the
        // desktop's URL handlers, the tarnwick-finder built next to this program. The backup
        // scheduler runs the jobs by itself only when `runsBackupJobs`.
        static Environment live(bool runsBackupJobs = true);
    };

    // Whether a launch runs on its own, neither handing over to a running instance nor taking
    // hand-offs: the test arguments ask for work of their own.
    static bool runsOnItsOwn(const QStringList &arguments);
    // Whether a launch runs the backup jobs by itself, given how its instance socket went (none
    // when it runs on its own and never tried): the one running instance does, a launch on its
    // own runs none. Where no socket could be had, nobody is known to run them; each job's run
    // lock still keeps it to one run at a time.
    static bool runsBackupJobs(const std::optional<SingleInstance::Start> &start);
    // What a launch hands over: the text of its URL argument, or nothing for "show the window".
    static QByteArray handOffMessage(const QStringList &arguments);

    NocthavenCopyApp(Configuration configuration, Environment environment,
                     QObject *parent = nullptr);
    ~NocthavenCopyApp() override;

    FinderServicesProvider &finderServices() const { return *m_finderServices; }
    AppSettings &settings() const { return *m_settings; }
    Updater &updater() const { return *m_updater; }
    // The one application state of both windows, made on first use.
    AppState &appState();
    bool hasAppState() const { return m_appState != nullptr; }

    // The windows, made when first needed.
    QMainWindow &mainWindow();
    ContentView &contentView();
    QWidget &settingsWindow();

    // Shows, raises and activates the main window; every showing hands the tray icon its two
    // actions (the first one creates the icon).
    void showMainWindow();
    void showSettingsWindow();
    void checkForUpdates();
    // A launch's message: the main window comes up and takes the URL, if there is one.
    void receive(const QByteArray &message);

private:
    void buildMenus(QMainWindow &window);
    // Once, at the first showing: the settings file that could not be read, and where it went.
    void reportUnreadableSettings(QWidget &window);

    Configuration m_configuration;
    Environment m_environment;
    std::unique_ptr<FinderServicesProvider> m_finderServices;
    AppSettings *m_settings = nullptr;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<CheckForUpdatesViewModel> m_updateModel;
    // Declared before the windows, which hold it by reference, so it goes after them.
    std::unique_ptr<AppState> m_appState;
    std::unique_ptr<QMainWindow> m_mainWindow;
    ContentView *m_contentView = nullptr;
    std::unique_ptr<QWidget> m_settingsWindow;
    std::unique_ptr<ShellLightroomControls> m_lightroomControls;
    bool m_unreadableSettingsReported = false;
};
