/*
 * Holds the list of copy tasks and the small pieces of window state the interface watches, and
 * turns card inserts and removals, a periodic card sweep and command-line arguments into tasks. A
 * card insert goes from the volume watcher to handleCardInserted, then to makeTask, and, when auto
 * start is on, to startWhenReady. startWhenReady builds an AutoStartWait that moves through its
 * scan, name, queue and start steps as delayed jobs on the AppTimers. Tasks live in m_tasks as
 * shared pointers; m_phaseWatchers keeps one phase connection per task, keyed by raw pointer. The
 * constructor fills any missing environment entries first, because the launch arguments, the
 * backup scheduler and the sweep all use the timers.
 */
#include "app/AppState.h"

#include "lightroom/LightroomAfterCopyStep.h"
#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/SettingsSync.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace sk = settingkeys;
using namespace std::chrono_literals;

namespace {

// Cards are ejected the way the volume watcher does it: UDisks2 unmount and power-off where the
// service runs, else umount; the failure reaches the task's status line.
class WatcherEjector : public VolumeEjector {
public:
    explicit WatcherEjector(VolumeWatcher::Environment environment)
        : m_environment(std::move(environment))
    {
    }
    void eject(const QUrl &volume, Reply reply) override
    {
        VolumeWatcher::eject(volume, QCoreApplication::instance(), std::move(reply), m_environment);
    }

private:
    VolumeWatcher::Environment m_environment;
};

// Set by the constructor, so the most recently built state wins; being a QPointer, current()
// returns null once that state is destroyed.
QPointer<AppState> g_current;

// UTC wall clock and Qt single-shot timers; with no context the job is tied to the application
// object, so the nullptr context that AutoStartWait passes still runs.
class SystemTimers final : public AppTimers {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        QTimer::singleShot(delay, context ? context : QCoreApplication::instance(), std::move(job));
    }
};

// Volume URLs come with and without a trailing slash; a path compares in one form.
QString volumePath(const QUrl &url)
{
    // cleanPath drops the trailing slash: "/media/CARD/" and "/media/CARD" both become
    // "/media/CARD".
    return QDir::cleanPath(url.toLocalFile());
}

// Only these phases make another task wait in the queue; an idle or ready task does not hold it.
bool isBusyForQueue(const TaskPhase &phase)
{
    using Kind = TaskPhase::Kind;
    const Kind kind = phase.kind();
    return kind == Kind::copying || kind == Kind::finishing || kind == Kind::reconnecting;
}

// The end phases; a card task is replaced on a new insert only when it is in one of them.
bool isFinished(const TaskPhase &phase)
{
    using Kind = TaskPhase::Kind;
    const Kind kind = phase.kind();
    return kind == Kind::done || kind == Kind::cancelled || kind == Kind::failed;
}

// A path given on the command line, as a file URL; a relative one is taken from the working
// folder the user typed it in.
QUrl argumentURL(const QString &path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

QString verifyModeText(const std::optional<QString> &stored)
{
    static const QStringList known = {QStringLiteral("size"), QStringLiteral("xxhash"),
                                      QStringLiteral("checksum")};
    // Any missing or unknown stored value falls back to "xxhash"; for example, a stored "md5"
    // gives "xxhash".
    return stored && known.contains(*stored) ? *stored : QStringLiteral("xxhash");
}

// The settings of a Copy Files transfer: the Copy Files tool's own keys, nothing of the card
// settings.
CopySettingsSnapshot copyFilesSnapshot(const DefaultsStore &defaults)
{
    CopySettingsSnapshot snapshot;
    // Four files at once when nothing is stored, clamped like the card setting.
    snapshot.concurrentFiles = clampedConcurrentFiles(
        defaults.integerValue(QStringLiteral("copyFilesConcurrent")).value_or(4));
    snapshot.concurrentFilesAutomatic =
        defaults.boolValue(QStringLiteral("copyFilesSpeedAuto")).value_or(true);
    snapshot.verifyMode = verifyModeText(defaults.stringValue(QStringLiteral("copyFilesVerify")));
    // Fixed for Copy Files: originals are never deleted, no date shift, 10 reconnect attempts and
    // 6 passes.
    snapshot.deleteOriginals = false;
    snapshot.videoExtensions = defaultVideoExtensions();
    snapshot.dateShift = 0;
    snapshot.maxReconnectAttempts = 10;
    snapshot.maxPasses = 6;
    return snapshot;
}

// The scheduler keeps the state's clock and delayed jobs, so one clock drives both.
class StateBackupTimers final : public BackupTimers {
public:
    explicit StateBackupTimers(std::shared_ptr<AppTimers> timers) : m_timers(std::move(timers)) {}
    QDateTime now() const override { return m_timers->now(); }
    void after(std::chrono::milliseconds delay, QObject *context,
               std::function<void()> job) override
    {
        m_timers->after(delay, context, std::move(job));
    }

private:
    std::shared_ptr<AppTimers> m_timers;
};

// Keeps whatever the given backup environment sets and fills only the gaps, using the state's
// clock and task services; it relies on the constructor having already set m_environment.timers.
BackupScheduler::Environment backupEnvironment(const AppState::Environment &state)
{
    BackupScheduler::Environment environment = state.backups.value_or(BackupScheduler::Environment{});
    if (!environment.timers)
        environment.timers = std::make_shared<StateBackupTimers>(state.timers);
    if (!environment.taskServices)
        environment.taskServices = state.taskServices;
    return environment;
}

} // namespace

std::shared_ptr<AppTimers> AppTimers::system()
{
    return std::make_shared<SystemTimers>();
}

// argv[0] is skipped. For example, given [testCopyKeyword, "/a", "/b"], at is 0 and 0 + 2 < 3, so
// the copy is "/a" to "/b"; with only "/a", 2 >= 2 and there is no copy.
LaunchArguments LaunchArguments::parse(const QStringList &arguments)
{
    LaunchArguments parsed;
    const QStringList given = arguments.mid(1);
    parsed.showWizard = given.contains(showWizardKeyword);

    // The two paths after the first occurrence of `keyword`, when both are there.
    const auto pathsAfter = [&given](const QString &keyword) -> std::optional<qsizetype> {
        const qsizetype at = given.indexOf(keyword);
        if (at < 0 || at + 2 >= given.size())
            return std::nullopt;
        // An empty value or another keyword in either path slot means the pair is not there.
        for (qsizetype i = at + 1; i <= at + 2; ++i)
            if (given.at(i).isEmpty() || isKeyword(given.at(i)))
                return std::nullopt;
        return at;
    };

    if (const auto copyAt = pathsAfter(testCopyKeyword))
        parsed.testCopy = Copy{given.at(*copyAt + 1), given.at(*copyAt + 2)};

    if (const auto transferAt = pathsAfter(testTransferKeyword)) {
        const qsizetype at = *transferAt;
        Transfer transfer{given.at(at + 1), given.at(at + 2), std::nullopt};
        // An optional third value lists extensions separated by commas, with empty pieces dropped:
        // "cr3,,jpg" gives ["cr3", "jpg"]. A keyword there is left to its own parse.
        if (at + 3 < given.size() && !isKeyword(given.at(at + 3)))
            transfer.extensions = given.at(at + 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        parsed.testTransfer = transfer;
    }
    return parsed;
}

bool LaunchArguments::isKeyword(const QString &argument)
{
    return argument == showWizardKeyword || argument == testCopyKeyword ||
           argument == testTransferKeyword || argument == slowCopyKeyword;
}

// One automatic start: the scan wait, the name wait, the queue and the start, each step a
// delayed job. It holds the task weakly until the scan is done and strongly from then on.
struct AppState::AutoStartWait : std::enable_shared_from_this<AppState::AutoStartWait> {
    // A scan wait lasts at most 120 × 500 ms = 60 s and a name wait at most 600 × 500 ms = 300 s;
    // the queue is polled once a second with no limit.
    static constexpr int maxScanPolls = 120;
    static constexpr int maxNamePolls = 600;
    static constexpr std::chrono::milliseconds pollInterval = 500ms;
    static constexpr std::chrono::milliseconds queueInterval = 1000ms;

    // Each step checks it, because the state can be destroyed while a step is still pending.
    QPointer<AppState> state;
    // Weak: the timers hold the pending step, which holds this wait.
    std::weak_ptr<AppTimers> timers;
    // Weak while the scan runs, so removing the task ends the wait; scanStep moves it into `task`
    // once the task is ready.
    std::weak_ptr<CopyTaskController> waitingTask;
    std::shared_ptr<CopyTaskController> task;
    int scanPolls = 0;
    int namePolls = 0;

    void tellWaiting(CopyTaskController *waiting, const QString &what)
    {
        if (state)
            Q_EMIT state->autoStartWaiting(waiting, what);
    }

    // The job captures shared_from_this(), so the wait lives exactly as long as a step is pending;
    // it must be owned by a shared_ptr, as startWhenReady makes it. Once the timers are gone, no
    // further step is scheduled and the wait ends.
    void sleepThen(std::chrono::milliseconds delay, void (AutoStartWait::*next)())
    {
        if (const std::shared_ptr<AppTimers> running = timers.lock())
            running->after(delay, nullptr,
                           [self = shared_from_this(), next] { ((*self).*next)(); });
    }

    // Stops quietly when the task is gone, no longer auto-starting, or failed; a ready task goes
    // straight on to naming.
    void scanStep()
    {
        const std::shared_ptr<CopyTaskController> found = waitingTask.lock();
        if (!found || !found->autoStarting())
            return;
        const TaskPhase::Kind kind = found->phase().kind();
        if (kind == TaskPhase::Kind::ready) {
            task = found;
            return nameStep();
        }
        if (kind == TaskPhase::Kind::failed)
            return;
        // On the 120th poll the user is told to start by hand, and polling stops.
        if (++scanPolls >= maxScanPolls)
            return tellWaiting(found.get(),
                               QStringLiteral("a start by hand: the scan did not finish in time"));
        sleepThen(pollInterval, &AutoStartWait::scanStep);
    }

    // Waits until suggestions and event choices have settled and there is a folder name; after
    // maxNamePolls it goes on to the queue regardless.
    void nameStep()
    {
        const bool readyToGo =
            !task->isSuggesting() && !task->eventChoices() && !task->folderName().isEmpty();
        if (readyToGo || namePolls >= maxNamePolls)
            return queueStep();
        // Checked only when not yet ready, so turning auto start off ends the wait here.
        if (!task->autoStarting())
            return;
        ++namePolls;
        sleepThen(pollInterval, &AutoStartWait::nameStep);
    }

    // Starts at once unless the state is alive, one-at-a-time applies to this task, and another
    // task is busy. While waiting, it re-marks the task queued every second, and it stops if the
    // task is removed, leaves ready, or stops auto-starting.
    void queueStep()
    {
        if (!state || !state->oneAtATime(task.get()) || !state->queueBusyFor(task.get()))
            return startStep();
        if (!state->isListed(task.get()) || task->phase().kind() != TaskPhase::Kind::ready ||
            !task->autoStarting())
            return;
        state->markQueued(task.get());
        sleepThen(queueInterval, &AutoStartWait::queueStep);
    }

    void startStep()
    {
        // With the state gone there is no list to check, so only the task's own phase and flag
        // decide.
        if (state && !state->isListed(task.get()))
            return;
        if (task->phase().kind() != TaskPhase::Kind::ready || !task->autoStarting())
            return;
        task->start();
        // Still ready: the start wants something first (the folder-exists question says so
        // itself).
        if (task->phase().kind() == TaskPhase::Kind::ready && !task->collisionPrompt())
            tellWaiting(task.get(), QStringLiteral("a start by hand: ") + task->statusDetail());
    }
};

// The status detail markQueued sets each queue poll.
QString AppState::queuedText()
{
    return QStringLiteral("Queued — waiting for the other card to finish");
}

// Order matters: the timers and card functions are filled in before armLaunchArguments, the backup
// scheduler and the sweep use them.
AppState::AppState(AppSettings &settings, Environment environment, const QStringList &arguments,
                   QObject *parent)
    : QObject(parent), m_settings(settings), m_environment(std::move(environment))
{
    if (!m_environment.timers)
        m_environment.timers = AppTimers::system();
    const VolumeWatcher::Environment volumes =
        m_environment.volumes.value_or(VolumeWatcher::Environment::live());
    if (!m_environment.mountedCards)
        m_environment.mountedCards = [volumes] { return VolumeWatcher::mountedCards(volumes); };
    if (!m_environment.isCardRoot)
        m_environment.isCardRoot = [volumes](const QUrl &folder) {
            return VolumeWatcher::isMemoryCard(folder, volumes);
        };
    m_volumeWatcher = new VolumeWatcher(volumes, this);
    g_current = this;
    armLaunchArguments(LaunchArguments::parse(arguments));
    m_backupScheduler = new BackupScheduler(m_settings, backupEnvironment(m_environment), this);
    connect(m_volumeWatcher, &VolumeWatcher::volumeMounted, m_backupScheduler,
            [this](const QUrl &volume) { m_backupScheduler->handleMount(volume); });
    if (m_environment.startSettingsSync)
        m_environment.startSettingsSync();
    connect(m_volumeWatcher, &VolumeWatcher::cardInserted, this,
            [this](const QUrl &volume) { handleCardInserted(volume, false); });
    connect(m_volumeWatcher, &VolumeWatcher::volumeUnmounted, this, &AppState::handleVolumeRemoved);
    // Cards already mounted at launch go through the sweep path, so a finished task on such a card
    // is left alone.
    if (m_settings.get(sk::autoCreateTaskOnInsert))
        sweep();
    scheduleSweep();
}

// Tasks can outlive the state (a pending AutoStartWait or deleteLater holds them), and each
// watcher lambda captures this, so the connections are cut here.
AppState::~AppState()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_phaseWatchers))
        QObject::disconnect(connection);
}

AppState *AppState::current()
{
    return g_current.data();
}

// Emits nothing when the value is unchanged; otherwise it emits the field's own signal, then
// changed().
template <typename T> void AppState::publish(T &field, const T &value, void (AppState::*signal)())
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(this->*signal)();
    Q_EMIT changed();
}

void AppState::setPendingTaskSource(const std::optional<QUrl> &url)
{
    publish(m_pendingTaskSource, url, &AppState::pendingTaskSourceChanged);
}

void AppState::setPendingTaskDestination(const std::optional<QUrl> &url)
{
    publish(m_pendingTaskDestination, url, &AppState::pendingTaskDestinationChanged);
}

void AppState::setOpenNewTask(bool value)
{
    publish(m_openNewTask, value, &AppState::openNewTaskChanged);
}

void AppState::setOpenCopyFiles(bool value)
{
    publish(m_openCopyFiles, value, &AppState::openCopyFilesChanged);
}

void AppState::setSettingsPane(SettingsPane pane)
{
    publish(m_settingsPane, pane, &AppState::settingsPaneChanged);
}

void AppState::setEditPresetID(const std::optional<QUuid> &id)
{
    publish(m_editPresetID, id, &AppState::editPresetIDChanged);
}

void AppState::setShowSetupWizard(bool value)
{
    publish(m_showSetupWizard, value, &AppState::showSetupWizardChanged);
}

void AppState::setShowHistory(bool value)
{
    publish(m_showHistory, value, &AppState::showHistoryChanged);
}

int AppState::activeTaskCount() const
{
    return int(std::count_if(m_tasks.cbegin(), m_tasks.cend(),
                             [](const auto &task) { return task->phase().isActive(); }));
}

CopyTaskController *AppState::makeTask(const std::optional<QUrl> &source, bool isCard,
                                       bool isFileTransfer)
{
    // Returns nullptr at maxTasks; callers check for it and give up.
    if (m_tasks.size() >= maxTasks)
        return nullptr;
    // When the last reference goes, deletion is deferred through deleteLater until control returns
    // to the event loop.
    std::shared_ptr<CopyTaskController> task(new CopyTaskController,
                                             [](CopyTaskController *gone) { gone->deleteLater(); });
    // Injected services replace both the ejector and the Lightroom step.
    if (m_environment.taskServices) {
        task->services = *m_environment.taskServices;
    } else {
        task->services.eject = std::make_shared<WatcherEjector>(
            m_environment.volumes.value_or(VolumeWatcher::Environment::live()));
        // Does nothing unless "lightroomFeatureEnabled" is on.
        LightroomCatalogWriter::Environment lightroom;
        lightroom.settings = &m_settings;
        task->services.lightroom = std::make_shared<LightroomAfterCopyStep>(lightroom);
    }
    task->isFileTransfer = isFileTransfer;
    const QString destination = m_settings.get(sk::destinationPath);
    if (!destination.isEmpty())
        task->setDestinationBase(QUrl::fromLocalFile(destination));
    m_tasks.append(task);

    CopyTaskController *raw = task.get();
    // Emits changed() only when the phase really differs from the previous one.
    m_phaseWatchers.insert(raw, connect(raw, &CopyTaskController::phaseChanged, this,
                                        [this, raw](const TaskPhase &previous) {
                                            if (raw->phase() != previous)
                                                Q_EMIT changed();
                                        }));
    Q_EMIT tasksChanged();
    Q_EMIT changed();
    // The source is set only after the task is listed and announced.
    if (source)
        raw->setSource(*source, isCard);
    return raw;
}

// A task that is not listed is still cancelled; removal matches by id, so every entry with that id
// goes.
void AppState::removeTask(CopyTaskController *task)
{
    if (!task)
        return;
    // The list may hold the last reference: keep the task alive until the three steps are done.
    std::shared_ptr<CopyTaskController> held;
    for (const auto &listed : std::as_const(m_tasks))
        if (listed.get() == task)
            held = listed;
    task->cancel();
    QObject::disconnect(m_phaseWatchers.take(task));
    const QUuid id = task->id();
    m_tasks.removeIf([&id](const auto &listed) { return listed->id() == id; });
    Q_EMIT tasksChanged();
    Q_EMIT changed();
}

// Fills the default destination only into tasks that are not active, not done and have no
// destination yet; an empty setting changes nothing.
void AppState::applyDefaultDestination()
{
    const QString destination = m_settings.get(sk::destinationPath);
    if (destination.isEmpty())
        return;
    for (const auto &task : std::as_const(m_tasks)) {
        const TaskPhase &phase = task->phase();
        if (phase.isActive() || phase.kind() == TaskPhase::Kind::done || task->destinationBase())
            continue;
        task->setDestinationBase(QUrl::fromLocalFile(destination));
    }
}

void AppState::handleCardInserted(const QUrl &volume, bool fromSweep)
{
    if (!m_settings.get(sk::autoCreateTaskOnInsert))
        return;
    const QString path = volumePath(volume);

    // The card this application erased mounts again; it must not start a new copy.
    const auto &formatted = CopyTaskController::recentlyFormatted();
    // For example, a card erased 5 seconds ago is ignored while 5 is below
    // recentlyFormattedSeconds.
    const auto erased = formatted.constFind(path);
    if (erased != formatted.cend() &&
        erased->secsTo(m_environment.timers->now()) < recentlyFormattedSeconds)
        return;

    // File transfers are skipped. A card task on the same path that is still running keeps the
    // card, so no new task is made. A finished one is replaced on a real insert but kept on a
    // sweep, so the periodic sweep does not recreate tasks that are already done.
    for (const auto &task : std::as_const(m_tasks)) {
        if (task->isFileTransfer || !task->sourceURL() || volumePath(*task->sourceURL()) != path)
            continue;
        if (!isFinished(task->phase()) || fromSweep)
            return;
        removeTask(task.get());
        break;
    }

    CopyTaskController *task = makeTask(volume, true);
    if (!task)
        return;
    Q_EMIT activationRequested();
    // With no presets yet, the setup wizard is opened alongside the new task.
    if (m_settings.get(sk::presets).isEmpty())
        setShowSetupWizard(true);
    if (m_settings.get(sk::autoStartCopy))
        startWhenReady(task);
}

void AppState::handleVolumeRemoved(const QUrl &volume)
{
    const QString path = volumePath(volume);
    // Iterates over a copy, because removeTask changes m_tasks; only idle or ready tasks go, while
    // active ones stay on.
    const QList<std::shared_ptr<CopyTaskController>> listed = m_tasks;
    for (const auto &task : listed) {
        if (!task->sourceURL() || volumePath(*task->sourceURL()) != path)
            continue;
        const TaskPhase::Kind kind = task->phase().kind();
        if (kind == TaskPhase::Kind::idle || kind == TaskPhase::Kind::ready)
            removeTask(task.get());
    }
}

// The first scan poll runs 500 ms after the call.
void AppState::startWhenReady(CopyTaskController *task)
{
    if (!task)
        return;
    task->setAutoStarting(true);
    auto wait = std::make_shared<AutoStartWait>();
    wait->state = this;
    wait->timers = m_environment.timers;
    for (const auto &listed : std::as_const(m_tasks))
        if (listed.get() == task)
            wait->waitingTask = listed;
    // A task that is not listed is never started: its wait finds no task and stops.
    wait->sleepThen(AutoStartWait::pollInterval, &AutoStartWait::scanStep);
}

void AppState::startCopyFilesTask(const QUrl &source, const QUrl &destination,
                                  const std::optional<QStringList> &extensions)
{
    CopyTaskController *task = makeTask(std::nullopt, false, true);
    if (!task)
        return;
    task->snapshotOverride = copyFilesSnapshot(m_settings.defaults());
    task->preserveStructureOverride = true;
    // Extensions are lowercased; with none given, the set stays empty.
    QSet<QString> allowed;
    for (const QString &extension : extensions.value_or(QStringList()))
        allowed.insert(extension.toLower());
    task->allowedExtensionsOverride = allowed;
    task->setDestinationBase(destination);
    // The folder name is the source's last component: "/x/Shoot/" cleans to "/x/Shoot" and gives
    // "Shoot", which also satisfies nameStep's non-empty name.
    task->setFolderName(QFileInfo(QDir::cleanPath(source.toLocalFile())).fileName());
    task->manualFolderName = true;
    task->setSource(source, false);
    startWhenReady(task);
}

// The wizard opens after 600 ms and the test runs after 800 ms; each job checks the QPointer
// before touching the state.
void AppState::armLaunchArguments(const LaunchArguments &arguments)
{
    QPointer<AppState> self(this);
    if (arguments.showWizard)
        m_environment.timers->after(600ms, this, [self] {
            if (self)
                self->setShowSetupWizard(true);
        });
    if (arguments.testCopy)
        m_environment.timers->after(800ms, this, [self, copy = *arguments.testCopy] {
            if (self)
                self->runTestCopy(copy);
        });
    if (arguments.testTransfer)
        m_environment.timers->after(800ms, this, [self, transfer = *arguments.testTransfer] {
            if (self)
                self->startCopyFilesTask(argumentURL(transfer.source),
                                         argumentURL(transfer.destination), transfer.extensions);
        });
}

void AppState::runTestCopy(const LaunchArguments::Copy &copy)
{
    const QUrl source = argumentURL(copy.source);
    // Without an isCardRoot function the source is never treated as a card.
    const bool isCard = m_environment.isCardRoot && m_environment.isCardRoot(source);
    CopyTaskController *task = makeTask(std::nullopt, isCard);
    if (!task)
        return;
    task->setDestinationBase(argumentURL(copy.destination));
    task->setSource(source, isCard);
    startWhenReady(task);
}

void AppState::sweep()
{
    if (!m_environment.mountedCards)
        return;
    const QList<QUrl> cards = m_environment.mountedCards();
    for (const QUrl &card : cards)
        handleCardInserted(card, true);
}

void AppState::scheduleSweep()
{
    // Reschedules itself first, so it repeats every cardSweepInterval for as long as this object
    // lives; the setting is read on each turn, so changing it takes effect on the next sweep.
    m_environment.timers->after(cardSweepInterval, this, [this] {
        scheduleSweep();
        if (m_settings.get(sk::autoCreateTaskOnInsert))
            sweep();
    });
}

bool AppState::isListed(const CopyTaskController *task) const
{
    return std::any_of(m_tasks.cbegin(), m_tasks.cend(),
                       [task](const auto &listed) { return listed.get() == task; });
}

bool AppState::queueBusyFor(const CopyTaskController *task) const
{
    // The task itself never counts as busy, so it cannot queue behind itself.
    return std::any_of(m_tasks.cbegin(), m_tasks.cend(), [task](const auto &listed) {
        return listed.get() != task && isBusyForQueue(listed->phase());
    });
}

bool AppState::oneAtATime(const CopyTaskController *task) const
{
    // File transfers follow the Copy Files default (true when unset); card tasks follow the card
    // setting.
    if (task->isFileTransfer)
        return m_settings.defaults()
            .boolValue(QStringLiteral("copyFilesOneAtATime"))
            .value_or(true);
    return m_settings.get(sk::copyOneCardAtATime);
}

void AppState::markQueued(CopyTaskController *task)
{
    task->setStatusDetail(queuedText());
}
