/*
 * Backs up one source folder into one or more destination folders, one top-level subfolder at a
 * time, through the task's CopyTaskController. begin lists the source on a single worker thread.
 * afterListing loads the checkpoint and copies loose files on that worker. processFolder then
 * loops through whenDestinationReady, beginFolderCopy, onPhase, judge and finishFolder until
 * finish or abort calls end. Every asynchronous continuation captures the current m_step and
 * returns if it has changed since, so bumping m_step cancels timers, queued judges and stale
 * worker results. Progress goes to the progress sink, the single outcome goes to the end sink, and
 * history records are written after each folder, at the end and on abort.
 */
#include "backup/BackupRun.h"

#include "backup/PendingFiles.h"
#include "copy/FileCopier.h"
#include "copy/RunHooks.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "model/SettingsKeys.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"
#include "platform/Text.h"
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
#include <sys/statvfs.h>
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
    // Built once. A failure is taken for a full disk when its text contains this message.
    static const QString text = QString::fromStdString(std::generic_category().message(ENOSPC));
    return text;
}

QString diskFullFailure(const QString &destination)
{
    return QStringLiteral("The destination “%1” is full — backup stopped").arg(destination);
}

QString systemReason(int code)
{
    // The errno text for a code. Here it is used for ENODEV, EROFS and a failed rename's errno.
    return QString::fromStdString(std::generic_category().message(code));
}

// Whether the folder's file system takes no writes (mounted read-only, or remounted so after an
// error): every copy into it would fail alike.
bool isReadOnly(const QString &folder)
{
    struct statvfs info {};
    // If statvfs fails, for example on a missing folder, the folder is not called read-only.
    return ::statvfs(QFile::encodeName(folder).constData(), &info) == 0 &&
           (info.f_flag & ST_RDONLY) != 0;
}

} // namespace

QString BackupRun::waitingText()
{
    // Shown in place of the current folder's name while the run waits for a destination.
    return QStringLiteral("server disconnected — waiting…");
}

BackupRun::BackupRun(Setup setup, Services services, ProgressSink progress, EndSink ended,
                     QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_services(std::move(services)),
      m_progress(std::move(progress)), m_ended(std::move(ended)), m_pool(new QThreadPool(this))
{
    // At most one worker job runs at a time, so listing, loose copies and remounts never overlap.
    m_pool->setMaxThreadCount(1);
    // Each destination path gets a folder named like the last part of destinationFolder. With
    // "/mnt/b/Cards" and destinationPaths ["/mnt/c/"], the folder is "/mnt/c/Cards". With no
    // paths, the root is "/mnt/b" and the folder is "/mnt/b/Cards".
    const QString name = folderNameOf(destinationFolder());
    QStringList roots;
    for (const QString &path : m_setup.job.destinationPaths)
        roots.append(QDir::cleanPath(path));
    if (roots.isEmpty())
        roots.append(destinationRoot());
    for (const QString &root : std::as_const(roots))
        m_destinations.append({root, root + u'/' + name, std::nullopt});
    // The controller's override is kept as the base that each folder's extra destinations are
    // added to.
    if (const CopyTaskController *task = m_setup.controller)
        m_snapshot = task->snapshotOverride;
    // Mount points come from the given service, else from the controller's run hooks, else from
    // the shared table.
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
    // Blocks until the worker job in progress and any queued ones have run.
    m_pool->waitForDone();
    QObject::disconnect(m_phaseWatch);
}

template <typename F> void BackupRun::onWorker(F job)
{
    m_pool->start([job = std::move(job)]() mutable {
        // Each job marks its thread as bulk work before it runs.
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
    // The parent of the destination folder: "/mnt/b/Cards" gives "/mnt/b".
    return QFileInfo(destinationFolder()).path();
}

QString BackupRun::folderNameOf(const QString &folder) const
{
    return QFileInfo(folder).fileName();
}

QString BackupRun::labelOf(const Destination &destination) const
{
    // With a single destination the label is empty, so failure lines carry no " → folder" part.
    return m_destinations.size() > 1 ? destination.folder : QString();
}

void BackupRun::store()
{
    if (m_progress)
        m_progress(m_chunk);
}

void BackupRun::begin()
{
    const QString source = sourcePath();
    // The listing's result is used only if no other step has begun meanwhile.
    const quint64 step = ++m_step;
    onWorker([this, source, step] {
        Listing listing = listTopLevel(source);
        QMetaObject::invokeMethod(
            this,
            [this, step, listing = std::move(listing)] {
                // A stop, an end or any later step has bumped m_step, so the listing is dropped.
                if (step == m_step)
                    afterListing(listing);
            },
            Qt::QueuedConnection);
    });
}

// Uses only its argument, which lets it run on the worker thread.
BackupRun::Listing BackupRun::listTopLevel(const QString &source)
{
    Listing listing;
    // Without QDir::Hidden, hidden entries are left out; without QDir::System, so are pipes
    // and sockets, whose reading would never end.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // A symlink to a folder is left out. isFile follows links, so a link to a file counts as a
        // loose file. Anything else is skipped.
        if (entry.isDir() && !entry.isSymLink())
            listing.folders.append(entry.absoluteFilePath());
        else if (entry.isFile())
            listing.looseFiles.append(entry.absoluteFilePath());
    }
    QCollator collator;
    // Numeric, case-insensitive order puts "card 2" before "Card 10". Loose files keep the order
    // the directory gave.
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
    // With no subfolders the source itself is the one folder, and it is copied whole.
    if (m_folders.isEmpty())
        m_folders.append(sourcePath());
    // Names finished by an earlier pass of this job on this source are skipped by processFolder.
    m_checkpoint = PassCheckpoint::load(m_services.settings->defaults(), m_setup.job.id,
                                        sourcePath(), m_services.timers->now());
    m_doneNames = QSet<QString>(m_checkpoint.completed.cbegin(), m_checkpoint.completed.cend());
    const QUrl root = QUrl::fromLocalFile(destinationRoot());
    // The remount hook comes first, then remountURL, then the share URL saved in settings. If all
    // are empty, the run only polls for the destination.
    m_remountURL = m_services.remountURL ? m_services.remountURL(root) : remountURL(root);
    if (!m_remountURL)
        m_remountURL = m_services.settings->shareURL(destinationRoot());

    // total counts the folders, the source itself when there are none, and index counts the
    // folders handled so far.
    m_chunk = ChunkRun{};
    m_chunk.total = int(m_folders.size());
    m_chunk.currentFolder = folderNameOf(m_folders.first());
    store();

    // Only loose files the job's extension filter admits are copied.
    const QSet<QString> filter = pendingfiles::extensionFilter(m_setup.job);
    QStringList loose;
    for (const QString &path : listing.looseFiles)
        if (pendingfiles::admits(filter, QFileInfo(path).fileName()))
            loose.append(path);
    // Without a subfolder the source's one task copies its loose files with the rest, each once.
    if (listing.looseFiles.isEmpty() || listing.folders.isEmpty()) {
        processFolder();
        return;
    }
    // Checked before a wait for the destination can begin.
    if (m_stopRequested)
        return abort(std::nullopt);
    whenDestinationReady([this, loose] { startLooseFiles(loose); });
}

void BackupRun::startLooseFiles(const QStringList &loose)
{
    QList<LooseTarget> targets;
    for (Destination &destination : m_destinations) {
        // An empty subfolder makes only the source's folder in this destination and records its
        // device.
        if (const std::optional<QString> reason = prepare(destination, {})) {
            // Each loose file fails there, with why.
            const QString where = labelOf(destination);
            for (const QString &path : loose)
                m_failures.append(QFileInfo(path).fileName() +
                                  (where.isEmpty() ? QString() : QStringLiteral(" → ") + where) +
                                  QStringLiteral(": ") + *reason);
            continue;
        }
        targets.append({destination.folder, destination.device, labelOf(destination)});
    }
    // With no destination able to take them, the run goes on with an empty result. The failure
    // lines are already in m_failures.
    if (targets.isEmpty())
        return afterLooseFiles({});
    // Settings are read here on the main thread. The worker gets only copies.
    const VerifyMode mode = m_services.settings->get(settingkeys::verifyMode);
    // stop() requests this token, which the loop checks between files and the copier also
    // receives.
    const std::stop_token stop = m_stop.get_token();
    const quint64 step = ++m_step;
    onWorker([this, loose, targets, mode, stop, step] {
        LooseResult result = copyLooseFiles(loose, targets, mode, stop);
        QMetaObject::invokeMethod(
            this,
            [this, step, result = std::move(result)] {
                if (step == m_step)
                    afterLooseFiles(result);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the worker thread and uses only its arguments.
BackupRun::LooseResult BackupRun::copyLooseFiles(const QStringList &paths,
                                                 const QList<LooseTarget> &targets, VerifyMode mode,
                                                 std::stop_token stop)
{
    // The source's folder in each destination was made by the run on a present destination;
    // none is made here.
    LooseResult result;
    for (const QString &path : paths) {
        if (stop.stop_requested())
            break;
        const QFileInfo source(path);
        const QString name = source.fileName();
        // A missing source gets size -1, which no existing file matches.
        const qint64 size = source.exists() ? source.size() : -1;
        // The copy is made beside the old one and takes its place only once verified, so a
        // failed copy never costs the destination its previous backup.
        QList<const LooseTarget *> missing;
        QStringList partials;
        QStringList roots;
        QList<std::optional<quint64>> devices;
        for (const LooseTarget &target : targets) {
            const QFileInfo existing(target.folder + u'/' + name);
            // A file of the same size already there counts as backed up. Its content is not
            // compared.
            if (existing.exists() && existing.isFile() && existing.size() == size)
                continue;
            missing.append(&target);
            // "/mnt/c/Cards/.clip.mov.tarnwick-partial" for "clip.mov". The partial sits in the
            // target folder itself, so the rename below stays on one file system.
            partials.append(target.folder + QStringLiteral("/.") + name +
                            QStringLiteral(".tarnwick-partial"));
            roots.append(target.folder);
            devices.append(target.device);
        }
        if (missing.isEmpty()) {
            ++result.skipped;
            continue;
        }
        // One call writes every partial of this file. roots and devices run parallel to partials,
        // one entry per target that lacks the file.
        const FileCopier::CopyResult copy = FileCopier::copyFile(
            path, partials, mode, 0, [] { return false; }, {stop, [](qint64) {}, roots, devices});
        bool everywhere = true;
        for (qsizetype i = 0; i < missing.size(); ++i) {
            const LooseTarget &target = *missing[i];
            const QString &partial = partials[i];
            QString failure;
            // A partial that is neither copied nor failed was cut short by the stop, so it is
            // "Cancelled". A couldNotCreate error is shown as its system reason, and any other
            // error as its own description.
            if (!copy.copied.contains(partial)) {
                const auto error = copy.failed.constFind(partial);
                failure = error == copy.failed.cend() ? QStringLiteral("Cancelled")
                          : error->kind == FileCopier::CopyError::Kind::couldNotCreate
                              ? systemReason(error->code)
                              : error->description();
            } else if (!folderpaths::isOnDevice(target.folder, target.device)) {
                failure = systemReason(ENODEV);
            } else if (std::rename(QFile::encodeName(partial).constData(),
                                   QFile::encodeName(target.folder + u'/' + name).constData()) !=
                       0) {
                failure = systemReason(errno);
            }
            if (failure.isEmpty()) {
                // Bytes are counted per target, so one 10 MB file written to two destinations adds
                // 20 MB.
                result.bytesWritten += std::max<qint64>(size, 0);
                continue;
            }
            everywhere = false;
            // The partial is removed on any failure, including a failed rename.
            QFile::remove(partial);
            result.diskFull = result.diskFull || failure.contains(diskFullText());
            result.failures.append(
                name + (target.label.isEmpty() ? QString() : QStringLiteral(" → ") + target.label) +
                QStringLiteral(": ") + failure);
        }
        // Counted once, when every destination that lacked it has it; its row carries the
        // digest its copies were verified against.
        if (everywhere)
            result.copied.append(
                {name, std::max<qint64>(size, 0),
                 copy.digest ? std::optional(text::hexByteString(*copy.digest)) : std::nullopt});
    }
    return result;
}

void BackupRun::afterLooseFiles(const LooseResult &result)
{
    // filesCopied counts files, not copies per destination.
    for (const ManifestEntry &entry : result.copied) {
        ++m_chunk.filesCopied;
        m_manifest.append(entry);
    }
    m_chunk.bytesCopied += result.bytesWritten;
    m_chunk.skipped += result.skipped;
    m_failures.append(result.failures);
    store();
    if (m_stopRequested)
        return abort(std::nullopt);
    // A full destination beside others only fails its own copies; alone, it ends the run.
    if (result.diskFull && m_destinations.size() == 1)
        return abort(diskFullFailure(destinationRoot()));
    processFolder();
}

void BackupRun::processFolder()
{
    // Callbacks still in flight may reach here after the run ended.
    if (m_ended_)
        return;
    if (m_folderIndex >= m_folders.size())
        return finish();
    if (m_stopRequested)
        return abort(std::nullopt);
    // Without a controller the run ends as dropped, and end then leaves the progress sink alone.
    if (!m_setup.controller) {
        Outcome dropped;
        dropped.end = Outcome::End::dropped;
        dropped.stopped = true;
        return end(dropped);
    }
    const QString folder = m_folders[m_folderIndex];
    const QString name = folderNameOf(folder);
    // The source itself is never skipped by name. A skipped folder still advances index, so
    // progress reaches total. Each skipped folder recurses once.
    if (m_doneNames.contains(name) && folder != sourcePath()) {
        ++m_chunk.index;
        store();
        ++m_folderIndex;
        m_retries = 0;
        return processFolder();
    }
    // A source drive that went away leaves its bare mount point: nothing to back up there.
    if (!QFileInfo::exists(sourcePath()) || !m_services.mountPoints->isOnItsVolume(sourcePath()))
        return abort(QStringLiteral("The source folder “%1” is gone — backup stopped")
                         .arg(sourcePath()));
    whenDestinationReady([this] { beginFolderCopy(); });
}

bool BackupRun::ready(const Destination &destination)
{
    // The source's folder on another device than the run found it on: the drive went away under
    // the run, whatever the path shows now.
    return folderpaths::isOnDevice(destination.folder, destination.device) &&
           m_services.mountPoints->isPresentFolder(destination.root);
}

bool BackupRun::destinationPresent()
{
    return std::any_of(m_destinations.begin(), m_destinations.end(),
                       [this](const Destination &destination) { return ready(destination); });
}

// Returns why the destination cannot take the folder, or nothing when it can.
std::optional<QString> BackupRun::prepare(Destination &destination, const QString &subfolder)
{
    if (!ready(destination))
        return QStringLiteral("the destination is not connected");
    if (const auto error = m_services.mountPoints->makeFolder(destination.folder))
        return QString::fromStdString(error->message());
    // The device is taken once, after the folder exists. rootBack clears it when a drive comes
    // back with another device.
    if (!destination.device)
        destination.device = deviceOfPath(destination.folder);
    QString folder = destination.folder;
    if (!subfolder.isEmpty()) {
        folder += u'/' + subfolder;
        if (const auto error = m_services.mountPoints->makeFolder(folder))
            return QString::fromStdString(error->message());
    }
    // The read-only check is made on the deepest folder made.
    if (isReadOnly(folder))
        return systemReason(EROFS);
    return std::nullopt;
}

QList<int> BackupRun::prepareFolder(const QString &name, const QString &subfolder)
{
    // Indices of the destinations that can take the folder. Each of the others gets a "folder
    // skipped" line.
    QList<int> live;
    for (int i = 0; i < m_destinations.size(); ++i) {
        if (const std::optional<QString> reason = prepare(m_destinations[i], subfolder))
            failFolder(name, &m_destinations[i], *reason);
        else
            live.append(i);
    }
    return live;
}

void BackupRun::failFolder(const QString &name, const Destination *destination,
                           const QString &reason)
{
    // Marks the folder as not copied everywhere, which keeps it out of the checkpoint.
    m_folderFailedSomewhere = true;
    const QString where = destination ? labelOf(*destination) : QString();
    m_folderFailures.append(QStringLiteral("folder skipped: ") + name +
                            (where.isEmpty() ? QString() : QStringLiteral(" → ") + where) +
                            QStringLiteral(" — ") + reason);
}

void BackupRun::whenDestinationReady(std::function<void()> next)
{
    // Any one ready destination is enough to go on.
    if (destinationPresent())
        return next();
    const QString root = destinationRoot();
    // Only with one destination is a file at the root fatal. With several, the others may still
    // serve.
    if (m_destinations.size() == 1 && QFileInfo::exists(root) && !isFolder(root))
        return abort(QStringLiteral("The destination “%1” is a file, not a folder").arg(root));
    m_chunk.currentFolder = waitingText();
    store();
    // The wait may end after stop(), so the stop is checked first. A destination that never
    // returned aborts the run.
    waitForServer([this, root, next](bool back) {
        if (m_stopRequested)
            return abort(std::nullopt);
        if (!back)
            return abort(
                QStringLiteral("The destination “%1” is unreachable — backup stopped").arg(root));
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
        // Any earlier watch is dropped before the new one, so only one watch is ever connected.
        QObject::disconnect(m_phaseWatch);
        m_phaseWatch = connect(task, &CopyTaskController::changed, this, [this, step, task] {
            // The watch fires on every change. It acts only once the earlier run has ended and no
            // later step has begun.
            if (step != m_step || task->isRunInFlight())
                return;
            QObject::disconnect(m_phaseWatch);
            beginFolderCopy();
        });
        return;
    }
    const QString folder = m_folders[m_folderIndex];
    const QString name = folderNameOf(folder);
    const bool whole = folder == sourcePath();
    m_chunk.currentFolder = name;
    store();
    // Each destination gets the folder inside the source's folder of its own; the first that
    // can take it is the task's own destination, the others its extra ones.
    m_folderFailedSomewhere = false;
    // The failure lines before this folder, so a retry can drop the ones added by this attempt.
    m_linesBeforeFolder = m_folderFailures.size();
    m_live = prepareFolder(name, whole ? QString() : name);
    // No destination can take it. Its failure lines are already written, and the run moves to the
    // next folder.
    if (m_live.isEmpty()) {
        m_chunk.failedFolders.append(name);
        return finishFolder();
    }
    // For the whole source the base is the root and the folder name is the source's folder name,
    // so "/mnt/b" plus "Cards" gives "/mnt/b/Cards". For a subfolder, "/mnt/b/Cards" plus "Card 2"
    // gives "/mnt/b/Cards/Card 2".
    const auto placeOf = [whole](const Destination &destination) {
        return whole ? destination.root : destination.folder;
    };
    const Destination &primary = m_destinations[m_live.first()];
    task->setDestinationBase(QUrl::fromLocalFile(placeOf(primary)));
    task->setFolderName(whole ? folderNameOf(primary.folder) : name);
    // Extra destinations are rebuilt for each folder from the live ones after the primary, so a
    // destination that dropped out gets nothing.
    if (m_snapshot) {
        CopySettingsSnapshot snapshot = *m_snapshot;
        snapshot.extraDestinations.clear();
        for (qsizetype i = 1; i < m_live.size(); ++i)
            snapshot.extraDestinations.append(
                {QUrl::fromLocalFile(placeOf(m_destinations[m_live[i]])),
                 {},
                 defaultVideoExtensions()});
        task->snapshotOverride = snapshot;
    }
    task->manualFolderName = true;
    // Reset for each folder, so onPhase starts this folder's copy once and the scan timer judges
    // only a scan that never started.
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
    // The controller may already be ready, and then no change would come.
    onPhase();
}

void BackupRun::onPhase()
{
    CopyTaskController *task = m_setup.controller;
    if (!task)
        return judge();
    const Kind kind = task->phase().kind();
    if (!m_folderStarted && kind == Kind::ready) {
        // A ready phase while an older run winds down is ignored. The next change calls this
        // again.
        if (task->isRunInFlight())
            return;
        m_folderStarted = true;
        task->start();
        // A start that did not go running is judged at once, because no end phase would follow.
        if (!isRunning(task->phase()))
            judge();
        return;
    }
    if (kind != Kind::done && kind != Kind::failed && kind != Kind::cancelled)
        return;
    // Judged once the controller has finished its own bookkeeping for the phase.
    QObject::disconnect(m_phaseWatch);
    // A judge already run by the timer, or an end, bumps m_step, and then this queued one does
    // nothing.
    const quint64 step = m_step;
    QMetaObject::invokeMethod(
        this,
        [this, step] {
            if (step == m_step)
                judge();
        },
        Qt::QueuedConnection);
}

void BackupRun::takeCounts(CopyTaskController &task, const QString &folder)
{
    m_chunk.filesCopied += task.completedCount();
    m_chunk.bytesCopied += task.copiedBytes();
    m_chunk.skipped += task.skippedCount();
    // Paths as they lie in the source's folder at the destination: the source's own task copied
    // into that folder itself.
    const QString prefix = folder == sourcePath() ? QString() : folderNameOf(folder) + u'/';
    for (ManifestEntry entry : task.manifest()) {
        entry.path = prefix + entry.path;
        m_manifest.append(entry);
    }
    for (const QString &label : task.failedFiles())
        m_failures.append(prefix + label);
}

void BackupRun::judge()
{
    // Bumped first, so the scan timer and any queued judge for this folder do nothing.
    ++m_step;
    QObject::disconnect(m_phaseWatch);
    CopyTaskController *task = m_setup.controller;
    const QString folder = m_folders[m_folderIndex];
    const QString name = folderNameOf(folder);
    // With no controller the folder reads as cancelled, which aborts as a stop.
    const TaskPhase phase = task ? task->phase() : TaskPhase::cancelled();
    // Every destination the folder went to is still there.
    const bool rootsThere = std::all_of(m_live.cbegin(), m_live.cend(),
                                        [this](int index) { return ready(m_destinations[index]); });

    if (phase.kind() == Kind::cancelled || m_stopRequested)
        return abort(std::nullopt);
    if (phase.kind() == Kind::done) {
        takeCounts(*task, folder);
        // Copied only to some destinations, it counts as a failed folder and is not checkpointed.
        if (m_folderFailedSomewhere) {
            // Copied where it could go; the next run brings it to the others.
            m_chunk.failedFolders.append(name);
        } else {
            m_checkpoint.completed.append(name);
            // The checkpoint is saved after each fully copied folder, so a run that ends early
            // resumes after it.
            m_checkpoint.save(m_services.settings->defaults(), m_setup.job.id);
        }
        return finishFolder();
    }
    // A failure with a destination gone is tried again up to two more times. processFolder waits
    // for the destination before each try.
    if (phase.kind() == Kind::failed && !rootsThere && m_retries < 2) {
        // The lines of destinations that could not take it are made again with the folder.
        m_folderFailures.resize(m_linesBeforeFolder);
        ++m_retries;
        return processFolder();
    }
    // Reached with the task set, because a missing controller returned earlier as a cancel.
    if (phase.kind() == Kind::failed && rootsThere && !task->failedFiles().isEmpty()) {
        // Some files failed: what did arrive counts, the failed files are listed, and the folder
        // stays out of the checkpoint so the next run tries it again.
        takeCounts(*task, folder);
        // A full destination beside others only fails its own copies; alone, it ends the run.
        if (m_live.size() == 1 && phase.message().contains(diskFullText()))
            return abort(diskFullFailure(m_destinations[m_live.first()].root));
        return finishFolder();
    }
    // Everything else lands here: a failure without failed files, a third failure with a
    // destination gone, and a scan that ran out of time.
    m_chunk.failedFolders.append(name);
    failFolder(name, nullptr,
               phase.kind() == Kind::failed && !phase.message().isEmpty()
                   ? phase.message()
                   : QStringLiteral("its copy did not finish"));
    finishFolder();
}

void BackupRun::finishFolder()
{
    ++m_chunk.index;
    store();
    // Writes a progress record after each folder, so history shows the counts so far.
    writeRecord(RecordKind::progress);
    ++m_folderIndex;
    m_retries = 0;
    processFolder();
}

void BackupRun::finish()
{
    writeRecord(RecordKind::final);
    // Only a pass with no failed folder clears the checkpoint. Otherwise the next pass skips the
    // finished ones.
    if (m_chunk.failedFolders.isEmpty())
        PassCheckpoint::remove(m_services.settings->defaults(), m_setup.job.id);
    Outcome outcome;
    outcome.end = Outcome::End::finished;
    // Success needs zero failure lines, file and folder alike.
    outcome.success = failedCount() == 0;
    if (!outcome.success)
        outcome.failure = failureSummary();
    end(outcome);
}

qsizetype BackupRun::failedCount() const
{
    return m_failures.size() + m_folderFailures.size();
}

QString BackupRun::failureSummary() const
{
    return QStringLiteral("%1 item(s) could not be backed up").arg(failedCount());
}

// An empty failure means a stop: the outcome says stopped and has no failure text.
void BackupRun::abort(std::optional<QString> failure)
{
    if (m_ended_)
        return;
    m_abortReason = failure;
    // Written before end, while m_abortReason is set.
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
    // Bumping the step and dropping the watch keep any pending callback from running after the
    // end.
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
    // A running copy ends through its cancelled phase, and a busy worker's continuation finds
    // m_stopRequested. Only when neither is pending does stop end the run itself.
    const bool folderInFlight = m_phaseWatch && task && isRunning(task->phase());
    if (!folderInFlight && m_pool->activeThreadCount() == 0)
        abort(std::nullopt);
}

bool BackupRun::rootBack()
{
    bool back = false;
    for (Destination &destination : m_destinations) {
        // true if any root is present again.
        if (!m_services.mountPoints->isPresentFolder(destination.root))
            continue;
        // A drive plugged in again may have another device number.
        if (!folderpaths::isOnDevice(destination.folder, destination.device))
            destination.device.reset();
        back = true;
    }
    return back;
}

void BackupRun::waitForServer(std::function<void(bool)> done)
{
    // A destination already back needs no remount.
    if (rootBack())
        return done(true);
    serverTry(0, std::move(done));
}

void BackupRun::serverTry(int tries, std::function<void(bool)> done)
{
    const QString root = destinationRoot();
    CopyTaskController *task = m_setup.controller;
    // A stop, or a cancelled task, ends the wait as not back.
    if (m_stopRequested || (task && task->phase().kind() == Kind::cancelled))
        return done(false);
    const quint64 step = ++m_step;
    const auto afterMount = [this, tries, step, done] {
        if (step != m_step)
            return;
        if (rootBack())
            return done(true);
        m_services.timers->after(serverRetryDelay, this, [this, tries, step, done] {
            if (step != m_step)
                return;
            // After serverTries attempts, each followed by a serverRetryDelay pause, one last
            // check of the roots decides.
            if (tries + 1 >= serverTries)
                return done(rootBack());
            serverTry(tries + 1, done);
        });
    };
    // With no share to remount, or no remounter, each try only checks the roots.
    if (!m_remountURL || !m_services.remounter)
        return afterMount();
    // A remount can take many seconds: it never holds the main thread.
    const QUrl share = *m_remountURL;
    const std::shared_ptr<RunRemounter> remounter = m_services.remounter;
    onWorker([this, share, root, remounter, afterMount] {
        remounter->remount(share, root);
        // Queued back to the main thread, where the step check and the timers run.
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
    // Seconds since the run started, from a difference in milliseconds.
    record.duration =
        double(m_setup.runStart.msecsTo(m_services.timers->now())) / 1000.0;
    record.sourceName = folderNameOf(sourcePath());
    // Progress and abort records read like "Cards — folder 3 of 12". The final record carries the
    // bare folder name.
    record.folderName = kind == RecordKind::final
                            ? folder
                            : QStringLiteral("%1 — folder %2 of %3")
                                  .arg(folder)
                                  .arg(m_chunk.index)
                                  .arg(m_chunk.total);
    record.destinationPath = destinationFolder();
    // Every destination the run writes to, the first one's folder aside.
    for (qsizetype i = 1; i < m_destinations.size(); ++i)
        record.mirrorPaths.append(m_destinations[i].folder);
    record.fileCount = m_chunk.filesCopied;
    record.skippedCount = m_chunk.skipped;
    record.failedCount = failedCount();
    record.bytes = m_chunk.bytesCopied;
    record.verifyMode = rawValue(m_services.settings->get(settingkeys::verifyMode));
    record.success = kind == RecordKind::final && failedCount() == 0;
    record.kind = QStringLiteral("backup");
    // Folder lines come before file lines.
    record.failedFiles = m_folderFailures + m_failures;
    // A finished or stopped record says why it failed; a progress record is not finished, and
    // says nothing, so a run that ends with its process is still told apart.
    if (kind == RecordKind::abort && m_abortReason)
        record.failureText = *m_abortReason;
    else if (kind == RecordKind::final && !record.success)
        record.failureText = failureSummary();
    // Each record is sent with the whole manifest built so far.
    m_services.history->addRecord(record, m_manifest);
}
