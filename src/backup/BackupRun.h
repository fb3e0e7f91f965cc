#pragma once

// One folder-by-folder run of a plain backup job: the loose files of the source first, then each
// top-level folder as one task of the job's copy controller, with a checkpoint of the folders
// done so that an interrupted run resumes, one history record rewritten after every folder, and a
// wait (with remounts) for a destination that went away. Every destination of the job gets the
// source's folder of its own, and one that cannot take a folder fails only its own copies, with
// the system's reason, while the others take it. Lives on the main thread; listings, loose-file
// copies and remounts run on the run's own worker thread.

#include "backup/BackupTimers.h"
#include "backup/PassCheckpoint.h"
#include "copy/CopyTaskController.h"
#include "copy/RunRemounter.h"
#include "copy/TaskServices.h"
#include "history/ManifestEntry.h"
#include "model/AppSettings.h"
#include "model/SettingsRecords.h"
#include "platform/KnownMountPoints.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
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

// Progress of one folder-by-folder run, as the backup tool shows it.
struct ChunkRun {
    int index = 0;          // folders dealt with so far (copied, failed or passed over)
    int total = 0;          // folders of the run
    QString currentFolder;  // or the waiting text
    int filesCopied = 0;
    qint64 bytesCopied = 0;
    int skipped = 0;
    QStringList failedFolders;

    friend bool operator==(const ChunkRun &, const ChunkRun &) = default;
};

class BackupRun : public QObject {
    Q_OBJECT

public:
    static QString waitingText();
    // 30 tries, 20 s apart, for a destination that went away.
    static constexpr int serverTries = 30;
    static constexpr std::chrono::milliseconds serverRetryDelay{20'000};
    // How long a folder's scan may take to become ready.
    static constexpr std::chrono::milliseconds scanLimit{600'000};

    struct Setup {
        QUrl source;
        BackupJob job;
        QUrl destinationFolder; // the destination root with the source's name appended
        QPointer<CopyTaskController> controller;
        QUuid runId;
        QDateTime runStart;
    };
    struct Services {
        AppSettings *settings = nullptr;
        std::shared_ptr<BackupTimers> timers;
        std::shared_ptr<HistorySink> history;
        std::shared_ptr<RunRemounter> remounter;
        AppSettings::RemountLookup remountURL;
        // What the system knows of mount points; none: the controller's run hooks', else the
        // process's own.
        std::shared_ptr<KnownMountPoints> mountPoints = {};
    };
    struct Outcome {
        enum class End { finished, aborted, dropped };
        End end = End::finished;
        bool success = false;
        bool stopped = false;           // ended by a stop, not by a fault
        std::optional<QString> failure; // what the job's status shows
        QDateTime at;
    };
    // The run's progress, or none once the entry is to be removed.
    using ProgressSink = std::function<void(const std::optional<ChunkRun> &)>;
    using EndSink = std::function<void(const Outcome &)>;

    BackupRun(Setup setup, Services services, ProgressSink progress, EndSink ended,
              QObject *parent = nullptr);
    ~BackupRun() override;

    void begin();
    // Ends the run at its next step with an abort record; the caller cancels the controller.
    void stop();

private:
    struct Listing {
        QList<QString> folders; // sorted as the file manager sorts them
        QList<QString> looseFiles;
    };
    // One destination of the job: its folder and the source's folder in it.
    struct Destination {
        QString root;
        QString folder;
        // The folder's device when the run made or found it: another device under the same
        // path later means the drive went away under the run.
        std::optional<quint64> device;
    };
    // Where the loose files go: the source's folder in each destination that took it, and how
    // the failed list names that destination (empty when the job has one).
    struct LooseTarget {
        QString folder;
        std::optional<quint64> device;
        QString label;
    };
    struct LooseResult {
        QList<ManifestEntry> copied;
        int skipped = 0;
        qint64 bytesWritten = 0;
        QStringList failures;
        bool diskFull = false;
    };
    enum class RecordKind { progress, final, abort };

    static Listing listTopLevel(const QString &source);
    static LooseResult copyLooseFiles(const QStringList &paths, const QList<LooseTarget> &targets,
                                      VerifyMode mode, std::stop_token stop);

    void afterListing(const Listing &listing);
    void afterLooseFiles(const LooseResult &result);
    void startLooseFiles(const QStringList &loose);
    void processFolder();
    // Goes on with `next` once a destination root is a folder on its own volume, waiting for the
    // first one's server while none is; aborts when it stays away.
    void whenDestinationReady(std::function<void()> next);
    // Whether any destination is there: its root a folder on its own volume and the source's
    // folder in it, where the run found it, still on its device.
    bool destinationPresent();
    bool ready(const Destination &destination);
    // Makes the source's folder in the destination, and `subfolder` in that when given, each
    // only inside a present folder; none when the folder can take copies, else why not.
    std::optional<QString> prepare(Destination &destination, const QString &subfolder);
    // The destinations that took the folder, in the job's order; the others are failed for it.
    QList<int> prepareFolder(const QString &name, const QString &subfolder);
    // One line of the failed list for a folder that a destination could not take.
    void failFolder(const QString &name, const Destination *destination, const QString &reason);
    void beginFolderCopy();
    void onPhase();
    void judge();
    void takeCounts(CopyTaskController &task, const QString &folder);
    void finishFolder();
    void finish();
    qsizetype failedCount() const;
    QString failureSummary() const;
    void abort(std::optional<QString> failure);
    void end(Outcome outcome);
    // Whether a destination root is there again, taking the device its folder is on now.
    bool rootBack();
    void waitForServer(std::function<void(bool)> done);
    void serverTry(int tries, std::function<void(bool)> done);
    void store();
    void writeRecord(RecordKind kind);
    QString sourcePath() const;
    QString destinationRoot() const;
    QString destinationFolder() const;
    QString folderNameOf(const QString &folder) const;
    // How a failed line names a destination: by its folder, when the job has more than one.
    QString labelOf(const Destination &destination) const;
    template <typename F> void onWorker(F job);

    Setup m_setup;
    Services m_services;
    ProgressSink m_progress;
    EndSink m_ended;
    QThreadPool *m_pool = nullptr;
    std::stop_source m_stop;
    bool m_stopRequested = false;
    bool m_ended_ = false;
    // Each step that waits bumps it, so a late timer or reply of an earlier step does nothing.
    quint64 m_step = 0;

    QList<QString> m_folders;
    qsizetype m_folderIndex = 0;
    int m_retries = 0;
    QSet<QString> m_doneNames;
    PassCheckpoint m_checkpoint;
    std::optional<QUrl> m_remountURL;
    QList<Destination> m_destinations;
    // The settings the job's tasks run with, as the start made them; each folder's task gets
    // them with the destinations that took the folder.
    std::optional<CopySettingsSnapshot> m_snapshot;
    QList<ManifestEntry> m_manifest;
    QStringList m_failures;
    // A line per folder a destination could not take, or whose task failed, with the reason.
    QStringList m_folderFailures;
    // Why the run stopped short, when a fault stopped it.
    std::optional<QString> m_abortReason;
    ChunkRun m_chunk;
    bool m_recordWritten = false;

    // The folder in flight: the destinations that took it, and whether one could not.
    QMetaObject::Connection m_phaseWatch;
    bool m_folderStarted = false;
    QList<int> m_live;
    bool m_folderFailedSomewhere = false;
    qsizetype m_linesBeforeFolder = 0;
};
