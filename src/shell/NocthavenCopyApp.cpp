/*
 * Wires the application together: Environment::live supplies the real factories and side effects,
 * and the constructor uses them to register process-wide hooks for settings links, cloud forms and
 * wizard services, then makes the services provider, settings, updater and update model and syncs
 * the login item. The application state and both windows are built lazily on first access, and
 * mainWindow() and settingsWindow() each pull in appState(), so whichever window comes first
 * creates the state. The static helpers decide, before any instance exists, whether a launch
 * stands alone, runs backup jobs and what it hands to a running instance; receive() applies such a
 * hand-off. The destructor clears the hooks the constructor registered.
 */
#include "shell/NocthavenCopyApp.h"

#include "app/AppState.h"
#include "app/CheckForUpdatesViewModel.h"
#include "app/FinderServicesProvider.h"
#include "app/PowerManager.h"
#include "app/ProductLinks.h"
#include "copy/TaskServices.h"
#include "model/AppSettings.h"
#include "model/SettingsSync.h"
#include "platform/DefaultsStore.h"
#include "platform/Updater.h"
#include "shell/ShellLightroomControls.h"
#include "ui/wizard/SetupWizardView.h"
#include "shell/SuiteStatusItem.h"
#include "shell/UpdateAlerts.h"
#include "ui/main/ContentView.h"
#include "ui/newtask/NewTaskSheet.h"
#include "ui/kit/Dialogs.h"
#include "ui/main/SettingsPaneLink.h"
#include "ui/settings/CloudDestinationForm.h"
#include "ui/settings/SettingsServices.h"
#include "ui/settings/SettingsView.h"
#include "ui/backup/BackupJobEditor.h"
#include "ui/kit/ScreenFit.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace sk = settingkeys;

namespace {

// The settings window's cloud destination form, telling `done` when it saved or was cancelled.
QWidget *cloudDestinationForm(AppSettings &settings, QWidget *parent, std::function<void()> done)
{
    // With a non-null parent, Qt deletes the form along with that parent, so the caller need not
    // free it.
    auto *form = new CloudDestinationForm(settings, CloudFormServices::live(), parent);
    // The form is the connection's context, so the connection is dropped once the form is
    // destroyed; `done` ignores the signal's arguments.
    QObject::connect(form, &CloudDestinationForm::done, form, [done = std::move(done)] { done(); });
    return form;
}

} // namespace

NocthavenCopyApp::Environment NocthavenCopyApp::Environment::live(bool runsBackupJobs)
{
    Environment live;
    live.makeFinderServices = [](std::function<void()> activate) {
        return std::make_unique<FinderServicesProvider>(std::move(activate));
    };
    // runsBackupJobs is captured by value, so the choice made at launch still applies whenever
    // appState() later builds the state.
    live.makeAppState = [runsBackupJobs](AppSettings &settings, const QStringList &arguments) {
        AppState::Environment environment;
        BackupScheduler::Environment backups;
        backups.runsJobs = runsBackupJobs;
        environment.backups = std::move(backups);
        // Starting the sync is wrapped in a closure, so it begins only when AppState calls it, not
        // when live() runs.
        environment.startSettingsSync = [] { SettingsSync::shared().start(); };
        // Starts from the default task services and swaps in only the shared power manager.
        TaskServices services = TaskServices::defaults();
        services.power = PowerManager::shared();
        environment.taskServices = std::move(services);
        return std::make_unique<AppState>(settings, std::move(environment), arguments);
    };
    // The constructor keeps the address of what this returns in m_settings, so the object must
    // outlive the application object.
    live.settings = []() -> AppSettings & { return AppSettings::shared(); };
    live.makeUpdater = [](const QUrl &feed, const QString &version) {
        return std::make_unique<Updater>(feed, version);
    };
    live.setLoginItemEnabled = &PowerManager::setLoginItemEnabled;
    live.installStatusItem = [](std::function<void()> openMain,
                                std::function<void()> checkForUpdates) {
        SuiteStatusItem::shared().install(std::move(openMain), std::move(checkForUpdates));
    };
    live.openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    live.showUpdateResult = &showUpdateCheckResult;
    // The helper is started detached and not waited for, so it neither blocks start-up nor reports
    // back; a missing or non-executable file is skipped without a word.
    live.refreshFileManagerMenus = [] {
        // The menus are tarnwick-finder's own files; it is asked, never linked.
        const QString program =
            QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick-finder");
        if (QFileInfo(program).isExecutable())
            QProcess::startDetached(program, {QStringLiteral("install")});
    };
    return live;
}

// Skips the program name at index 0; min(1, size) keeps begin from moving past end. For ["app"]
// the scan is empty and the result is false; for [] the offset is 0 and the result is also false.
bool NocthavenCopyApp::runsOnItsOwn(const QStringList &arguments)
{
    // "-slowCopy" is read by the copier itself; handed to another instance it would be lost.
    return std::any_of(arguments.cbegin() + std::min<qsizetype>(1, arguments.size()),
                       arguments.cend(), &LaunchArguments::isKeyword);
}

bool NocthavenCopyApp::runsBackupJobs(const std::optional<SingleInstance::Start> &start)
{
    // No value (no socket was tried) gives false; any Start other than anotherRuns gives true.
    return start && *start != SingleInstance::Start::anotherRuns;
}

QByteArray NocthavenCopyApp::handOffMessage(const QStringList &arguments)
{
    // The desktop file passes one URL (%u); options are not URLs.
    const QString url = arguments.value(1);
    if (url.isEmpty() || url.startsWith(u'-'))
        return {};
    return url.toUtf8();
}

NocthavenCopyApp::NocthavenCopyApp(Configuration configuration, Environment environment,
                                   QObject *parent)
    : QObject(parent), m_configuration(std::move(configuration)),
      m_environment(std::move(environment))
{
    // Closing the main window must not end queued copies or the tray icon.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every settings link of the windows opens the one settings window.
    SettingsPaneLink::setWindowOpener([this] { showSettingsWindow(); });
    // The New Copy Task sheet and the backup job editor add cloud destinations with the settings
    // window's form.
    NewTaskSheet::setCloudFormFactory(
        [](AppSettings &settings, std::function<void()> done, QWidget *parent) {
            // Reorders the sheet's arguments (settings, done, parent) into the helper's (settings,
            // parent, done).
            return cloudDestinationForm(settings, parent, std::move(done));
        });
    // The editor's signature matches the helper's, so the function is passed as it is.
    BackupJobEditor::setCloudFormMaker(&cloudDestinationForm);
    // Made before the wizard factory and the settings window, which hand out its raw pointer
    // without taking ownership.
    m_lightroomControls = std::make_unique<ShellLightroomControls>();
    // Each call builds fresh services pointing at the controls object owned here.
    SetupWizardView::setServicesFactory([this] {
        wizard::SetupWizardServices services;
        services.lightroom = m_lightroomControls.get();
        return services;
    });

    // The activate callback lets the services provider bring up the main window, which on first
    // use also builds the application state.
    m_finderServices = m_environment.makeFinderServices([this] { showMainWindow(); });
    // The application state waits until a window asks for it (appState()).
    m_settings = &m_environment.settings();
    // The updater has to exist before the update model, which is built from it, and before
    // buildMenus reads that model.
    m_updater = m_environment.makeUpdater(m_configuration.updateFeed, m_configuration.version);
    m_updateModel = std::make_unique<CheckForUpdatesViewModel>(*m_updater);
    connect(m_updater.get(), &Updater::checkFinished, this,
            [this](const UpdateCheckResult &result) {
                // Before the main window is built, get() is null and the result is shown without a
                // parent.
                m_environment.showUpdateResult(m_mainWindow.get(), result);
            });
    // Every start, so the login item follows the setting even if it was changed elsewhere.
    m_environment.setLoginItemEnabled(m_settings->get(sk::openAtLogin));
    // Every start too: the menus follow the family's applications and organise sections.
    if (m_environment.refreshFileManagerMenus)
        m_environment.refreshFileManagerMenus();
}

// Clears the four process-wide hooks so no lambda capturing this can outlive the object.
NocthavenCopyApp::~NocthavenCopyApp()
{
    SettingsPaneLink::setWindowOpener(nullptr);
    NewTaskSheet::setCloudFormFactory(nullptr);
    SetupWizardView::setServicesFactory(nullptr);
    BackupJobEditor::setCloudFormMaker(nullptr);
}

AppState &NocthavenCopyApp::appState()
{
    // The activationRequested connection is made when the state is built, so the state can always
    // raise the main window.
    if (!m_appState) {
        m_appState = m_environment.makeAppState(*m_settings, m_configuration.arguments);
        connect(m_appState.get(), &AppState::activationRequested, this,
                &NocthavenCopyApp::showMainWindow);
    }
    return *m_appState;
}

QMainWindow &NocthavenCopyApp::mainWindow()
{
    // The window is assembled in a local and moved into the member only at the end; appState() is
    // called inside, so the first main window also creates the state.
    if (!m_mainWindow) {
        auto window = std::make_unique<QMainWindow>();
        window->setObjectName(QStringLiteral("main"));
        window->setWindowTitle(QStringLiteral("Tarnwick Copy"));
        // No larger than the screen's available area (a 1080-line screen at scale 2 offers
        // 540 points); the cards scroll instead.
        window->setMinimumSize(screenfit::bounded(*window, ContentView::minimumWindowSize));
        // The content view is parented to the window, which deletes it; m_contentView is a
        // non-owning alias used by contentView() and receive().
        m_contentView = new ContentView(appState(), *m_settings, window.get());
        window->setCentralWidget(m_contentView);
        buildMenus(*window);
        m_mainWindow = std::move(window);
    }
    return *m_mainWindow;
}

ContentView &NocthavenCopyApp::contentView()
{
    // Called for its side effect: m_contentView is set only while the main window is built.
    mainWindow();
    return *m_contentView;
}

QWidget &NocthavenCopyApp::settingsWindow()
{
    if (!m_settingsWindow) {
        auto window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("settings"));
        window->setWindowTitle(QStringLiteral("Settings"));
        // Closes like any settings window: Escape, or Ctrl+W.
        for (const QKeySequence &key :
             {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
            auto *shortcut = new QShortcut(key, window.get());
            shortcut->setContext(Qt::WindowShortcut);
            // close() only hides the window; the unique_ptr keeps it, so a later
            // showSettingsWindow() reuses the same widgets.
            connect(shortcut, &QShortcut::activated, window.get(), &QWidget::close);
        }
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SettingsServices services = SettingsServices::live();
        // Replaces the live services' controls with the instance owned here, the same one the
        // setup wizard receives.
        services.lightroom = m_lightroomControls.get();
        layout->addWidget(new SettingsView(appState(), *m_settings, services, window.get()));
        m_settingsWindow = std::move(window);
    }
    return *m_settingsWindow;
}

// Called once for each main window, from mainWindow().
void NocthavenCopyApp::buildMenus(QMainWindow &window)
{
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction *settings =
        file->addAction(QStringLiteral("Settings…"), this, &NocthavenCopyApp::showSettingsWindow);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction *check = file->addAction(QStringLiteral("Check for Updates…"), this,
                                     &NocthavenCopyApp::checkForUpdates);
    // Starts from the model's current state and then follows its change signal; the action is the
    // connection's context, so the link ends with the action.
    check->setEnabled(m_updateModel->canCheckForUpdates());
    connect(m_updateModel.get(), &CheckForUpdatesViewModel::canCheckForUpdatesChanged, check,
            &QAction::setEnabled);
    file->addSeparator();
    QAction *history = file->addAction(QStringLiteral("History…"), this,
                                       [this] { appState().setShowHistory(true); });
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    file->addSeparator();
    QAction *quit =
        file->addAction(QStringLiteral("Quit Tarnwick Copy"), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *help = window.menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Tarnwick Copy Help"), this,
                    [this] { m_environment.openExternal(productlinks::helpPage()); });
    help->addAction(QStringLiteral("Contact the Developer…"), this,
                    [this] { m_environment.openExternal(productlinks::developerMail()); });
}

// The window is shown first, so the one-off settings alert has a visible parent.
void NocthavenCopyApp::showMainWindow()
{
    QMainWindow &window = mainWindow();
    window.show();
    window.raise();
    window.activateWindow();
    // Runs on every showing; after the first, the status item keeps its icon and only replaces the
    // two actions.
    m_environment.installStatusItem([this] { showMainWindow(); }, [this] { checkForUpdates(); });
    reportUnreadableSettings(window);
}

void NocthavenCopyApp::reportUnreadableSettings(QWidget &window)
{
    if (m_unreadableSettingsReported)
        return;
    // The flag is set before any check, so later showings skip the check even when nothing was
    // moved aside.
    m_unreadableSettingsReported = true;
    // Presets and backup jobs would otherwise vanish from the window without a word.
    const auto *store = dynamic_cast<const JsonDefaultsStore *>(&m_settings->defaults());
    const QString kept = store ? store->movedAsidePath() : QString();
    if (kept.isEmpty())
        return;
    Dialogs::Alert alert;
    alert.text = QStringLiteral("Your settings file could not be read");
    alert.informativeText =
        QStringLiteral("It was kept as %1; Tarnwick Copy started with default settings.")
            .arg(QDir::toNativeSeparators(kept));
    alert.style = Dialogs::AlertStyle::Warning;
    // The answer is ignored; the alert only informs.
    Dialogs::current().alert(&window, alert, [](int) {});
}

void NocthavenCopyApp::showSettingsWindow()
{
    QWidget &window = settingsWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

void NocthavenCopyApp::checkForUpdates()
{
    // The result arrives later through Updater::checkFinished, which the constructor connected.
    m_updater->checkForUpdates();
}

void NocthavenCopyApp::receive(const QByteArray &message)
{
    // Showing first guarantees m_contentView exists before the URL is passed on; an empty message,
    // as handOffMessage gives without a URL, only shows the window.
    showMainWindow();
    if (!message.isEmpty())
        m_contentView->openURL(QString::fromUtf8(message));
}
