#pragma once

// One run of a copy task, from the shoot folders to the finish: it makes the shoot folder in
// every destination (waiting and remounting while the primary one cannot be made), copies every
// file to all its destinations at once in a sliding window with retry passes, waits for a
// destination that vanishes, deletes the originals and hands the outcome to the finish.
//
// The run works on its own threads with the plain values start gave it. Every change to the
// task is posted to the main thread and dropped there when the task has gone or has started
// another run since.

#include "copy/CopyTaskController.h"
#include "copy/RunHooks.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <system_error>
#include <utility>
#include <vector>

class DefaultsStore;
class QFileInfo;

class CopyRun {
public:
    // One copy still to make: which destination (0 is the primary one) and where.
    struct WriteTarget {
        int destIndex = 0;
        QUrl url;

        friend bool operator==(const WriteTarget &, const WriteTarget &) = default;
    };

    // One source file with the copies still to make, in ascending destination order.
    struct MultiItem {
        SourceFile file;
        QList<WriteTarget> targets;
    };

    // Starts the run and returns at once. The future is ready once the run has returned and
    // posted its last change (runReturned included); tests wait for it.
    static std::shared_future<void> launch(CopyTaskController &task, RunInputs inputs,
                                           RunHooks hooks = {});

    // Merges one destination's plan into the items: one item per file, in first-seen order.
    static void addTargets(const QList<PlanItem> &plan, int destIndex, const QStringList &roots,
                           QHash<QUuid, MultiItem> &items, QList<QUuid> &order);
    // How the failed list names a file that did not reach a destination.
    static QString failureLabel(const SourceFile &file, int destIndex, const QStringList &roots);

    // The finish, on the main thread.
    static void finishSuccess(CopyTaskController &task, bool success, const QUrl &shootFolder,
                              AppSettings &settings);
    static void finishFailure(CopyTaskController &task, const QString &message);
    static void markCancelled(CopyTaskController &task);
    static void addUploadsSkippedWarning(CopyTaskController &task, const QStringList &names);
    static void recordTransferOrigins(DefaultsStore &defaults, const QUrl &shootFolder,
                                      const QUrl &source);
    static std::optional<QUrl> transferOrigin(const DefaultsStore &defaults, const QUrl &folder);

    CopyRun(CopyTaskController &task, RunInputs inputs, RunHooks hooks);
    ~CopyRun();
    CopyRun(const CopyRun &) = delete;
    CopyRun &operator=(const CopyRun &) = delete;

private:
    // What a copy job found at one target before copying.
    struct Placement {
        bool present = false;
        QString path;           // where the copy is or goes
        bool keptNewer = false; // a newer target left in place (keepNewerTargets)
        // Kept because neither side is newer: both carry the same modification time.
        bool keptTied = false;
    };
    // The source's digest for one job: not computed yet, failed (none), or the digest.
    using DigestCache = std::optional<std::optional<QByteArray>>;

    // Reveal, eject, notification and Lightroom after a finished copy (RunFinish.cpp).
    static void afterCopyActions(CopyTaskController &task, const QUrl &shootFolder,
                                 AppSettings &settings);

    // The stages (CopyRun.cpp).
    void run();
    bool ensureDestination(const QString &folder, int maxAttempts);
    std::optional<std::error_code> makeShootFolder(const QString &folder) const;
    // The cloud upload stage: every armed cloud destination of `m_inputs.cloudWork`, one after
    // another; true when every upload succeeded.
    bool runCloudStage(const QList<PlanItem> &primaryPlan);
    std::optional<QUrl> remountURLAbove(const QString &folder) const;
    // Why the run may not write to its destination folders `roots` (those `writes` marks): one
    // that is the source, lies in it or holds it, or two that are one folder.
    std::optional<QString> overlapRefusal(const QStringList &roots,
                                          const QList<bool> &writes) const;
    void deleteOriginals(const QList<PlanItem> &primaryPlan, const QList<MirrorPlan> &mirrorPlans);

    // The copy stage and the wait for a lost destination (RunCopyStage.cpp).
    bool runCopyStage(const QList<MultiItem> &items, const QStringList &roots,
                      const QList<std::optional<QUrl>> &remountURLs, QSet<int> offline);
    // One pass over `pending` with at most `width` files at once; returns what is left to retry.
    QList<MultiItem> runPass(int width, const QList<MultiItem> &pending);
    // What a job found for one file before copying it: the targets left to copy with their
    // paths, roots and devices, and the targets that failed already. Nothing left to copy: the
    // file is done (counted when it needed no copy) and `failed` is its outcome.
    struct ItemCopy {
        QList<WriteTarget> toCopy;
        QStringList paths;
        QStringList roots;
        QList<std::optional<quint64>> devices;
        QList<WriteTarget> failed;
    };
    QList<WriteTarget> copyItem(const MultiItem &item, std::stop_token stop);
    // The files at `indexes` of `pending` as one group of the copier; per file, what failed.
    QList<QList<WriteTarget>> copyGroup(const QList<MultiItem> &pending,
                                        const QList<qsizetype> &indexes, std::stop_token stop);
    ItemCopy prepareItem(const MultiItem &item, std::stop_token stop);
    // Counts the file when every copy was made, else returns the targets to retry.
    QList<WriteTarget> finishItem(const SourceFile &file, ItemCopy &copy,
                                  const FileCopier::CopyResult &result, std::stop_token stop);
    void fileDone(const SourceFile &file, const std::optional<QByteArray> &sourceDigest,
                  qint64 size, bool skipped);
    FileCopier::TaskLink linkFor(const SourceFile &file, const ItemCopy &copy,
                                 std::stop_token stop);
    FileCopier::PauseQuery pauseQuery() const;
    Placement place(const SourceFile &file, const QString &plannedPath, DigestCache &digest);
    // Whether the target was modified before (-1), at the same time as (0) or after (1) the
    // source file.
    static int modifiedOrder(const SourceFile &file, const QString &target, const QFileInfo &info);
    void noteSavedAs(const QUuid &file, int destIndex, const QString &path);
    bool existingCopyMatches(const QString &path, DigestCache &digest, const SourceFile &file);
    bool reserve(const QString &path, const QUuid &owner);
    // The root of destination `index` is a folder on the device the run found it on.
    bool rootPresent(int index);
    // The failed list's name for a copy that was not made. A backup job's destinations often end
    // in folders of one name (the job's, on each drive): its label names the file by its path in
    // the source and the folder it was to go to in full.
    QString labelOf(const SourceFile &file, int destIndex, const QStringList &roots) const;
    // Waits, remounting, for a lost destination's root to be a folder on its own volume again;
    // its device then becomes the one the run checks against.
    bool waitForLostDestination(int index, const std::optional<QUrl> &remountURL);

    // Plumbing.
    void post(std::function<void(CopyTaskController &)> change) const;
    // A change of one file's worth (a file done or skipped): queued and carried to the main
    // thread with others, by a post at most every bytesPostInterval or by the run's next post,
    // which applies every queued change before its own.
    void postSoon(std::function<void(CopyTaskController &)> change);
    // Whether a batch may be posted now: none on its way and the last at least an interval ago.
    // Marks it on its way when so.
    static bool claimBatchPost(std::atomic_bool &posted, std::atomic<qint64> &lastPostNs);
    void postReturned() const;
    void addCopiedBytes(qint64 delta);
    bool cancelled() const { return m_stop.stop_requested(); }
    void sleep(std::chrono::milliseconds duration) const;

    QPointer<CopyTaskController> m_task;
    const RunInputs m_inputs;
    // Small files go to the copier in groups, unless the caller gave a copier of its own.
    const bool m_copiesInGroups;
    const RunHooks m_hooks;
    std::shared_ptr<TaskClock> m_clock;
    VerifyMode m_verifyMode = VerifyMode::size;
    // Facts of the task read at launch on the main thread.
    bool m_replacesTargets = false; // backup jobs replace what differs; other runs never do
    bool m_keepsNewerTargets = false;
    std::optional<QUrl> m_rememberedShare;
    QStringList m_scanFailures;
    QStringList m_roots; // the shoot folder in each destination, by destination index
    // By destination index, the device each root was found on; under m_lock.
    QList<std::optional<quint64>> m_rootDevices;

    // Cancelled by the task, or because the task has gone.
    std::stop_source m_stop;
    std::optional<std::stop_callback<std::function<void()>>> m_followTask;
    QMetaObject::Connection m_taskGone;

    // Copy jobs report bytes many times a second. One posted change carries a burst of them, at
    // most one every bytesPostInterval, so fast copies cannot keep the main thread busy with
    // progress alone; every other change the run posts takes the bytes still waiting first, so
    // the counts a finished run reads are whole.
    static constexpr qint64 bytesPostIntervalNs = 25'000'000;
    std::shared_ptr<std::atomic<qint64>> m_pendingBytes = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic_bool> m_bytesPosted = std::make_shared<std::atomic_bool>(false);
    std::atomic<qint64> m_lastBytesPostNs{std::numeric_limits<qint64>::min() / 2};
    // Queued without a lock: the main thread never waits for a copy thread that was preempted
    // while holding one, as it would on a busy machine.
    struct SoonChanges {
        struct Node {
            std::function<void(CopyTaskController &)> change;
            Node *next = nullptr;
        };
        std::atomic<Node *> newest{nullptr};
        SoonChanges() = default;
        SoonChanges(const SoonChanges &) = delete;
        SoonChanges &operator=(const SoonChanges &) = delete;
        ~SoonChanges();
        void push(std::function<void(CopyTaskController &)> change);
        // Applies the queued changes in the order they were queued.
        void apply(CopyTaskController &task);
    };
    std::shared_ptr<SoonChanges> m_soon = std::make_shared<SoonChanges>();
    std::shared_ptr<std::atomic_bool> m_soonPosted = std::make_shared<std::atomic_bool>(false);
    std::atomic<qint64> m_lastSoonPostNs{std::numeric_limits<qint64>::min() / 2};

    // Paths a copy goes to, lower-cased as the plan compares them, with the file that owns each,
    // so a renamed copy never takes another file's path; and the files accepted by size alone.
    QMutex m_lock;
    // The folders that copies made file by file were renamed into since the last flush: each is
    // flushed once when its pass ends, before the copies in it count as safe. A group's folders
    // are flushed with the group.
    QMutex m_foldersLock;
    QSet<QString> m_foldersToSync;
    void syncCopiedFolders();
    QHash<QString, QUuid> m_reserved;
    QSet<QUuid> m_presentBySizeOnly;
    // Per file, the lowest destination whose copy took a renamed path, and that path relative to
    // the destination's shoot folder: its manifest row names it, whichever pass finished the file.
    QHash<QUuid, std::pair<int, QString>> m_savedAs;
    // Per file and destination, the reason its last copy failed when that reason outlives a
    // retry (a full disk, a source still changing): the failed list names it.
    QHash<std::pair<QUuid, int>, FileCopier::CopyError> m_lastingFailures;
};
