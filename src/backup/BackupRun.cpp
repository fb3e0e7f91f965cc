#include "backup/BackupRun.h"

#include "backup/PendingFiles.h"
#include "copy/FileCopier.h"
#include "copy/RunHooks.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/SettingsKeys.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"
#include "platform/ThreadPriority.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace {

using Kind = TaskPhase::Kind;

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool isRunning(const TaskPhase &phase)
{
    return phase.isActive();
}

QString plainPath(const QUrl &url)
{
    QString path = QDir::cleanPath(url.toLocalFile());
    return path;
}

// The text the copier gives for a full disk; a failure that carries it means the destination
// has no room left.
const QString &diskFullText()
{
    static const QString text = QString::fromStdString(std::generic_category().message(ENOSPC));
    return text;
}

QString diskFullFailure(const QString &destination)
{
    return QStringLiteral("The destination “%1” is full — backup stopped").arg(destination);
}

} // namespace

QString BackupRun::waitingText()
{
    return QStringLiteral("server disconnected — waiting…");
}

BackupRun::BackupRun(Setup setup, Services services, ProgressSink progress, EndSink ended,
                     QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_services(std::move(services)),
      m_progress(std::move(progress)), m_ended(std::move(ended)), m_pool(new QThreadPool(this))
{
    m_pool->setMaxThreadCount(1);
    if (!m_services.mountPoints) {
        const CopyTaskController *task = m_setup.controller;
        m_services.mountPoints = task && task->runHooks && task->runHooks->mountPoints
                                     ? task->runHooks->mountPoints
                                     : KnownMountPoints::shared();
    }
}

BackupRun::~BackupRun()
{
    // Worker jobs post to this object: they must end before it does.
    m_stop.request_stop();
    m_pool->waitForDone();
    QObject::disconnect(m_phaseWatch);
}

template <typename F> void BackupRun::onWorker(F job)
{
    m_pool->start([job = std::move(job)]() mutable {
        platform::markThreadAsBulkWork();
        job();
    });
}

QString BackupRun::sourcePath() const
{
    return plainPath(m_setup.source);
}

QString BackupRun::destinationFolder() const
{
    return plainPath(m_setup.destinationFolder);
}

QString BackupRun::destinationRoot() const
{
    return QFileInfo(destinationFolder()).path();
}

QString BackupRun::folderNameOf(const QString &folder) const
{
    return QFileInfo(folder).fileName();
}

void BackupRun::store()
{
    if (m_progress)
        m_progress(m_chunk);
}

void BackupRun::begin()
{
    const QString source = sourcePath();
    const quint64 step = ++m_step;
    onWorker([this, source, step] {
        Listing listing = listTopLevel(source);
        QMetaObject::invokeMethod(
            this,
            [this, step, listing = std::move(listing)] {
                if (step == m_step)
                    afterListing(listing);
            },
            Qt::QueuedConnection);
    });
}

BackupRun::Listing BackupRun::listTopLevel(const QString &source)
{
    Listing listing;
    // Without QDir::Hidden, hidden entries are left out; without QDir::System, so are pipes
    // and sockets, whose reading would never end.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir() && !entry.isSymLink())
            listing.folders.append(entry.absoluteFilePath());
        else if (entry.isFile())
            listing.looseFiles.append(entry.absoluteFilePath());
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(listing.folders.begin(), listing.folders.end(),
              [&](const QString &a, const QString &b) {
                  return collator.compare(QFileInfo(a).fileName(), QFileInfo(b).fileName()) < 0;
              });
    return listing;
}

void BackupRun::afterListing(const Listing &listing)
{
    m_folders = listing.folders;
    if (m_folders.isEmpty())
        m_folders.append(sourcePath());
    m_checkpoint = PassCheckpoint::load(m_services.settings->defaults(), m_setup.job.id,
                                        sourcePath(), m_services.timers->now());
    m_doneNames = QSet<QString>(m_checkpoint.completed.cbegin(), m_checkpoint.completed.cend());
    const QUrl root = QUrl::fromLocalFile(destinationRoot());
    m_remountURL = m_services.remountURL ? m_services.remountURL(root) : remountURL(root);
    if (!m_remountURL)
        m_remountURL = m_services.settings->shareURL(destinationRoot());

    m_chunk = ChunkRun{};
    m_chunk.total = int(m_folders.size());
    m_chunk.currentFolder = folderNameOf(m_folders.first());
    store();

    const QSet<QString> filter = pendingfiles::extensionFilter(m_setup.job);
    QStringList loose;
    for (const QString &path : listing.looseFiles)
        if (pendingfiles::admits(filter, QFileInfo(path).fileName()))
            loose.append(path);
    if (listing.looseFiles.isEmpty()) {
        processFolder();
        return;
    }
    if (m_stopRequested)
        return abort(std::nullopt);
    whenDestinationReady([this, loose] { startLooseFiles(loose); });
}

void BackupRun::startLooseFiles(const QStringList &loose)
{
    const QString destination = destinationFolder();
    const std::optional<quint64> device = m_jobFolderDevice;
    const VerifyMode mode = m_services.settings->get(settingkeys::verifyMode);
    const std::stop_token stop = m_stop.get_token();
    const quint64 step = ++m_step;
    onWorker([this, loose, destination, device, mode, stop, step] {
        LooseResult result = copyLooseFiles(loose, destination, device, mode, stop);
        QMetaObject::invokeMethod(
            this,
            [this, step, result = std::move(result)] {
                if (step == m_step)
                    afterLooseFiles(result);
            },
            Qt::QueuedConnection);
    });
}

BackupRun::LooseResult BackupRun::copyLooseFiles(const QStringList &paths,
                                                 const QString &destination,
                                                 std::optional<quint64> device, VerifyMode mode,
                                                 std::stop_token stop)
{
    // The job folder was made by the run on a present destination; none is made here.
    LooseResult result;
    for (const QString &path : paths) {
        if (stop.stop_requested())
            break;
        const QFileInfo source(path);
        const QString name = source.fileName();
        const QString target = destination + u'/' + name;
        const qint64 size = source.exists() ? source.size() : -1;
        const QFileInfo existing(target);
        if (existing.exists() && existing.isFile() && existing.size() == size) {
            ++result.skipped;
            continue;
        }
        // The copy is made beside the old one and takes its place only once verified, so a
        // failed copy never costs the destination its previous backup.
        const QString partial = destination + QStringLiteral("/.") + name +
                                QStringLiteral(".tarnwick-partial");
        const FileCopier::CopyResult copy =
            FileCopier::copyFile(path, {partial}, mode, 0, [] { return false; },
                                 {stop, [](qint64) {}, {destination}, {device}});
        QString failure;
        if (!copy.copied.contains(partial)) {
            failure = copy.failed.isEmpty() ? QStringLiteral("Cancelled")
                                            : copy.failed.first().description();
        } else if (!folderpaths::isOnDevice(destination, device)) {
            failure = QString::fromStdString(std::generic_category().message(ENODEV));
        } else if (std::rename(QFile::encodeName(partial).constData(),
                               QFile::encodeName(target).constData()) != 0) {
            failure = QString::fromStdString(std::generic_category().message(errno));
        }
        if (!failure.isEmpty()) {
            QFile::remove(partial);
            result.diskFull = result.diskFull || failure.contains(diskFullText());
            result.failures.append(name + QStringLiteral(": ") + failure);
            continue;
        }
        result.copied.append({name, std::max<qint64>(size, 0), std::nullopt});
    }
    return result;
}

void BackupRun::afterLooseFiles(const LooseResult &result)
{
    for (const ManifestEntry &entry : result.copied) {
        ++m_chunk.filesCopied;
        m_chunk.bytesCopied += entry.size;
        m_manifest.append(entry);
    }
    m_chunk.skipped += result.skipped;
    m_failures.append(result.failures);
    store();
    if (m_stopRequested)
        return abort(std::nullopt);
    if (result.diskFull)
        return abort(diskFullFailure(destinationRoot()));
    processFolder();
}

void BackupRun::processFolder()
{
    if (m_ended_)
        return;
    if (m_folderIndex >= m_folders.size())
        return finish();
    if (m_stopRequested)
        return abort(std::nullopt);
    if (!m_setup.controller) {
        Outcome dropped;
        dropped.end = Outcome::End::dropped;
        dropped.stopped = true;
        return end(dropped);
    }
    const QString folder = m_folders[m_folderIndex];
    const QString name = folderNameOf(folder);
    if (m_doneNames.contains(name) && folder != sourcePath()) {
        ++m_chunk.index;
        store();
        ++m_folderIndex;
        m_retries = 0;
        return processFolder();
    }
    if (!QFileInfo::exists(sourcePath()))
        return abort(QStringLiteral("The source folder “%1” is gone — backup stopped")
                         .arg(sourcePath()));
    whenDestinationReady([this] { beginFolderCopy(); });
}

bool BackupRun::destinationPresent()
{
    return m_services.mountPoints->isPresentFolder(destinationRoot());
}

bool BackupRun::makeJobFolder()
{
    const QString folder = destinationFolder();
    if (m_services.mountPoints->makeFolder(folder))
        return false;
    if (!m_jobFolderDevice)
        m_jobFolderDevice = deviceOfPath(folder);
    return true;
}

void BackupRun::whenDestinationReady(std::function<void()> next)
{
    const QString root = destinationRoot();
    // The job folder on another device than the run found it on: the drive went away under the
    // run, whatever the path shows now.
    const bool sameDevice = folderpaths::isOnDevice(destinationFolder(), m_jobFolderDevice);
    if (sameDevice && destinationPresent()) {
        makeJobFolder(); // one that cannot be made fails the folder's copy with the reason
        return next();
    }
    if (QFileInfo::exists(root) && !isFolder(root))
        return abort(QStringLiteral("The destination “%1” is a file, not a folder").arg(root));
    m_chunk.currentFolder = waitingText();
    store();
    waitForServer([this, root, next](bool back) {
        if (m_stopRequested)
            return abort(std::nullopt);
        if (!back)
            return abort(
                QStringLiteral("The destination “%1” is unreachable — backup stopped").arg(root));
        // A drive plugged in again may have another device number.
        m_jobFolderDevice.reset();
        makeJobFolder();
        next();
    });
}

void BackupRun::beginFolderCopy()
{
    CopyTaskController *task = m_setup.controller;
    if (!task)
        return processFolder();
    if (task->isRunInFlight()) {
        // A stopped run's last changes could land on the new folder's scan: wait for its end,
        // which the controller announces as a change.
        const quint64 step = ++m_step;
        QObject::disconnect(m_phaseWatch);
        m_phaseWatch = connect(task, &CopyTaskController::changed, this, [this, step, task] {
            if (step != m_step || task->isRunInFlight())
                return;
            QObject::disconnect(m_phaseWatch);
            beginFolderCopy();
        });
        return;
    }
    const QString folder = m_folders[m_folderIndex];
    m_chunk.currentFolder = folderNameOf(folder);
    store();
    if (folder == sourcePath()) {
        task->setDestinationBase(QUrl::fromLocalFile(destinationRoot()));
        task->setFolderName(folderNameOf(destinationFolder()));
    } else {
        task->setDestinationBase(QUrl::fromLocalFile(destinationFolder()));
        task->setFolderName(folderNameOf(folder));
    }
    task->manualFolderName = true;
    m_folderStarted = false;
    const quint64 step = ++m_step;
    QObject::disconnect(m_phaseWatch);
    task->setSource(QUrl::fromLocalFile(folder), false);
    // The last folder's run may still be winding down; its end comes as a change.
    m_phaseWatch = connect(task, &CopyTaskController::changed, this, [this] { onPhase(); });
    // A scan that never becomes ready makes the folder a failed one.
    m_services.timers->after(scanLimit, this, [this, step] {
        if (step == m_step && !m_folderStarted)
            judge();
    });
    onPhase();
}

void BackupRun::onPhase()
{
    CopyTaskController *task = m_setup.controller;
    if (!task)
        return judge();
    const Kind kind = task->phase().kind();
    if (!m_folderStarted && kind == Kind::ready) {
        if (task->isRunInFlight())
            return;
        m_folderStarted = true;
        task->start();
        if (!isRunning(task->phase()))
            judge();
        return;
    }
    if (kind != Kind::done && kind != Kind::failed && kind != Kind::cancelled)
        return;
    // Judged once the controller has finished its own bookkeeping for the phase.
    QObject::disconnect(m_phaseWatch);
    const quint64 step = m_step;
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            if (step == m_step)
                judge();
        },
        Qt::QueuedConnection);
}

void BackupRun::takeCounts(CopyTaskController &task, const QString &name)
{
    m_chunk.filesCopied += task.completedCount();
    m_chunk.bytesCopied += task.copiedBytes();
    m_chunk.skipped += task.skippedCount();
    for (ManifestEntry entry : task.manifest()) {
        entry.path = name + u'/' + entry.path;
        m_manifest.append(entry);
    }
}

void BackupRun::judge()
{
    ++m_step;
    QObject::disconnect(m_phaseWatch);
    CopyTaskController *task = m_setup.controller;
    const QString folder = m_folders[m_folderIndex];
    const QString name = folderNameOf(folder);
    const TaskPhase phase = task ? task->phase() : TaskPhase::cancelled();
    const bool rootThere = destinationPresent();

    if (phase.kind() == Kind::cancelled || m_stopRequested)
        return abort(std::nullopt);
    if (phase.kind() == Kind::done) {
        takeCounts(*task, name);
        m_failures.append(task->failedFiles());
        m_checkpoint.completed.append(name);
        m_checkpoint.save(m_services.settings->defaults(), m_setup.job.id);
        return finishFolder();
    }
    if (phase.kind() == Kind::failed && !rootThere && m_retries < 2) {
        ++m_retries;
        return processFolder();
    }
    if (phase.kind() == Kind::failed && rootThere && !task->failedFiles().isEmpty()) {
        // Some files failed: what did arrive counts, the failed files are listed, and the folder
        // stays out of the checkpoint so the next run tries it again.
        takeCounts(*task, name);
        for (const QString &label : task->failedFiles())
            m_failures.append(name + u'/' + label);
        if (task->statusDetail().contains(diskFullText()))
            return abort(diskFullFailure(destinationRoot()));
        return finishFolder();
    }
    m_chunk.failedFolders.append(name);
    finishFolder();
}

void BackupRun::finishFolder()
{
    ++m_chunk.index;
    store();
    writeRecord(RecordKind::progress);
    ++m_folderIndex;
    m_retries = 0;
    processFolder();
}

void BackupRun::finish()
{
    writeRecord(RecordKind::final);
    if (m_chunk.failedFolders.isEmpty())
        PassCheckpoint::remove(m_services.settings->defaults(), m_setup.job.id);
    Outcome outcome;
    outcome.end = Outcome::End::finished;
    outcome.success = m_failures.isEmpty() && m_chunk.failedFolders.isEmpty();
    if (!outcome.success) {
        const qsizetype count = m_failures.size() + m_chunk.failedFolders.size();
        outcome.failure =
            QStringLiteral("%1 item(s) could not be backed up").arg(count);
    }
    end(outcome);
}

void BackupRun::abort(std::optional<QString> failure)
{
    if (m_ended_)
        return;
    if (failure)
        m_failures.append(*failure);
    writeRecord(RecordKind::abort);
    Outcome outcome;
    outcome.end = Outcome::End::aborted;
    outcome.stopped = !failure;
    outcome.failure = failure;
    end(outcome);
}

void BackupRun::end(Outcome outcome)
{
    if (m_ended_)
        return;
    m_ended_ = true;
    ++m_step;
    QObject::disconnect(m_phaseWatch);
    outcome.at = m_services.timers->now();
    if (outcome.end != Outcome::End::dropped && m_progress)
        m_progress(std::nullopt);
    if (m_ended)
        m_ended(outcome);
}

void BackupRun::stop()
{
    if (m_ended_)
        return;
    m_stopRequested = true;
    m_stop.request_stop();
    // A copy in flight ends through the controller's cancel; a wait or a gap ends here.
    CopyTaskController *task = m_setup.controller;
    const bool folderInFlight = m_phaseWatch && task && isRunning(task->phase());
    if (!folderInFlight && m_pool->activeThreadCount() == 0)
        abort(std::nullopt);
}

void BackupRun::waitForServer(std::function<void(bool)> done)
{
    if (destinationPresent())
        return done(true);
    serverTry(0, std::move(done));
}

void BackupRun::serverTry(int tries, std::function<void(bool)> done)
{
    const QString root = destinationRoot();
    CopyTaskController *task = m_setup.controller;
    if (m_stopRequested || (task && task->phase().kind() == Kind::cancelled))
        return done(false);
    const quint64 step = ++m_step;
    const auto afterMount = [this, tries, step, done] {
        if (step != m_step)
            return;
        if (destinationPresent())
            return done(true);
        m_services.timers->after(serverRetryDelay, this, [this, tries, step, done] {
            if (step != m_step)
                return;
            if (tries + 1 >= serverTries)
                return done(destinationPresent());
            serverTry(tries + 1, done);
        });
    };
    if (!m_remountURL || !m_services.remounter)
        return afterMount();
    // A remount can take many seconds: it never holds the main thread.
    const QUrl share = *m_remountURL;
    const std::shared_ptr<RunRemounter> remounter = m_services.remounter;
    onWorker([this, share, root, remounter, afterMount] {
        remounter->remount(share, root);
        QMetaObject::invokeMethod(this, afterMount, Qt::QueuedConnection);
    });
}

void BackupRun::writeRecord(RecordKind kind)
{
    if (!m_services.history)
        return;
    const QString folder = folderNameOf(destinationFolder());
    OffloadRecord record;
    record.id = m_setup.runId;
    record.date = m_setup.runStart;
    record.duration =
        double(m_setup.runStart.msecsTo(m_services.timers->now())) / 1000.0;
    record.sourceName = folderNameOf(sourcePath());
    record.folderName = kind == RecordKind::final
                            ? folder
                            : QStringLiteral("%1 — folder %2 of %3")
                                  .arg(folder)
                                  .arg(m_chunk.index)
                                  .arg(m_chunk.total);
    record.destinationPath = destinationFolder();
    record.fileCount = m_chunk.filesCopied;
    record.skippedCount = m_chunk.skipped;
    record.failedCount = m_failures.size() + m_chunk.failedFolders.size();
    record.bytes = m_chunk.bytesCopied;
    record.verifyMode = rawValue(m_services.settings->get(settingkeys::verifyMode));
    record.success = kind == RecordKind::final && m_failures.isEmpty() &&
                     m_chunk.failedFolders.isEmpty();
    record.kind = QStringLiteral("backup");
    QStringList failed;
    for (const QString &name : m_chunk.failedFolders)
        failed.append(QStringLiteral("folder skipped: ") + name);
    failed.append(m_failures);
    record.failedFiles = failed;
    m_services.history->addRecord(record, m_manifest);
}
