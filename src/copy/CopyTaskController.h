#pragma once

// One offload task: one source (a memory card or a folder) copied to one shoot folder in a
// destination, to the extra destinations and to the armed cloud destinations of one run.
// Everything the task card shows and everything the stages share lives here. The controller
// lives on the main thread; its scan and its run work on worker threads with plain values and
// hop back with queued calls, each result carrying the scan's generation or the run's id so
// that a late one changes nothing.

#include "copy/PauseFlag.h"
#include "copy/TaskServices.h"
#include "history/ManifestEntry.h"
#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/TaskPhase.h"
#include "model/VerifyMode.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QThreadPool;
class QTimer;

// One armed cloud destination of a run with the files it takes, in the order of the task's
// files; never empty.
struct ArmedCloudTarget {
    CloudUploadTarget target;
    QList<SourceFile> files;
};

// One extra destination's folder and its plan.
struct MirrorPlan {
    QUrl url;
    QList<PlanItem> plan;
};

// What a walk of a source found. `failedFiles` are files that cannot be taken as they are (a
// name that is not valid UTF-8), each as the failed list shows it: the name and the reason.
// A folder that could not be read is one failed line too, with its reason; `skippedFolders`
// holds the folders passed over on purpose (a file system's own lost+found), with theirs.
struct SourceScanResult {
    QList<SourceFile> files;
    QStringList failedFiles;
    QStringList skippedFolders = {};
};

// The file system and device of a card volume, for erasing it later.
struct VolumeIdentity {
    QString fileSystemUUID; // as the system prints it; empty when unknown
    QString device;         // such as /dev/sdb1

    friend bool operator==(const VolumeIdentity &, const VolumeIdentity &) = default;
};

// What start hands to the run, fixed for the whole run.
struct RunInputs {
    quint64 runId = 0; // every result of the run carries it
    QUrl source;
    bool cloudOnly = false;
    QUrl shootFolder;
    QList<PlanItem> primaryPlan;
    QList<MirrorPlan> mirrorPlans;
    QList<ArmedCloudTarget> cloudWork;
    int filesAtOnce = 1;
    CopySettingsSnapshot settings;
    std::stop_token cancellation;
    std::shared_ptr<PauseFlag> pauseFlag;
    TaskServices services;
};

class CopyTaskController : public QObject {
    Q_OBJECT

    friend class CopyRun;
    friend class ShootFolderNaming;
    friend class SourceScanner;
    // Tests reach the private state through it (tests/copy/fakes/CopyTaskControllerProbe.h).
    friend struct CopyTaskControllerProbe;

public:
    // The pending question about an existing shoot folder.
    struct CollisionPrompt {
        QString existing; // the folder name as the task holds it, uncleaned
        QString next;     // the next free folder name in the same destination

        friend bool operator==(const CollisionPrompt &, const CollisionPrompt &) = default;
    };

    struct SpeedSample {
        qint64 bytes = 0;
        QDateTime at;

        friend bool operator==(const SpeedSample &, const SpeedSample &) = default;
    };

    explicit CopyTaskController(QObject *parent = nullptr);
    ~CopyTaskController() override;

    // Fields the creator sets before pointing the task at its source.
    bool manualFolderName = false;
    QString suggestedClientName;
    bool isBackgroundJob = false;
    bool isFileTransfer = false;
    std::optional<CopySettingsSnapshot> snapshotOverride;
    std::optional<bool> preserveStructureOverride;
    std::optional<QSet<QString>> allowedExtensionsOverride;
    bool isCloudOnly = false;
    bool suppressHistoryRecord = false;
    // Two-way sync: a differing target modified later than its source is the newer side; it is
    // left in place and counted as skipped, with its reason in skippedReasons().
    bool keepNewerTargets = false;
    // The neighbours this task talks to; a copy of TaskServices::defaults() at creation.
    TaskServices services;

    // Volume paths of the cards this process erased, with when each erase was asked for. Main
    // thread only; entries are never removed.
    static QHash<QString, QDateTime> &recentlyFormatted();

    // Identity and published state.
    QUuid id() const { return m_id; }
    const std::optional<QUrl> &sourceURL() const { return m_sourceURL; }
    const std::optional<QUrl> &destinationBase() const { return m_destinationBase; }
    void setDestinationBase(const std::optional<QUrl> &url) { publish(m_destinationBase, url); }
    const QString &folderName() const { return m_folderName; }
    void setFolderName(const QString &name) { publish(m_folderName, name); }
    const std::optional<QString> &suggestionOrigin() const { return m_suggestionOrigin; }
    bool isSuggesting() const { return m_isSuggesting; }
    const TaskPhase &phase() const { return m_phase; }
    const QList<SourceFile> &files() const { return m_files; }
    const std::optional<FileCopier::CaptureWindow> &captureWindow() const
    {
        return m_captureWindow;
    }
    qint64 totalBytes() const { return m_totalBytes; }
    qint64 copiedBytes() const { return m_copiedBytes; }
    int completedCount() const { return m_completedCount; }
    int skippedCount() const { return m_skippedCount; }
    const QStringList &failedFiles() const { return m_failedFiles; }
    const QStringList &skippedReasons() const { return m_skippedReasons; }
    double bytesPerSecond() const { return m_bytesPerSecond; }
    const QString &statusDetail() const { return m_statusDetail; }
    bool isPaused() const { return m_isPaused; }
    const std::optional<int> &smoothedEtaSeconds() const { return m_smoothedEtaSeconds; }
    bool autoStarting() const { return m_autoStarting; }
    void setAutoStarting(bool value) { publish(m_autoStarting, value); }
    const std::optional<QString> &formatState() const { return m_formatState; }
    const std::optional<QUrl> &lightroomCatalog() const { return m_lightroomCatalog; }
    void setLightroomCatalog(const std::optional<QUrl> &url) { publish(m_lightroomCatalog, url); }
    const std::optional<CollisionPrompt> &collisionPrompt() const { return m_collisionPrompt; }
    bool collisionResolved() const { return m_collisionResolved; }
    const std::optional<QList<ShootEvent>> &eventChoices() const { return m_eventChoices; }
    const std::optional<ShootEvent> &chosenEvent() const { return m_chosenEvent; }
    const std::optional<ShootEvent> &likelyChoice() const { return m_likelyChoice; }
    const std::optional<QDateTime> &finishedAt() const { return m_finishedAt; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    VerifyMode lastRunVerify() const { return m_lastRunVerify; }
    int lastRunMirrors() const { return m_lastRunMirrors; }
    bool lastRunShifted() const { return m_lastRunShifted; }
    const QStringList &lastRunMirrorPaths() const { return m_lastRunMirrorPaths; }
    const QStringList &lastRunCloudNames() const { return m_lastRunCloudNames; }
    const QStringList &cloudWarnings() const { return m_cloudWarnings; }
    const std::optional<QString> &cloudUploadName() const { return m_cloudUploadName; }
    qint64 cloudUploadDone() const { return m_cloudUploadDone; }
    qint64 cloudUploadTotal() const { return m_cloudUploadTotal; }
    const QList<ManifestEntry> &manifest() const { return m_manifest; }
    const std::optional<QUuid> &historyRecordID() const { return m_historyRecordID; }
    bool isCardSource() const { return m_isCardSource; }
    const std::optional<SpeedSample> &lastSpeedSample() const { return m_lastSpeedSample; }
    int scanFoundCount() const { return m_scanFoundCount; }
    qint64 scanFoundBytes() const { return m_scanFoundBytes; }
    // The card volume's identity, recorded by the scan of a card; none for a folder.
    const std::optional<VolumeIdentity> &volumeIdentity() const { return m_volumeIdentity; }
    // The pause switch shared with the copy jobs; the same flag for the task's whole life.
    const std::shared_ptr<PauseFlag> &pauseFlag() const { return m_pauseFlag; }

    // Derived values.
    double progress() const;
    std::optional<QUrl> folderURL() const;
    std::optional<int> etaSeconds() const;
    // A run was launched and has not returned yet; start is refused meanwhile.
    bool isRunInFlight() const { return m_runInFlight; }

    // Operations.
    void setSource(const QUrl &url, bool isCard);
    void scan();
    void start();
    void pause();
    void resume();
    void cancel();
    // Erases the copied card through UDisks2, only when it is the very volume that was scanned;
    // the outcome appears in formatState().
    void eraseCard();
    // The one-line status shown on the task's card; the application's queue writes its own.
    void setStatusDetail(const QString &text);

    // Speed and time left.
    void startSpeedTimer();
    void stopSpeedTimer();
    void sampleSpeed();

    // Shoot folder naming
    // Defined with the naming code (ShootFolderNaming.cpp).
    void suggestFolderName();
    bool folderHolds(const QString &name, const QUrl &base) const;
    bool clearKilledRunLeftovers(const QString &name, const QUrl &base) const;
    QString nextFolderName(const QString &name, const QUrl &base) const;
    void applySuggestion(const std::optional<NamingProvider::Suggestion> &suggestion,
                         const FileCopier::CaptureWindow &window);
    QString datedDefaultName() const;
    QString existingFolderName(const QString &name) const;
    // The task card's answers: a booking picked from the choice list, "None of these — I'll name
    // it myself", and the collision prompt's merge, keep separate and Cancel. An answer to a
    // prompt that is not pending does nothing.
    void chooseEvent(const ShootEvent &event);
    void skipEventChoice();
    void mergeIntoExistingFolder();
    void keepFolderSeparate();
    void dismissCollisionPrompt();
    bool isFailedOrCancelled() const;
    // End of shoot folder naming

    // The run
    // Defined with the run (CopyRun.cpp): starts the stages on the run's own pool and returns at
    // once. When the run has returned it calls runReturned(inputs.runId) on the main thread.
    void launchRun(RunInputs inputs);
    // Seams of the run (remount, copier, live settings); none takes the application's own.
    std::shared_ptr<struct RunHooks> runHooks;
    // Where a Copy Files transfer's folders came from, kept in the user defaults.
    static void recordTransferOrigins(const QUrl &shootFolder, const QUrl &source);
    static std::optional<QUrl> transferOrigin(const QUrl &folder);
    // End of the run

    // Results of a run are applied only while their run is the current one.
    bool isCurrentRun(quint64 runId) const { return runId == m_runId; }
    // The run with that id has returned; a later start may launch the next one.
    void runReturned(quint64 runId);

    // The walk of a source and the plan, defined with them (SourceScanner.cpp, CopyPlan.cpp).
    // Both are pure and may run on any thread. `progress` gets the count and byte total of the
    // files taken so far; the walk stops early when `stop` is requested.
    static SourceScanResult enumerateSource(const QUrl &source,
                                            const QSet<QString> &allowedExtensions,
                                            const std::function<void(int, qint64)> &progress,
                                            std::stop_token stop);
    static QList<PlanItem> buildPlan(const QList<SourceFile> &files, bool flatten,
                                     const std::optional<QString> &renamePattern,
                                     const QString &folderName, const QString &clientName,
                                     const std::optional<TypeSubfolders> &typeSubfolders,
                                     double dateShift);

Q_SIGNALS:
    // Any published field changed.
    void changed();
    // After every assignment of the phase, with the one before.
    void phaseChanged(const TaskPhase &previous);

private:
    template <typename T> void publish(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    // Every assignment of the phase goes through here: it runs the phase hook.
    void setPhase(const TaskPhase &phase);
    void applyScanResult(quint64 generation, const SourceScanResult &result,
                         const std::optional<FileCopier::CaptureWindow> &window,
                         const std::optional<VolumeIdentity> &volume);
    void applyScanProgress(quint64 generation, int count, qint64 bytes);
    // 8 for small files, else 5 when a destination is on a network share, else 3.
    int automaticFilesAtOnce(const QUrl &shootFolder, const CopySettingsSnapshot &snapshot) const;

    const QUuid m_id = QUuid::createUuid();
    std::optional<QUrl> m_sourceURL;
    std::optional<QUrl> m_destinationBase;
    QString m_folderName;
    std::optional<QString> m_suggestionOrigin;
    bool m_isSuggesting = false;
    TaskPhase m_phase = TaskPhase::idle();
    QList<SourceFile> m_files;
    std::optional<FileCopier::CaptureWindow> m_captureWindow;
    qint64 m_totalBytes = 0;
    qint64 m_copiedBytes = 0;
    int m_completedCount = 0;
    int m_skippedCount = 0;
    QStringList m_failedFiles;
    QStringList m_skippedReasons;
    double m_bytesPerSecond = 0;
    QString m_statusDetail;
    bool m_isPaused = false;
    std::optional<int> m_smoothedEtaSeconds;
    bool m_autoStarting = false;
    std::optional<QString> m_formatState;
    std::optional<QUrl> m_lightroomCatalog;
    std::optional<CollisionPrompt> m_collisionPrompt;
    bool m_collisionResolved = false;
    std::optional<QList<ShootEvent>> m_eventChoices;
    std::optional<ShootEvent> m_chosenEvent;
    std::optional<ShootEvent> m_likelyChoice;
    std::optional<QDateTime> m_finishedAt;
    std::optional<QDateTime> m_startedAt;
    VerifyMode m_lastRunVerify = VerifyMode::size;
    int m_lastRunMirrors = 0;
    bool m_lastRunShifted = false;
    QStringList m_lastRunMirrorPaths;
    QStringList m_lastRunCloudNames;
    QStringList m_cloudWarnings;
    std::optional<QString> m_cloudUploadName;
    qint64 m_cloudUploadDone = 0;
    qint64 m_cloudUploadTotal = 0;
    QList<ManifestEntry> m_manifest;
    std::optional<QUuid> m_historyRecordID;
    bool m_isCardSource = false;
    std::optional<SpeedSample> m_lastSpeedSample;
    const std::shared_ptr<PauseFlag> m_pauseFlag = std::make_shared<PauseFlag>();
    int m_scanFoundCount = 0;
    qint64 m_scanFoundBytes = 0;
    std::optional<VolumeIdentity> m_volumeIdentity;
    // Files the last scan could not take, listed as failed by every run of this source.
    QStringList m_scanFailedFiles;
    QStringList m_scanSkippedFolders;
    // Why the last run's files failed when one reason stopped them (a full destination).
    QString m_runFailureReason;

    // The run launched by start: its id, its cancellation and whether it has returned.
    quint64 m_runId = 0;
    bool m_runInFlight = false;
    std::stop_source m_runStop;
    // The scan: results of any other generation are dropped.
    quint64 m_scanGeneration = 0;
    std::stop_source m_scanStop;
    QThreadPool *m_scanPool = nullptr;
    QTimer *m_speedTimer = nullptr;
};
