/*
 * Holds one copy task's state on the main thread and drives it from source to run. setSource and
 * scan start a scan on the task's own thread pool; its progress and result come back as queued
 * calls tagged with a generation, and any call whose generation is no longer current is dropped.
 * start checks for a folder collision, remembers shares and the destination, and turns a settings
 * snapshot into per-destination plans, cloud work and a byte total packed into RunInputs for
 * launchRun; runReturned clears the in-flight flag the run set. setPhase feeds the power service's
 * set of active copies, and while copying a one-second timer samples the speed and smooths the
 * ETA.
 */
#include "copy/CopyTaskController.h"

#include "copy/CardEraser.h"
#include "copy/SourceScanner.h"
#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/FileKinds.h"
#include "model/SettingsKeys.h"
#include "naming/NamingService.h"
#include "platform/LiveMountTable.h"
#include "platform/UDisks2.h"
#include "platform/VolumeFacts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString chooseFirstText = QStringLiteral("Choose a destination and folder name first");
const QString cancelledText = QStringLiteral("Cancelled");
// Files whose upper median size is below this are copied many at a time.
constexpr qint64 smallFileLimit = 8 * 1024 * 1024;
// Chosen by automaticFilesAtOnce: small files take 8 whatever the destinations; larger files take
// 5 when any destination has a remount URL and 3 when none has.
constexpr int filesAtOnceSmall = 8;
constexpr int filesAtOnceRemote = 5;
constexpr int filesAtOnceLocal = 3;

// The device and file system of the volume mounted at `mountPoint`; none when nothing is
// mounted there or the mount is not of a device.
std::optional<VolumeIdentity> volumeIdentityAt(const QString &mountPoint)
{
    const MountTableRead read = currentMountTable();
    // The mount point is cleaned before the lookup, so a trailing slash or ".." in it does not
    // change the entry found.
    const auto entry = read.table.entryAt(QDir::cleanPath(mountPoint));
    if (!entry || !entry->source.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    // Only mounts whose source is a device path get an identity: the file system UUID of that
    // device paired with the device path itself.
    return VolumeIdentity{FileSystemFacts::uuidOf(entry->source), entry->source};
}

QString localPath(const QUrl &url)
{
    // QUrl::toLocalFile gives an empty string for a URL that is not a local file, so callers get
    // an empty path rather than an error.
    return url.toLocalFile();
}

// Whether a destination with these kinds and video extensions takes the file.
bool takes(const SourceFile &file, const QSet<QString> &kinds, const QSet<QString> &videoExtensions)
{
    return filekinds::takesFile(kinds, file.url.fileName(), videoExtensions);
}

QList<SourceFile> filesTaken(const QList<SourceFile> &files, const QSet<QString> &kinds,
                             const QSet<QString> &videoExtensions)
{
    // Files keep the scan's order; a file no kind or extension takes is simply left out.
    QList<SourceFile> taken;
    for (const SourceFile &file : files)
        if (takes(file, kinds, videoExtensions))
            taken.append(file);
    return taken;
}

// An existing folder counts as empty when it cannot be listed or lists only ".DS_Store".
bool folderIsEmpty(const QString &path)
{
    QDir dir(path);
    // An unreadable folder counts as empty, so start never raises a collision prompt over a folder
    // it cannot look into.
    if (!dir.isReadable())
        return true;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Hidden and system entries are listed too, so any dotfile other than ".DS_Store" makes the
    // folder non-empty; a folder with no entries at all passes all_of and is empty.
    return std::all_of(names.cbegin(), names.cend(),
                       [](const QString &name) { return name == QLatin1String(".DS_Store"); });
}

qint64 planBytes(const QList<PlanItem> &plan)
{
    qint64 total = 0;
    for (const PlanItem &item : plan)
        total += item.file.size;
    return total;
}

QString cloudAddress(const CloudUploadTarget &target)
{
    QString address = QStringLiteral("s3://") + target.bucket;
    if (!target.prefix.isEmpty())
        address += QLatin1Char('/') + target.prefix;
    return address;
}

} // namespace

// The scan pool is this object's child, so it is deleted with it, after the destructor has waited
// for its jobs.
CopyTaskController::CopyTaskController(QObject *parent)
    : QObject(parent), services(TaskServices::defaults()), m_scanPool(new QThreadPool(this))
{
}

CopyTaskController::~CopyTaskController()
{
    // A scan posts its result to this object; it must end before the object does.
    m_scanStop.request_stop();
    // The run is asked to stop as well, so neither a scan nor a run keeps working for a task that
    // no longer exists.
    m_runStop.request_stop();
    m_scanPool->waitForDone();
    // setPhase is never called again once the task is being destroyed, so an active task must
    // leave the power service's set here or it would keep holding off sleep.
    if (m_phase.isActive() && services.power) {
        services.power->removeActiveCopy(this);
        services.power->updateSleepAssertion();
    }
}

QHash<QString, QDateTime> &CopyTaskController::recentlyFormatted()
{
    // A function-local static shared by every task and created on first use; it outlives all of
    // them.
    static QHash<QString, QDateTime> erased;
    return erased;
}

double CopyTaskController::progress() const
{
    // A zero or negative total reads as no progress instead of dividing by zero, and the result is
    // clamped so copied bytes past the total never read beyond 1.
    if (m_totalBytes < 1)
        return 0;
    return std::min(1.0, double(m_copiedBytes) / double(m_totalBytes));
}

std::optional<QUrl> CopyTaskController::folderURL() const
{
    if (!m_destinationBase)
        return std::nullopt;
    const QString name = NamingService::cleanFolderName(m_folderName);
    // A name that cleans to nothing gives no folder, which start reports as "choose a destination
    // and folder name first".
    if (name.isEmpty())
        return std::nullopt;
    // For example base "/mnt/disk/" and name "Smith" give "/mnt/disk/Smith": cleanPath folds the
    // doubled slash.
    return QUrl::fromLocalFile(QDir::cleanPath(localPath(*m_destinationBase) + u'/' + name));
}

void CopyTaskController::setPhase(const TaskPhase &phase)
{
    const TaskPhase previous = m_phase;
    m_phase = phase;
    // changed fires only on a real change, but phaseChanged fires on every call, carrying the
    // previous phase even when it equals the new one.
    if (previous != phase)
        Q_EMIT changed();
    Q_EMIT phaseChanged(previous);
    // The power service is touched only when the phase crosses between active and inactive, so
    // going from scanning to copying adds nothing twice.
    if (previous.isActive() == phase.isActive() || !services.power)
        return;
    if (phase.isActive())
        services.power->addActiveCopy(this);
    else
        services.power->removeActiveCopy(this);
    services.power->updateSleepAssertion();
}

void CopyTaskController::setSource(const QUrl &url, bool isCard)
{
    publish(m_sourceURL, std::optional<QUrl>(url));
    m_isCardSource = isCard;
    // The event choices and the chosen event belong to the old source and are cleared before the
    // new source is scanned.
    publish(m_eventChoices, std::optional<QList<ShootEvent>>());
    m_chosenEvent.reset();
    scan();
}

void CopyTaskController::scan()
{
    // Without a source the phase and the files are left as they were.
    if (!m_sourceURL)
        return;
    setPhase(TaskPhase::scanning());
    publish(m_files, QList<SourceFile>());
    publish(m_scanFoundCount, 0);
    publish(m_scanFoundBytes, qint64(0));

    // The allowed extensions are worked out here on the main thread, from the override or the
    // settings, and copied into the scan job.
    const QSet<QString> extensions = SourceScanner::allowedExtensions(
        allowedExtensionsOverride, AppSettings::shared().get(settingkeys::allowedExtensions));
    // A scan of another source or of a cancelled task only wastes its own time.
    m_scanStop.request_stop();
    // A fresh stop source per scan: the old one stays stopped for its own job, and the new token
    // is not stopped by that earlier request.
    m_scanStop = std::stop_source();
    // Every post of this scan carries this generation; a later scan or a cancel bumps the counter
    // and makes them stale.
    const quint64 generation = ++m_scanGeneration;
    const std::stop_token stop = m_scanStop.get_token();
    // The job is given copies of the source, card flag and clock, so it reads no member of the
    // task while it runs; `this` is used only as the receiver of its posts.
    const QString source = localPath(*m_sourceURL);
    const QUrl sourceURL = *m_sourceURL;
    const bool isCard = m_isCardSource;
    const std::shared_ptr<TaskClock> clock = services.clock;

    // The destructor waits for this pool, so `this` outlives every post below; Qt drops a
    // posted call whose receiver is gone.
    m_scanPool->start([this, generation, stop, source, sourceURL, isCard, extensions, clock] {
        ScanProgressPacer pacer;
        const auto progress = [&](int count, qint64 bytes) {
            // The pacer lets a progress post through only when it is due by the clock's
            // milliseconds, so a fast scan does not flood the main thread.
            if (!pacer.due(clock->now().toMSecsSinceEpoch()))
                return;
            QMetaObject::invokeMethod(
                this,
                [this, generation, count, bytes] { applyScanProgress(generation, count, bytes); },
                Qt::QueuedConnection);
        };
        SourceScanResult result = enumerateSource(sourceURL, extensions, progress, stop);
        const auto window = FileCopier::captureWindow(result.files);
        // The volume identity is looked up only for card sources; other sources carry none.
        const auto volume = isCard ? volumeIdentityAt(source) : std::nullopt;
        QMetaObject::invokeMethod(
            this,
            [this, generation, result = std::move(result), window, volume] {
                applyScanResult(generation, result, window, volume);
            },
            Qt::QueuedConnection);
    });
}

void CopyTaskController::applyScanProgress(quint64 generation, int count, qint64 bytes)
{
    if (generation != m_scanGeneration)
        return;
    publish(m_scanFoundCount, count);
    publish(m_scanFoundBytes, bytes);
}

void CopyTaskController::applyScanResult(quint64 generation, const SourceScanResult &result,
                                         const std::optional<FileCopier::CaptureWindow> &window,
                                         const std::optional<VolumeIdentity> &volume)
{
    // A result of a replaced source or of a cancelled scan must never become this task's files.
    if (generation != m_scanGeneration)
        return;
    // The total is summed again from the result's files, so it always matches exactly the files
    // published.
    qint64 total = 0;
    for (const SourceFile &file : result.files)
        total += file.size;
    publish(m_files, result.files);
    publish(m_totalBytes, total);
    publish(m_captureWindow, window);
    // Files the scan could not take are kept here and copied into the failed list at the start of
    // every later run of this source.
    m_scanFailedFiles = result.failedFiles;
    m_scanSkippedFolders = result.skippedFolders;
    m_volumeIdentity = volume;

    // SourceScanner::outcome decides the next phase, whether the task counts as finished, the
    // status text and whether to suggest a folder name.
    const ScanOutcome outcome = SourceScanner::outcome(result, isBackgroundJob, isFileTransfer);
    if (outcome.finished)
        publish(m_finishedAt, std::optional<QDateTime>(services.clock->now()));
    if (outcome.statusDetail)
        publish(m_statusDetail, *outcome.statusDetail);
    setPhase(outcome.phase);
    if (outcome.suggestName)
        suggestFolderName();
}

void CopyTaskController::pause()
{
    publish(m_isPaused, true);
    // The published flag is for the interface; the shared pause flag is the one the run reads,
    // since start hands the same object to it.
    m_pauseFlag->setValue(true);
}

void CopyTaskController::resume()
{
    publish(m_isPaused, false);
    m_pauseFlag->setValue(false);
}

void CopyTaskController::cancel()
{
    publish(m_collisionPrompt, std::optional<CollisionPrompt>());
    // Clearing the resolution makes the next start check the shoot folder for a collision again.
    m_collisionResolved = false;
    // The run is stopped only when one is in flight; a stop source with no run behind it is left
    // untouched.
    if (m_runInFlight)
        m_runStop.request_stop();
    publish(m_isPaused, false);
    m_pauseFlag->setValue(false);
    if (m_phase.isActive()) {
        // Only a scan needs its generation bumped here; a copying run winds down by itself and
        // reports through runReturned.
        if (m_phase.kind() == TaskPhase::Kind::scanning) {
            // The scan runs on, but its result no longer belongs to this task.
            m_scanStop.request_stop();
            ++m_scanGeneration;
        }
        // A task that is not active keeps its phase and status, though its prompt, pause and speed
        // timer are still reset.
        setPhase(TaskPhase::cancelled());
        publish(m_statusDetail, cancelledText);
    }
    stopSpeedTimer();
}

void CopyTaskController::runReturned(quint64 runId)
{
    // A report from an earlier run, or a second report from the same run, changes nothing.
    if (runId != m_runId || !m_runInFlight)
        return;
    m_runInFlight = false;
    // A caller holding a start until the last run has wound down learns it here.
    Q_EMIT changed();
}

void CopyTaskController::start()
{
    using Kind = TaskPhase::Kind;
    const Kind kind = m_phase.kind();
    // Only a ready, failed or cancelled task may start; starting while scanning or copying is
    // ignored.
    if (kind != Kind::ready && kind != Kind::failed && kind != Kind::cancelled)
        return;
    // A cancelled run may still be winding down; two runs must never share the task.
    if (m_runInFlight)
        return;
    const std::optional<QUrl> folder = folderURL();
    if (!m_sourceURL || !folder) {
        publish(m_statusDetail, chooseFirstText);
        return;
    }
    const QString cleanedName = NamingService::cleanFolderName(m_folderName);
    const QString basePath = localPath(*m_destinationBase);

    // Background jobs never ask; a user's pick from the collision prompt, which sets
    // m_collisionResolved, skips the check once.
    if (!isBackgroundJob && !m_collisionResolved) {
        const QString folderPath = localPath(*folder);
        // A folder holding only what a killed run of this card left is this run's to carry on.
        if (QFileInfo::exists(folderPath) && !folderIsEmpty(folderPath) &&
            !clearKilledRunLeftovers(cleanedName, *m_destinationBase) &&
            !folderHolds(cleanedName, *m_destinationBase)) {
            // The prompt offers the next free folder name beside the one asked for, and start
            // returns without running.
            publish(m_collisionPrompt,
                    std::optional<CollisionPrompt>(CollisionPrompt{
                        m_folderName, nextFolderName(cleanedName, *m_destinationBase)}));
            return;
        }
    }
    // The resolution is used up by this start; the next start checks for a collision again.
    m_collisionResolved = false;

    AppSettings &settings = AppSettings::shared();
    const auto rememberShare = [&](const QString &path) {
        // A caller-given remount lookup is passed on when present, otherwise the settings use
        // their own.
        if (services.remountURL)
            settings.rememberShareURL(path, services.remountURL);
        else
            settings.rememberShareURL(path);
    };
    rememberShare(basePath);
    // A test's snapshot override wins; otherwise the snapshot reads keyring secrets through the
    // given keychain function when there is one.
    const CopySettingsSnapshot snapshot = snapshotOverride ? *snapshotOverride
                                          : services.keychainString
                                              ? settings.snapshot(services.keychainString)
                                              : settings.snapshot();
    for (const MirrorTarget &mirror : snapshot.extraDestinations)
        rememberShare(localPath(mirror.url));
    // Cards started one after another to the same destination would each rewrite and flush the
    // settings file with what it holds already, while the window waits.
    if (!isBackgroundJob && !settings.remembersDestination(basePath))
        settings.rememberDestination(basePath);

    // The task's override, when set, wins over the preserve-folder-structure setting; the plan is
    // flattened when structure is not kept.
    const bool keepStructure =
        preserveStructureOverride.value_or(settings.get(settingkeys::preserveFolderStructure));
    const QString clientText = NamingService::cleanFolderName(
        suggestedClientName.isEmpty() ? m_folderName : suggestedClientName);
    const auto plan = [&](const QList<SourceFile> &files) {
        return buildPlan(files, !keepStructure, snapshot.renamePattern, cleanedName, clientText,
                         snapshot.typeSubfolders, snapshot.dateShift);
    };

    RunInputs inputs;
    inputs.source = *m_sourceURL;
    inputs.cloudOnly = isCloudOnly;
    inputs.shootFolder = *folder;
    // Each destination gets its own plan from only the files its kinds and video extensions take,
    // so the primary and the mirror plans may differ.
    inputs.primaryPlan = plan(filesTaken(m_files, snapshot.primaryKinds, snapshot.videoExtensions));
    for (const MirrorTarget &mirror : snapshot.extraDestinations)
        inputs.mirrorPlans.append(
            {mirror.url, plan(filesTaken(m_files, mirror.kinds, mirror.videoExtensions))});

    // What the scan passed over is told with the run's other warnings, and kept in its record.
    QStringList warnings = m_scanSkippedFolders;
    for (const QString &name : snapshot.unarmedCloudNames)
        warnings.append(name + QStringLiteral(": not uploaded — its key isn't in this computer's "
                                              "keyring. Re-enter it in Settings → Destinations on "
                                              "this computer."));
    for (const CloudUploadTarget &target : snapshot.cloudTargets) {
        const QList<SourceFile> files = filesTaken(m_files, target.kinds, target.videoExtensions);
        // A cloud target no file matches is left out of the run and reported only as a warning.
        if (files.isEmpty())
            warnings.append(target.name + QStringLiteral(": nothing to upload — no files matched "
                                                         "its file-type filter."));
        else
            inputs.cloudWork.append({target, files});
    }
    publish(m_cloudWarnings, warnings);

    // The automatic choice depends on file sizes and destination kinds; otherwise the setting's
    // fixed count is used.
    inputs.filesAtOnce = snapshot.concurrentFilesAutomatic ? automaticFilesAtOnce(*folder, snapshot)
                                                           : snapshot.concurrentFiles;

    publish(m_copiedBytes, qint64(0));
    publish(m_completedCount, 0);
    publish(m_skippedCount, 0);
    // Files the scan could not take count as failed in every run of this source.
    publish(m_failedFiles, m_scanFailedFiles);
    publish(m_skippedReasons, QStringList());
    m_runFailureReason.clear();
    publish(m_isPaused, false);
    m_pauseFlag->setValue(false);
    publish(m_autoStarting, true);
    publish(m_startedAt, std::optional<QDateTime>(services.clock->now()));

    // An unknown raw verify mode falls back to size.
    m_lastRunVerify = verifyModeFromRawValue(snapshot.verifyMode).value_or(VerifyMode::size);
    m_lastRunMirrors = int(snapshot.extraDestinations.size());
    m_lastRunShifted = snapshot.dateShift != 0;
    m_lastRunMirrorPaths.clear();
    for (const MirrorTarget &mirror : snapshot.extraDestinations)
        m_lastRunMirrorPaths.append(localPath(mirror.url));
    m_lastRunCloudNames.clear();
    for (const ArmedCloudTarget &work : inputs.cloudWork) {
        // Cloud targets are listed after the mirror folders, by their s3 address.
        m_lastRunMirrorPaths.append(cloudAddress(work.target));
        m_lastRunCloudNames.append(work.target.name);
    }

    m_manifest.clear();
    m_historyRecordID.reset();

    qint64 total = 0;
    // A cloud-only run counts only what it uploads; otherwise each plan counts, so a file bound
    // for two destinations counts twice and uploads add nothing to the total.
    if (isCloudOnly) {
        for (const ArmedCloudTarget &work : inputs.cloudWork)
            for (const SourceFile &file : work.files)
                total += file.size;
    } else {
        total = planBytes(inputs.primaryPlan);
        for (const MirrorPlan &mirror : inputs.mirrorPlans)
            total += planBytes(mirror.plan);
    }
    publish(m_totalBytes, total);

    setPhase(TaskPhase::copying());
    startSpeedTimer();

    // A fresh stop source per run, so a stop requested for the last run does not cancel this one.
    m_runStop = std::stop_source();
    // Set before the launch; start refuses another run until runReturned for this run id clears
    // it.
    m_runInFlight = true;
    inputs.runId = ++m_runId;
    inputs.settings = snapshot;
    inputs.cancellation = m_runStop.get_token();
    inputs.pauseFlag = m_pauseFlag;
    inputs.services = services;
    launchRun(std::move(inputs));
}

int CopyTaskController::automaticFilesAtOnce(const QUrl &shootFolder,
                                             const CopySettingsSnapshot &snapshot) const
{
    QList<qint64> sizes;
    sizes.reserve(m_files.size());
    for (const SourceFile &file : m_files)
        sizes.append(file.size);
    std::sort(sizes.begin(), sizes.end());
    // The upper median: for sizes 1, 2, 10 MiB and 20 MiB, index 4/2 = 2 picks 10 MiB, which is
    // not below 8 MiB, so the files are not small. No files at all counts as small.
    const bool small = sizes.isEmpty() || sizes[sizes.size() / 2] < smallFileLimit;

    // The shoot folder itself is asked, so one that does not exist yet reads as local.
    QList<QUrl> candidates{shootFolder};
    for (const MirrorTarget &mirror : snapshot.extraDestinations)
        candidates.append(mirror.url);
    const auto lookup =
        services.remountURL
            ? services.remountURL
            : AppSettings::RemountLookup([](const QUrl &url) { return ::remountURL(url); });
    // One destination with a remount URL is enough for the whole run to count as remote.
    const bool remote = std::any_of(candidates.cbegin(), candidates.cend(),
                                    [&](const QUrl &url) { return lookup(url).has_value(); });
    if (small)
        return filesAtOnceSmall;
    return remote ? filesAtOnceRemote : filesAtOnceLocal;
}

std::optional<int> CopyTaskController::etaSeconds() const
{
    // No ETA without a speed above one byte a second, or once the copied bytes have reached the
    // total.
    if (!(m_bytesPerSecond > 1.0) || m_copiedBytes >= m_totalBytes)
        return std::nullopt;
    // A crawl over a huge remainder must not overflow the seconds.
    const double seconds = double(m_totalBytes - m_copiedBytes) / m_bytesPerSecond;
    return int(std::min(seconds, double(std::numeric_limits<int>::max())));
}

void CopyTaskController::startSpeedTimer()
{
    m_lastSpeedSample = SpeedSample{m_copiedBytes, services.clock->now()};
    publish(m_smoothedEtaSeconds, std::optional<int>());
    // Any earlier timer is deleted first, so two timers never sample at once.
    delete m_speedTimer;
    m_speedTimer = new QTimer(this);
    m_speedTimer->setInterval(1000);
    // The timer is this object's child: once the task is gone it never fires.
    connect(m_speedTimer, &QTimer::timeout, this, &CopyTaskController::sampleSpeed);
    m_speedTimer->start();
}

void CopyTaskController::stopSpeedTimer()
{
    delete m_speedTimer;
    m_speedTimer = nullptr;
    // Speed and ETA are cleared, so a stopped task shows neither.
    publish(m_bytesPerSecond, 0.0);
    publish(m_smoothedEtaSeconds, std::optional<int>());
}

void CopyTaskController::sampleSpeed()
{
    if (!m_lastSpeedSample)
        return;
    const QDateTime now = services.clock->now();
    // While paused only the baseline moves, so time spent paused never lowers the speed after
    // resuming.
    if (m_isPaused) {
        m_lastSpeedSample = SpeedSample{m_copiedBytes, now};
        return;
    }
    const double elapsed = double(m_lastSpeedSample->at.msecsTo(now)) / 1000.0;
    // Samples under 0.2 s apart are skipped, which keeps a burst of bytes over a tiny interval
    // from spiking the rate.
    if (!(elapsed > 0.2))
        return;
    double rate = double(m_copiedBytes - m_lastSpeedSample->bytes) / elapsed;
    if (std::isnan(rate) || rate < 0)
        rate = 0;
    // The first nonzero sample is taken as it is; later ones blend 30 % new with 70 % old, e.g.
    // 100 MB/s against 50 MB/s gives 65 MB/s.
    publish(m_bytesPerSecond, m_bytesPerSecond == 0 ? rate : 0.3 * rate + 0.7 * m_bytesPerSecond);
    m_lastSpeedSample = SpeedSample{m_copiedBytes, now};

    const std::optional<int> eta = etaSeconds();
    if (!eta) {
        publish(m_smoothedEtaSeconds, std::optional<int>());
        return;
    }
    const double blended =
        m_smoothedEtaSeconds ? 0.3 * *eta + 0.7 * double(*m_smoothedEtaSeconds) : double(*eta);
    // Rounded to 15 s steps above two minutes and 5 s steps below: 133 s becomes 135 s and 47 s
    // becomes 45 s.
    const double step = blended > 120 ? 15 : 5;
    const int smoothed = int(std::round(blended / step) * step);
    publish(m_smoothedEtaSeconds, std::optional<int>(std::max(0, smoothed)));
}

void CopyTaskController::eraseCard()
{
    // The eraser calls back only while this task still exists.
    CardEraser::eraseCard(*this, UDisks2::system(), [this](const QString &state) {
        publish(m_formatState, std::optional<QString>(state));
    });
}

void CopyTaskController::setStatusDetail(const QString &text)
{
    publish(m_statusDetail, text);
}
