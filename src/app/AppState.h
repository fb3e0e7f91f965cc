#pragma once

// The application's one state object: the list of copy tasks (memory cards and Copy Files
// transfers alike, at most five), the road a memory card takes from its mount to a started copy,
// the one-card-at-a-time queue, the launch arguments, and the hand-off flags through which other
// parts of the interface ask for a sheet, a tool or a settings pane. Main thread only. Time comes
// through the `AppTimers` seam so that tests move it by hand.

#include "app/VolumeWatcher.h"
#include "backup/BackupScheduler.h"
#include "copy/CopyTaskController.h"
#include "copy/TaskServices.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;

// Delayed jobs on the main thread and the clock they run by.
class AppTimers {
public:
    virtual ~AppTimers() = default;
    virtual QDateTime now() const = 0;
    // Runs `job` once on the main thread after `delay`, unless `context` is gone by then.
    virtual void after(std::chrono::milliseconds delay, QObject *context,
                       std::function<void()> job) = 0;

    // The wall clock and the main thread's event loop.
    static std::shared_ptr<AppTimers> system();
};

// What the launch arguments ask for. A keyword counts only when it equals the argument exactly;
// a keyword without both of its paths is ignored, and only its first occurrence is looked at. A
// path that is empty or is itself a keyword counts as missing, so a mistyped line never copies
// into a folder named after a keyword; an extension list that is a keyword is no list.
struct LaunchArguments {
    // The keywords as they are typed.
    static inline const QString showWizardKeyword = QStringLiteral("-showWizard");
    static inline const QString testCopyKeyword = QStringLiteral("-testCopy");
    static inline const QString testTransferKeyword = QStringLiteral("-testTransfer");
    static inline const QString slowCopyKeyword = QStringLiteral("-slowCopy");
    static bool isKeyword(const QString &argument);

    struct Copy {
        QString source;
        QString destination;
    };
    struct Transfer {
        QString source;
        QString destination;
        std::optional<QStringList> extensions; // pieces as given, empty ones dropped
    };

    bool showWizard = false;
    std::optional<Copy> testCopy;
    std::optional<Transfer> testTransfer;

    // `arguments` starts with the program path, as QCoreApplication::arguments() gives it.
    static LaunchArguments parse(const QStringList &arguments);
};

class AppState : public QObject {
    Q_OBJECT

public:
    enum class SettingsPane { general, memoryCard, copyFiles };

    // What the state uses of its surroundings; every member may be replaced by a test.
    struct Environment {
        std::shared_ptr<AppTimers> timers;
        // Where the volume watcher looks; none watches the live mount table.
        std::optional<VolumeWatcher::Environment> volumes;
        // The mounted volumes that pass the card test; none asks the volume watcher.
        std::function<QList<QUrl>()> mountedCards;
        // Whether a folder is the root of a mounted memory card (never a subfolder of one); none
        // asks the volume watcher.
        std::function<bool(const QUrl &)> isCardRoot;
        // Starts settings sync once, at creation.
        std::function<void()> startSettingsSync;
        // The neighbours every new task talks to; none keeps the task's own defaults.
        std::optional<TaskServices> taskServices;
        // The backup scheduler's surroundings; none runs it by `timers` and `taskServices`.
        std::optional<BackupScheduler::Environment> backups;
    };

    static constexpr int maxTasks = 5;
    static constexpr std::chrono::milliseconds cardSweepInterval{10'000};
    static constexpr qint64 recentlyFormattedSeconds = 120;
    static QString queuedText();

    // Creates the volume watcher, arms the launch arguments, starts settings sync, wires the
    // watcher's signals to handleCardInserted and handleVolumeRemoved, runs the launch sweep and
    // starts the 10 s sweep.
    AppState(AppSettings &settings, Environment environment, const QStringList &arguments,
             QObject *parent = nullptr);
    ~AppState() override;

    // The one state of the running application, or none.
    static AppState *current();

    VolumeWatcher &volumeWatcher() const { return *m_volumeWatcher; }
    // The one backup scheduler, fed the watcher's mounts; it lives as long as the state.
    BackupScheduler &backupScheduler() const { return *m_backupScheduler; }
    // The mounted cards and the card-root test this state itself goes by, and its clock, for the
    // views that ask the same questions.
    QList<QUrl> mountedCards() const
    {
        return m_environment.mountedCards ? m_environment.mountedCards() : QList<QUrl>();
    }
    bool isCardRoot(const QUrl &folder) const
    {
        return m_environment.isCardRoot && m_environment.isCardRoot(folder);
    }
    QDateTime now() const { return m_environment.timers->now(); }

    // The task list, in creation order.
    const QList<std::shared_ptr<CopyTaskController>> &tasks() const { return m_tasks; }
    int activeTaskCount() const;

    // Hand-off fields that the views read and write.
    const std::optional<QUrl> &pendingTaskSource() const { return m_pendingTaskSource; }
    void setPendingTaskSource(const std::optional<QUrl> &url);
    const std::optional<QUrl> &pendingTaskDestination() const { return m_pendingTaskDestination; }
    void setPendingTaskDestination(const std::optional<QUrl> &url);
    bool openNewTask() const { return m_openNewTask; }
    void setOpenNewTask(bool value);
    bool openCopyFiles() const { return m_openCopyFiles; }
    void setOpenCopyFiles(bool value);
    SettingsPane settingsPane() const { return m_settingsPane; }
    void setSettingsPane(SettingsPane pane);
    const std::optional<QUuid> &editPresetID() const { return m_editPresetID; }
    void setEditPresetID(const std::optional<QUuid> &id);
    bool showSetupWizard() const { return m_showSetupWizard; }
    void setShowSetupWizard(bool value);
    bool showHistory() const { return m_showHistory; }
    void setShowHistory(bool value);

    // Creates and lists a task (none when five exist), with the default destination; with a
    // source its scan starts at once.
    // A Copy Files transfer is marked so before the list announces it, so that no observer ever
    // takes it for a card task.
    CopyTaskController *makeTask(const std::optional<QUrl> &source, bool isCard,
                                 bool isFileTransfer = false);
    // Cancels the task and takes it off the list (a card closed by the user, a replaced or a
    // dropped task).
    void removeTask(CopyTaskController *task);
    void applyDefaultDestination();
    void handleCardInserted(const QUrl &volume, bool fromSweep);
    void handleVolumeRemoved(const QUrl &volume);
    // Starts the task by itself once its scan is done, it has a name and the queue is free.
    void startWhenReady(CopyTaskController *task);
    void startCopyFilesTask(const QUrl &source, const QUrl &destination,
                            const std::optional<QStringList> &extensions);

Q_SIGNALS:
    // Anything in the state changed, a task's phase included.
    void changed();
    void tasksChanged();
    void pendingTaskSourceChanged();
    void pendingTaskDestinationChanged();
    void openNewTaskChanged();
    void openCopyFilesChanged();
    void settingsPaneChanged();
    void editPresetIDChanged();
    void showSetupWizardChanged();
    void showHistoryChanged();
    // A card arrived and got a task: the shell brings the application to the front.
    void activationRequested();
    // The automatic start of `task` stopped short and the task now waits for someone to act;
    // `waitingFor` says for what. A launch without a window prints it.
    void autoStartWaiting(CopyTaskController *task, const QString &waitingFor);

private:
    struct AutoStartWait;
    friend struct AutoStartWait;

    template <typename T> void publish(T &field, const T &value, void (AppState::*signal)());
    void armLaunchArguments(const LaunchArguments &arguments);
    void runTestCopy(const LaunchArguments::Copy &copy);
    void sweep();
    void scheduleSweep();
    bool isListed(const CopyTaskController *task) const;
    bool queueBusyFor(const CopyTaskController *task) const;
    bool oneAtATime(const CopyTaskController *task) const;
    void markQueued(CopyTaskController *task);

    AppSettings &m_settings;
    Environment m_environment;
    VolumeWatcher *m_volumeWatcher = nullptr;
    BackupScheduler *m_backupScheduler = nullptr;

    std::optional<QUrl> m_pendingTaskSource;
    std::optional<QUrl> m_pendingTaskDestination;
    bool m_openNewTask = false;
    bool m_openCopyFiles = false;
    SettingsPane m_settingsPane = SettingsPane::general;
    std::optional<QUuid> m_editPresetID;
    QList<std::shared_ptr<CopyTaskController>> m_tasks;
    bool m_showSetupWizard = false;
    bool m_showHistory = false;
    QHash<const CopyTaskController *, QMetaObject::Connection> m_phaseWatchers;
    // Tasks the queue holds, with the task's own status line when the queue took it over.
};
