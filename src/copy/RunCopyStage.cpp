// The copy stage of a run: every file to all its destinations at once, in a sliding window of
// the files-at-once width, with retry passes and the wait for a destination that vanished.

#include "copy/CopyPlan.h"
#include "copy/CopyRun.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"
#include "platform/OpenFileLimit.h"
#include "platform/Text.h"
#include "platform/ThreadPriority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <system_error>

namespace {

using namespace std::chrono_literals;

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool isFullDisk(const FileCopier::CopyError &error)
{
    return error.kind == FileCopier::CopyError::Kind::system &&
           (error.code == ENOSPC || error.code == EDQUOT);
}

// The system's own reason for a copy it would not make.
bool isSystemRefusal(const FileCopier::CopyError &error)
{
    using Kind = FileCopier::CopyError::Kind;
    return (error.kind == Kind::system || error.kind == Kind::couldNotCreate) && error.code != 0;
}

// The reason the failed list gives after a file: the target's temporary name is no concern of
// the reader's.
QString reasonText(const FileCopier::CopyError &error)
{
    if (error.kind == FileCopier::CopyError::Kind::couldNotCreate)
        return QString::fromStdString(std::generic_category().message(error.code));
    return error.description();
}

// The copy jobs of every run. Its threads outlive the runs: a thread that ended with its run
// would unmap its stack and chunk buffer just as the run ends, and each unmap holds up every
// thread of the process, the window's too. Idle threads still go after the pool's expiry time.
// Every run keeps its own jobs to its width, so the pool never queues one.
QThreadPool &copyThreads()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(256);
        return made;
    }();
    return *pool;
}

// Finished copy jobs, handed to the stage one at a time in the order they finish.
class JobResults {
public:
    // One job's files: by index in the pass, the targets each could not copy.
    struct Result {
        QList<qsizetype> indexes;
        QList<QList<CopyRun::WriteTarget>> failed;
    };

    void push(Result result)
    {
        {
            std::lock_guard lock(m_mutex);
            m_results.push_back(std::move(result));
        }
        m_ready.notify_one();
    }

    Result pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_results.empty(); });
        Result result = std::move(m_results.front());
        m_results.pop_front();
        return result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Result> m_results;
};

// The reconnecting phase and the way back to copying never cover a task that was cancelled or
// failed meanwhile.
bool isRunningPhase(const TaskPhase &phase)
{
    return phase.kind() == TaskPhase::Kind::copying ||
           phase.kind() == TaskPhase::Kind::reconnecting;
}

} // namespace

bool CopyRun::runCopyStage(const QList<MultiItem> &items, const QStringList &roots,
                           const QList<std::optional<QUrl>> &remountURLs, QSet<int> offline)
{
    QStringList labels;
    QSet<QString> folders;
    for (const MultiItem &item : items)
        for (const WriteTarget &target : item.targets) {
            reserve(target.url.toLocalFile(), item.file.id);
            folders.insert(QFileInfo(target.url.toLocalFile()).path());
        }
    // What a killed run left half-written in the folders this run writes to.
    for (const QString &folder : std::as_const(folders))
        FileCopier::removeLeftovers(folder);

    const auto dropOffline = [&](const QList<MultiItem> &list) {
        QList<MultiItem> kept;
        for (const MultiItem &item : list) {
            MultiItem rest{item.file, {}};
            for (const WriteTarget &target : item.targets) {
                if (offline.contains(target.destIndex))
                    labels.append(labelOf(item.file, target.destIndex, roots));
                else
                    rest.targets.append(target);
            }
            if (!rest.targets.isEmpty())
                kept.append(rest);
        }
        return kept;
    };
    QList<MultiItem> pending = dropOffline(items);

    const auto end = [&] {
        bool full = false;
        for (const MultiItem &item : pending)
            for (const WriteTarget &target : item.targets) {
                QString label = labelOf(item.file, target.destIndex, roots);
                QMutexLocker lock(&m_lock);
                if (const auto found =
                        m_lastingFailures.constFind({item.file.id, target.destIndex});
                    found != m_lastingFailures.cend()) {
                    label += QStringLiteral(" — ") + reasonText(*found);
                    full = full || isFullDisk(*found);
                }
                labels.append(label);
            }
        if (cancelled())
            return false;
        // Files the scan could not take under their own names (start has listed them) fail
        // every run of the source.
        if (labels.isEmpty())
            return m_scanFailures.isEmpty();
        post([labels, full](CopyTaskController &task) {
            task.m_failedFiles.append(labels);
            if (full)
                task.m_runFailureReason = FileCopier::CopyError::system(ENOSPC, {}).description();
            Q_EMIT task.changed();
        });
        return false;
    };

    const int maxPasses = m_inputs.settings.maxPasses;
    if (pending.isEmpty() || maxPasses < 1 || cancelled())
        return end();

    const int width = std::clamp(m_inputs.filesAtOnce, 1, 16);
    for (int passes = 1;; ++passes) {
        pending = runPass(width, pending);
        if (pending.isEmpty() || cancelled())
            return end();

        QList<int> lost;
        for (const MultiItem &item : pending)
            for (const WriteTarget &target : item.targets)
                if (!lost.contains(target.destIndex))
                    lost.append(target.destIndex);
        std::sort(lost.begin(), lost.end());
        bool reconnected = false;
        for (int index : lost) {
            if (offline.contains(index) || rootPresent(index))
                continue;
            if (waitForLostDestination(index, remountURLs.value(index))) {
                reconnected = true;
            } else if (index == 0) {
                if (!cancelled())
                    post([](CopyTaskController &task) {
                        finishFailure(task, QStringLiteral("Destination went offline and "
                                                           "couldn't be reconnected"));
                    });
                return false;
            } else {
                offline.insert(index);
            }
        }
        post([](CopyTaskController &task) {
            if (isRunningPhase(task.m_phase))
                task.setPhase(TaskPhase::copying());
        });

        pending = dropOffline(pending);
        if (pending.isEmpty())
            return end();
        if (!reconnected)
            sleep(2s);
        if (passes >= maxPasses || cancelled())
            return end();
        const QString status =
            QStringLiteral("Retrying %1 file(s) — pass %2").arg(pending.size()).arg(passes + 1);
        post([status](CopyTaskController &task) { task.publish(task.m_statusDetail, status); });
    }
}

QList<CopyRun::MultiItem> CopyRun::runPass(int width, const QList<MultiItem> &pending)
{
    // Cancelling the pass stops its copies only; cancelling the run stops the pass too.
    std::stop_source passStop;
    std::stop_callback followRun(m_stop.get_token(), [&passStop] { passStop.request_stop(); });
    // A job's last lines run after the pass has taken its result: it holds the results itself.
    const auto results = std::make_shared<JobResults>();
    qsizetype next = 0;
    int running = 0;
    bool wentOffline = false;
    QList<MultiItem> retry;

    // A job takes one file, or a group of small files in their order: flushed together, they
    // cost the device fewer writes than one after another. A copier given by the caller copies
    // file by file.
    const auto small = [&](qsizetype index) {
        return m_copiesInGroups && pending[index].file.size <= FileCopier::groupBytes;
    };
    const int groupCopies = FileCopier::groupCopiesFor(platform::openFileLimit(), width);
    const auto startNext = [&] {
        QList<qsizetype> group{next++};
        if (small(group.first())) {
            qint64 bytes = pending[group.first()].file.size;
            qsizetype copies = pending[group.first()].targets.size();
            while (next < pending.size() && small(next) &&
                   copies + pending[next].targets.size() <= groupCopies &&
                   bytes + pending[next].file.size <= FileCopier::groupBytes) {
                bytes += pending[next].file.size;
                copies += pending[next].targets.size();
                group.append(next++);
            }
        }
        ++running;
        copyThreads().start([this, results, &pending, group, stop = passStop.get_token()] {
            platform::markThreadAsBulkWork();
            if (group.size() == 1)
                results->push({group, {copyItem(pending[group.first()], stop)}});
            else
                results->push({group, copyGroup(pending, group, stop)});
        });
    };
    while (next < pending.size() && running < width && !cancelled())
        startNext();
    while (running > 0) {
        JobResults::Result done = results->pop();
        --running;
        for (qsizetype i = 0; i < done.indexes.size(); ++i) {
            const QList<WriteTarget> &failed = done.failed[i];
            if (failed.isEmpty())
                continue;
            retry.append(MultiItem{pending[done.indexes[i]].file, failed});
            for (const WriteTarget &target : failed) {
                if (wentOffline)
                    break;
                if (!rootPresent(target.destIndex)) {
                    wentOffline = true;
                    passStop.request_stop();
                }
            }
        }
        if (!wentOffline && !cancelled() && next < pending.size())
            startNext();
    }
    syncCopiedFolders();
    for (; next < pending.size(); ++next)
        retry.append(pending[next]);
    return retry;
}

void CopyRun::syncCopiedFolders()
{
    QSet<QString> folders;
    {
        QMutexLocker held(&m_foldersLock);
        folders.swap(m_foldersToSync);
    }
    for (const QString &folder : folders)
        FileCopier::syncFolder(folder);
}

void CopyRun::fileDone(const SourceFile &file, const std::optional<QByteArray> &sourceDigest,
                       qint64 size, bool skipped)
{
    ManifestEntry row{file.relativePath, size, std::nullopt};
    if (sourceDigest)
        row.hash = text::hexByteString(*sourceDigest);
    {
        QMutexLocker lock(&m_lock);
        if (const auto found = m_savedAs.constFind(file.id); found != m_savedAs.cend())
            row.savedAs = found->second;
    }
    postSoon([row, skipped](CopyTaskController &task) {
        ++task.m_completedCount;
        if (skipped)
            ++task.m_skippedCount;
        task.m_manifest.append(row);
        Q_EMIT task.changed();
    });
}

CopyRun::ItemCopy CopyRun::prepareItem(const MultiItem &item, std::stop_token stop)
{
    ItemCopy copy;
    if (stop.stop_requested()) {
        copy.failed = item.targets;
        return copy;
    }
    const SourceFile &file = item.file;
    DigestCache digest;
    qint64 presentBytes = 0;
    bool presentBySizeOnly = false;
    bool kept = false;
    bool keptTied = false;
    for (const WriteTarget &target : item.targets) {
        // The copier makes missing parent folders: it must never remake a vanished
        // destination's shoot folder on the disk that held its mount point, nor write into one
        // that another file system now shows under the same path.
        if (!rootPresent(target.destIndex)) {
            copy.failed.append(target);
            continue;
        }
        const Placement placement = place(file, target.url.toLocalFile(), digest);
        if (placement.path != target.url.toLocalFile())
            noteSavedAs(file.id, target.destIndex, placement.path);
        if (placement.keptNewer) {
            kept = true;
            keptTied = keptTied || placement.keptTied;
            presentBytes += file.size;
        } else if (placement.present) {
            presentBytes += file.size;
            presentBySizeOnly = presentBySizeOnly || m_verifyMode == VerifyMode::size;
        } else {
            copy.toCopy.append(target);
            copy.paths.append(placement.path);
            copy.roots.append(m_roots.value(target.destIndex));
            QMutexLocker lock(&m_lock);
            copy.devices.append(m_rootDevices.value(target.destIndex));
        }
    }
    if (presentBySizeOnly) {
        QMutexLocker lock(&m_lock);
        m_presentBySizeOnly.insert(file.id);
    }
    addCopiedBytes(presentBytes);

    if (kept) {
        // The newer side stays; its file is skipped with the reason, and no manifest row claims
        // the source's content for it. Neither side is newer when both changed: both stay.
        const QString reason =
            file.relativePath + (keptTied
                                     ? QStringLiteral(": changed on both sides — left as it is")
                                     : QStringLiteral(": left in place — the copy there is newer"));
        const bool counted = copy.toCopy.isEmpty() && copy.failed.isEmpty();
        post([reason, counted](CopyTaskController &task) {
            task.m_skippedReasons.append(reason);
            if (counted) {
                ++task.m_completedCount;
                ++task.m_skippedCount;
            }
            Q_EMIT task.changed();
        });
        if (counted)
            return copy;
    }
    if (copy.toCopy.isEmpty() && copy.failed.isEmpty())
        fileDone(file, digest ? *digest : std::nullopt, file.size, true);
    return copy;
}

FileCopier::TaskLink CopyRun::linkFor(const SourceFile &file, const ItemCopy &copy,
                                      std::stop_token stop)
{
    FileCopier::TaskLink link{stop, [this](qint64 delta) { addCopiedBytes(delta); }, copy.roots,
                              copy.devices};
    link.replaceExisting = m_replacesTargets;
    // A name another run took meanwhile sends the copy on, never onto a name this run gave to
    // another of its files.
    link.mayTakeName = [this, id = file.id](const QString &name) { return reserve(name, id); };
    return link;
}

FileCopier::PauseQuery CopyRun::pauseQuery() const
{
    const std::shared_ptr<PauseFlag> pauseFlag = m_inputs.pauseFlag;
    return [pauseFlag] { return pauseFlag && pauseFlag->value(); };
}

QList<CopyRun::WriteTarget> CopyRun::copyItem(const MultiItem &item, std::stop_token stop)
{
    ItemCopy copy = prepareItem(item, stop);
    if (copy.toCopy.isEmpty())
        return copy.failed;

    const FileCopier::PauseQuery paused = pauseQuery();
    const FileCopier::TaskLink link = linkFor(item.file, copy, stop);
    FileCopier::CopyHooks copyHooks = m_hooks.copyHooks;
    if (!copyHooks.deferFolderSync)
        copyHooks.deferFolderSync = [this](const QString &folder) {
            QMutexLocker held(&m_foldersLock);
            m_foldersToSync.insert(folder);
        };
    const FileCopier::CopyResult result =
        m_hooks.copyFile(item.file.url.toLocalFile(), copy.paths, m_verifyMode,
                         m_inputs.settings.dateShift, paused, link, copyHooks);
    return finishItem(item.file, copy, result, stop);
}

QList<QList<CopyRun::WriteTarget>> CopyRun::copyGroup(const QList<MultiItem> &pending,
                                                      const QList<qsizetype> &indexes,
                                                      std::stop_token stop)
{
    std::vector<ItemCopy> copies;
    std::vector<FileCopier::GroupFile> files;
    for (const qsizetype index : indexes) {
        copies.push_back(prepareItem(pending[index], stop));
        if (!copies.back().toCopy.isEmpty())
            files.push_back({pending[index].file.url.toLocalFile(), copies.back().paths,
                             linkFor(pending[index].file, copies.back(), stop)});
    }
    // The copier flushes the group's folders itself before it returns: a file counts as copied
    // only once its new name is on the device.
    const std::vector<FileCopier::CopyResult> results = FileCopier::copyFiles(
        files, m_verifyMode, m_inputs.settings.dateShift, pauseQuery(), m_hooks.copyHooks);
    QList<QList<WriteTarget>> failed;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const MultiItem &item = pending[indexes[qsizetype(i)]];
        if (copies[i].toCopy.isEmpty())
            failed.append(copies[i].failed);
        else
            failed.append(finishItem(item.file, copies[i], results[copied++], stop));
    }
    return failed;
}

QList<CopyRun::WriteTarget> CopyRun::finishItem(const SourceFile &file, ItemCopy &copy,
                                                const FileCopier::CopyResult &result,
                                                std::stop_token stop)
{
    QList<WriteTarget> &failed = copy.failed;
    // A target the copier does not confirm as copied counts as failed.
    for (qsizetype i = 0; i < copy.toCopy.size(); ++i) {
        if (result.copied.contains(copy.paths[i])) {
            if (const auto placed = result.placedAs.constFind(copy.paths[i]);
                placed != result.placedAs.cend())
                noteSavedAs(file.id, copy.toCopy[i].destIndex, *placed);
            continue;
        }
        failed.append(copy.toCopy[i]);
        const auto key = std::pair(file.id, copy.toCopy[i].destIndex);
        const auto error = result.failed.constFind(copy.paths[i]);
        QMutexLocker lock(&m_lock);
        // A backup job's record says what each destination refused (read-only, no access).
        const bool named =
            error != result.failed.cend() &&
            (isFullDisk(*error) || error->kind == FileCopier::CopyError::Kind::sourceChanged ||
             (m_replacesTargets && isSystemRefusal(*error)));
        if (named)
            m_lastingFailures.insert(key, *error);
        else
            m_lastingFailures.remove(key);
    }
    if (failed.isEmpty()) {
        // The manifest holds the size of the bytes that were hashed and copied.
        fileDone(file, result.digest, result.size, false);
        return {};
    }
    // A copy stopped by a cancel has nothing to tell: the task already says "Cancelled".
    if (!result.failed.isEmpty() && !stop.stop_requested()) {
        const QString status = QFileInfo(file.url.toLocalFile()).fileName() + QStringLiteral(": ") +
                               result.failed.first().description();
        post([status](CopyTaskController &task) { task.publish(task.m_statusDetail, status); });
    }
    std::stable_sort(failed.begin(), failed.end(), [](const WriteTarget &a, const WriteTarget &b) {
        return a.destIndex < b.destIndex;
    });
    return failed;
}

namespace {

// The modification time to the nanosecond, or none when it cannot be read.
std::optional<std::pair<qint64, qint64>> modifiedNs(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::pair<qint64, qint64>(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

} // namespace

int CopyRun::modifiedOrder(const SourceFile &file, const QString &target, const QFileInfo &info)
{
    // To the nanosecond where both times can be read: the scan kept whole milliseconds only.
    const auto ours = modifiedNs(file.url.toLocalFile());
    const auto theirs = modifiedNs(target);
    if (ours && theirs)
        return *theirs < *ours ? -1 : *theirs == *ours ? 0 : 1;
    const QDateTime at = info.lastModified();
    return at < *file.modified ? -1 : at == *file.modified ? 0 : 1;
}

CopyRun::Placement CopyRun::place(const SourceFile &file, const QString &plannedPath,
                                  DigestCache &digest)
{
    // A card or Copy Files run never replaces a file it did not write: what is at the planned
    // path and does not match goes on to "-2", "-3"… as the plan's own duplicates do. Backup
    // jobs keep their destination in step with the source and replace it.
    const QFileInfo planned(plannedPath);
    QString path = plannedPath;
    for (int n = 2;; ++n) {
        if (reserve(path, file.id)) {
            // Nothing there, not even a link: one look, as for almost every file of a new shoot.
            struct stat seen {};
            if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
                return {false, path};
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                return {false, path};
            if (info.isFile() && !info.isSymLink() && info.size() == file.size &&
                existingCopyMatches(path, digest, file))
                return {true, path};
            if (m_replacesTargets && m_keepsNewerTargets && info.isFile() && file.modified) {
                const int order = modifiedOrder(file, path, info);
                if (order >= 0)
                    return {false, path, true, order == 0};
            }
            if (m_replacesTargets)
                return {false, path};
        }
        path =
            planned.path() + QLatin1Char('/') + CopyPlan::numberedFileName(planned.fileName(), n);
    }
}

void CopyRun::noteSavedAs(const QUuid &file, int destIndex, const QString &path)
{
    const QString relative = QDir(m_roots.value(destIndex)).relativeFilePath(path);
    QMutexLocker lock(&m_lock);
    const auto found = m_savedAs.constFind(file);
    if (found == m_savedAs.cend() || destIndex < found->first)
        m_savedAs.insert(file, {destIndex, relative});
}

bool CopyRun::existingCopyMatches(const QString &path, DigestCache &digest, const SourceFile &file)
{
    if (m_verifyMode == VerifyMode::size)
        return true;
    if (!digest)
        digest = FileCopier::hashFile(file.url.toLocalFile(), m_verifyMode).digest;
    if (!*digest)
        return false;
    const FileCopier::HashResult atTarget = FileCopier::hashFile(path, m_verifyMode);
    return atTarget.digest && *atTarget.digest == **digest;
}

bool CopyRun::reserve(const QString &path, const QUuid &owner)
{
    // Compared as the plan compares paths: without regard to case.
    const QString key = path.toLower();
    QMutexLocker lock(&m_lock);
    const auto found = m_reserved.constFind(key);
    if (found != m_reserved.cend())
        return *found == owner;
    m_reserved.insert(key, owner);
    return true;
}

bool CopyRun::rootPresent(int index)
{
    const QString root = m_roots.value(index);
    if (!isFolder(root))
        return false;
    std::optional<quint64> device;
    {
        QMutexLocker lock(&m_lock);
        device = m_rootDevices.value(index);
    }
    return folderpaths::isOnDevice(root, device);
}

QString CopyRun::labelOf(const SourceFile &file, int destIndex, const QStringList &roots) const
{
    if (!m_replacesTargets || roots.size() < 2)
        return failureLabel(file, destIndex, roots);
    return file.relativePath + QStringLiteral(" → ") + roots.value(destIndex);
}

bool CopyRun::waitForLostDestination(int index, const std::optional<QUrl> &remountURL)
{
    const QString root = m_roots.value(index);
    // Back: the shoot folder is there on a volume of its own, maybe under another device number
    // (a drive plugged in again); that device is the one checked from now on.
    const auto back = [&] {
        if (!m_hooks.mountPoints->isPresentFolder(root))
            return false;
        QMutexLocker lock(&m_lock);
        if (index < m_rootDevices.size())
            m_rootDevices[index] = deviceOfPath(root);
        return true;
    };
    const int attempts = std::max(m_inputs.settings.maxReconnectAttempts, 1);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (cancelled())
            return false;
        post([attempt](CopyTaskController &task) {
            if (!isRunningPhase(task.m_phase))
                return;
            task.setPhase(TaskPhase::reconnecting(attempt));
            task.publish(task.m_statusDetail,
                         QStringLiteral("Server disconnected — reconnecting…"));
        });
        if (back())
            return true;
        if (remountURL) {
            m_hooks.remounter->remount(*remountURL, root);
            if (back())
                return true;
        }
        sleep(5s);
    }
    return back();
}
