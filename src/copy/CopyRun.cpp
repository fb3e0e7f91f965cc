#include "copy/CopyRun.h"

#include "model/AppSettings.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <system_error>

namespace {

using namespace std::chrono_literals;

// Run bodies spend most of their time waiting for their copy jobs; each has a thread of its
// own so that five tasks at once never queue behind each other.
QThreadPool &runThreads()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}

QString pathOf(const QUrl &url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

void CopyTaskController::launchRun(RunInputs inputs)
{
    CopyRun::launch(*this, std::move(inputs), runHooks ? *runHooks : RunHooks{});
}

std::shared_future<void> CopyRun::launch(CopyTaskController &task, RunInputs inputs, RunHooks hooks)
{
    auto run = std::make_shared<CopyRun>(task, std::move(inputs), std::move(hooks));
    auto returned = std::make_shared<std::promise<void>>();
    std::shared_future<void> future = returned->get_future().share();
    runThreads().start([run, returned]() mutable {
        // The run's copy threads start from this one and inherit its lower priority.
        platform::markThreadAsBulkWork();
        run->run();
        run.reset(); // the run's own pool is gone before the future says so
        returned->set_value();
    });
    return future;
}

CopyRun::CopyRun(CopyTaskController &task, RunInputs inputs, RunHooks hooks)
    : m_task(&task), m_inputs(std::move(inputs)), m_copiesInGroups(!hooks.copyFile), m_hooks([&] {
          if (!hooks.remounter)
              hooks.remounter = RunRemounter::system();
          if (!hooks.copyFile)
              hooks.copyFile = FileCopier::copyFile;
          if (!hooks.settings)
              hooks.settings = &AppSettings::shared();
          if (!hooks.mountPoints)
              hooks.mountPoints = KnownMountPoints::shared();
          return hooks;
      }())
{
    m_clock = m_inputs.services.clock ? m_inputs.services.clock : TaskClock::system();
    m_verifyMode = verifyModeFromRawValue(m_inputs.settings.verifyMode).value_or(VerifyMode::size);
    m_replacesTargets = task.isBackgroundJob;
    m_keepsNewerTargets = task.keepNewerTargets;
    m_scanFailures = task.m_scanFailedFiles;
    const QString shootPath = pathOf(m_inputs.shootFolder);
    m_rememberedShare =
        m_hooks.shareURL ? m_hooks.shareURL(shootPath) : m_hooks.settings->shareURL(shootPath);

    std::stop_source stop = m_stop;
    m_followTask.emplace(m_inputs.cancellation,
                         std::function<void()>([stop]() mutable { stop.request_stop(); }));
    m_taskGone =
        QObject::connect(&task, &QObject::destroyed, [stop]() mutable { stop.request_stop(); });
}

CopyRun::~CopyRun()
{
    QObject::disconnect(m_taskGone);
}

void CopyRun::post(std::function<void(CopyTaskController &)> change) const
{
    QPointer<CopyTaskController> task = m_task;
    const quint64 runId = m_inputs.runId;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [task, runId, pending = m_pendingBytes, soon = m_soon, change = std::move(change)] {
            if (!task || !task->isCurrentRun(runId))
                return;
            // Bytes and file changes reported before this change was posted come before it.
            if (const qint64 bytes = pending->exchange(0))
                task->m_copiedBytes += bytes;
            soon->apply(*task);
            change(*task);
        },
        Qt::QueuedConnection);
}

void CopyRun::postReturned() const
{
    QPointer<CopyTaskController> task = m_task;
    const quint64 runId = m_inputs.runId;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [task, runId] {
            if (task)
                task->runReturned(runId);
        },
        Qt::QueuedConnection);
}

CopyRun::SoonChanges::~SoonChanges()
{
    for (Node *node = newest.exchange(nullptr); node;)
        delete std::exchange(node, node->next);
}

void CopyRun::SoonChanges::push(std::function<void(CopyTaskController &)> change)
{
    auto *node = new Node{std::move(change), newest.load(std::memory_order_relaxed)};
    while (!newest.compare_exchange_weak(node->next, node, std::memory_order_release,
                                         std::memory_order_relaxed)) {
    }
}

void CopyRun::SoonChanges::apply(CopyTaskController &task)
{
    // The list comes newest first; turned round, it runs in the order it was queued.
    Node *oldest = nullptr;
    for (Node *node = newest.exchange(nullptr, std::memory_order_acquire); node;) {
        Node *next = node->next;
        node->next = oldest;
        oldest = node;
        node = next;
    }
    while (oldest) {
        const std::unique_ptr<Node> node(std::exchange(oldest, oldest->next));
        node->change(task);
    }
}

bool CopyRun::claimBatchPost(std::atomic_bool &posted, std::atomic<qint64> &lastPostNs)
{
    if (posted.load())
        return false; // the post already on its way carries this too
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (now - lastPostNs.load() < bytesPostIntervalNs)
        return false; // the next report, or the run's next change, carries it
    if (posted.exchange(true))
        return false;
    lastPostNs.store(now);
    return true;
}

void CopyRun::postSoon(std::function<void(CopyTaskController &)> change)
{
    m_soon->push(std::move(change));
    if (!claimBatchPost(*m_soonPosted, m_lastSoonPostNs))
        return;
    post([soon = m_soon, posted = m_soonPosted](CopyTaskController &task) {
        posted->store(false);
        soon->apply(task); // what was queued while this was on its way
        Q_EMIT task.changed();
    });
}

void CopyRun::addCopiedBytes(qint64 delta)
{
    if (delta == 0)
        return;
    m_pendingBytes->fetch_add(delta);
    if (!claimBatchPost(*m_bytesPosted, m_lastBytesPostNs))
        return;
    post([pending = m_pendingBytes, posted = m_bytesPosted](CopyTaskController &task) {
        posted->store(false);
        task.m_copiedBytes += pending->exchange(0);
        Q_EMIT task.changed();
    });
}

void CopyRun::sleep(std::chrono::milliseconds duration) const
{
    m_clock->sleep(duration, m_stop.get_token());
}

void CopyRun::run()
{
    if (m_task.isNull())
        return;
    QList<PlanItem> primaryPlan = m_inputs.primaryPlan;
    QList<MirrorPlan> mirrorPlans = m_inputs.mirrorPlans;
    if (m_inputs.cloudOnly) {
        primaryPlan.clear();
        for (MirrorPlan &mirror : mirrorPlans)
            mirror.plan.clear();
    }
    const QString shootPath = pathOf(m_inputs.shootFolder);
    const auto endFailed = [this](const QString &message) {
        post([message](CopyTaskController &task) { finishFailure(task, message); });
        postReturned();
    };

    QStringList roots{shootPath};
    const QString shootName = QFileInfo(shootPath).fileName();
    for (const MirrorPlan &mirror : std::as_const(mirrorPlans))
        roots.append(pathOf(mirror.url) + QLatin1Char('/') + shootName);
    QList<bool> writes{!primaryPlan.isEmpty()};
    for (const MirrorPlan &mirror : std::as_const(mirrorPlans))
        writes.append(!mirror.plan.isEmpty());
    // Before anything is written: a copy onto its own source, or two destinations that are one
    // folder, would count one file as its own copy.
    if (const std::optional<QString> refusal = overlapRefusal(roots, writes))
        return endFailed(*refusal);

    if (!m_inputs.cloudOnly &&
        !ensureDestination(shootPath, m_inputs.settings.maxReconnectAttempts)) {
        if (const auto error = makeShootFolder(shootPath)) {
            // The folder is named: with mirrors and nested shoot folders "which one" matters.
            QString reason = QString::fromStdString(error->message());
            if (const std::optional<QString> away =
                    m_hooks.mountPoints->missingMountPoint(shootPath))
                reason = QStringLiteral("nothing is mounted at ") + *away;
            return endFailed(QStringLiteral("Couldn't create destination folder ") + shootPath +
                             QStringLiteral(": ") + reason);
        }
    }

    // Each root's device as the run found it: a root on another device later has lost its
    // drive (the copy stage checks before every copy).
    QList<std::optional<quint64>> devices{m_inputs.cloudOnly ? std::nullopt
                                                             : deviceOfPath(shootPath)};
    QSet<int> offline;
    for (int i = 0; i < mirrorPlans.size(); ++i) {
        const QString &root = roots[i + 1];
        if (mirrorPlans[i].plan.isEmpty()) {
            devices.append(std::nullopt);
        } else if (m_hooks.mountPoints->makeFolder(root)) {
            offline.insert(i + 1);
            devices.append(std::nullopt);
        } else {
            devices.append(deviceOfPath(root));
        }
    }
    QList<std::optional<QUrl>> remountURLs;
    for (const QString &root : roots)
        remountURLs.append(m_inputs.services.remountURL
                               ? m_inputs.services.remountURL(QUrl::fromLocalFile(root))
                               : std::nullopt);

    QHash<QUuid, MultiItem> byId;
    QList<QUuid> order;
    addTargets(primaryPlan, 0, roots, byId, order);
    for (int i = 0; i < mirrorPlans.size(); ++i)
        addTargets(mirrorPlans[i].plan, i + 1, roots, byId, order);
    QList<MultiItem> items;
    for (const QUuid &id : order)
        items.append(byId.value(id));

    m_roots = roots;
    {
        QMutexLocker held(&m_lock);
        m_rootDevices = devices;
    }
    bool success = runCopyStage(items, roots, remountURLs, offline);
    const auto endCancelled = [this] {
        post([](CopyTaskController &task) { markCancelled(task); });
        postReturned();
    };
    if (cancelled())
        return endCancelled();

    // Only verified copies are uploaded: the cloud stage runs after every local copy succeeded.
    if (success && !m_inputs.cloudWork.isEmpty() && !cancelled()) {
        success = runCloudStage(primaryPlan);
    } else if (!success && !m_inputs.cloudWork.isEmpty()) {
        QStringList names;
        for (const ArmedCloudTarget &cloud : m_inputs.cloudWork)
            names.append(cloud.target.name);
        post([names](CopyTaskController &task) { addUploadsSkippedWarning(task, names); });
    }
    if (cancelled())
        return endCancelled();

    const bool deletesOriginals = success && m_inputs.settings.deleteOriginals;
    if (deletesOriginals) {
        post([](CopyTaskController &task) {
            if (task.m_phase.kind() != TaskPhase::Kind::copying)
                return; // cancelled just now: the finish says so
            task.setPhase(TaskPhase::finishing());
            task.publish(task.m_statusDetail, QStringLiteral("Deleting originals…"));
        });
        deleteOriginals(primaryPlan, mirrorPlans);
    }

    AppSettings *settings = m_hooks.settings;
    const QUrl shootFolder = m_inputs.shootFolder;
    post([success, shootFolder, settings, deletesOriginals](CopyTaskController &task) {
        // A cancel that came after the run's last look wins, unless originals are gone already:
        // then the transfer must be recorded.
        if (task.m_phase.kind() == TaskPhase::Kind::cancelled && !deletesOriginals)
            return markCancelled(task);
        finishSuccess(task, success, shootFolder, *settings);
    });
    postReturned();
}

std::optional<std::error_code> CopyRun::makeShootFolder(const QString &folder) const
{
    // A share leaves its bare mount point behind when it goes: the shoot folder of a destination
    // remembered on a share is made only while the share is mounted, never on the disk below.
    if (m_rememberedShare && !remountURLAbove(folder))
        return std::make_error_code(std::errc::no_such_device);
    return m_hooks.mountPoints->makeFolder(folder);
}

bool CopyRun::ensureDestination(const QString &folder, int maxAttempts)
{
    if (!makeShootFolder(folder))
        return true;
    std::optional<QUrl> share = remountURLAbove(folder);
    if (!share)
        share = m_rememberedShare;
    // The destination's volume is there but the folder cannot be made: waiting would not help.
    // A bare mount point whose drive is away is not there.
    if (!share && !m_hooks.mountPoints->missingMountPoint(folder))
        return false;

    // Zero attempts still means one try.
    const int attempts = std::max(maxAttempts, 1);
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (cancelled())
            return false;
        post([attempt](CopyTaskController &task) {
            task.setPhase(TaskPhase::reconnecting(attempt));
            task.publish(task.m_statusDetail,
                         QStringLiteral("Destination unreachable — reconnecting…"));
        });
        if (share)
            m_hooks.remounter->remount(*share, folder);
        sleep(5s);
        if (!makeShootFolder(folder)) {
            post([](CopyTaskController &task) {
                task.setPhase(TaskPhase::copying());
                task.publish(task.m_statusDetail, QString());
            });
            return true;
        }
    }
    return false;
}

std::optional<QString> CopyRun::overlapRefusal(const QStringList &roots,
                                               const QList<bool> &writes) const
{
    const QString source = pathOf(m_inputs.source);
    const auto quoted = [](const QString &path) {
        return QStringLiteral("“") + path + QStringLiteral("”");
    };
    for (qsizetype i = 0; i < roots.size(); ++i) {
        if (!writes.value(i))
            continue;
        const char *relation = nullptr;
        switch (folderpaths::overlapOf(roots[i], source)) {
        case folderpaths::Overlap::same:
            relation = "is the source folder";
            break;
        case folderpaths::Overlap::inside:
            relation = "lies inside the source folder";
            break;
        case folderpaths::Overlap::holds:
            relation = "holds the source folder";
            break;
        case folderpaths::Overlap::apart:
            break;
        }
        if (relation)
            return QStringLiteral("The destination ") + quoted(roots[i]) + QLatin1Char(' ') +
                   QLatin1String(relation) + QLatin1Char(' ') + quoted(source) +
                   QStringLiteral(" — nothing was copied");
        for (qsizetype j = 0; j < i; ++j) {
            if (!writes.value(j) || !folderpaths::sameFolder(roots[i], roots[j]))
                continue;
            if (roots[i] == roots[j])
                return QStringLiteral("The destination ") + quoted(roots[i]) +
                       QStringLiteral(" is given twice — nothing was copied");
            return QStringLiteral("The destinations ") + quoted(roots[j]) +
                   QStringLiteral(" and ") + quoted(roots[i]) +
                   QStringLiteral(" are the same folder — nothing was copied");
        }
    }
    return std::nullopt;
}

std::optional<QUrl> CopyRun::remountURLAbove(const QString &folder) const
{
    if (!m_inputs.services.remountURL)
        return std::nullopt;
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty() && path != QLatin1String("/")) {
        if (auto url = m_inputs.services.remountURL(QUrl::fromLocalFile(path)))
            return url;
        path = QFileInfo(path).path();
    }
    return std::nullopt;
}

void CopyRun::deleteOriginals(const QList<PlanItem> &primaryPlan,
                              const QList<MirrorPlan> &mirrorPlans)
{
    // Only what the run's own plans took: a cloud-only run's are empty and delete nothing.
    QList<const PlanItem *> items;
    for (const PlanItem &item : primaryPlan)
        items.append(&item);
    for (const MirrorPlan &mirror : mirrorPlans)
        for (const PlanItem &item : mirror.plan)
            items.append(&item);

    // Where each file's copies are: its planned paths, and the names copies took instead.
    QHash<QUuid, QStringList> copies;
    const auto addCopies = [&](const QList<PlanItem> &plan, int destIndex) {
        for (const PlanItem &item : plan)
            copies[item.file.id].append(m_roots.value(destIndex) + QLatin1Char('/') +
                                        item.destRelPath);
    };
    addCopies(primaryPlan, 0);
    for (int i = 0; i < mirrorPlans.size(); ++i)
        addCopies(mirrorPlans[i].plan, i + 1);
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_savedAs.cbegin(); it != m_savedAs.cend(); ++it)
            copies[it.key()].append(m_roots.value(it->first) + QLatin1Char('/') + it->second);
    }

    QSet<QUrl> seen;
    for (const PlanItem *item : items) {
        if (seen.contains(item->file.url))
            continue;
        seen.insert(item->file.url);
        // A copy accepted by its size alone was never compared with the original: keep it.
        if (QMutexLocker lock(&m_lock); m_presentBySizeOnly.contains(item->file.id))
            continue;
        // An original that is its own copy (a name of a folder the run took for two) is the
        // only copy there is.
        const QString original = item->file.url.toLocalFile();
        const std::optional<folderpaths::Identity> identity = folderpaths::identityOf(original);
        const QStringList &made = copies[item->file.id];
        if (!identity || std::any_of(made.cbegin(), made.cend(), [&](const QString &copy) {
                return folderpaths::identityOf(copy) == identity;
            }))
            continue;
        QFile::remove(original); // one that cannot go simply stays
    }
}

void CopyRun::addTargets(const QList<PlanItem> &plan, int destIndex, const QStringList &roots,
                         QHash<QUuid, MultiItem> &items, QList<QUuid> &order)
{
    for (const PlanItem &item : plan) {
        const QUrl url =
            QUrl::fromLocalFile(roots.value(destIndex) + QLatin1Char('/') + item.destRelPath);
        auto found = items.find(item.file.id);
        if (found == items.end()) {
            found = items.insert(item.file.id, MultiItem{item.file, {}});
            order.append(item.file.id);
        }
        found->targets.append(WriteTarget{destIndex, url});
    }
}

QString CopyRun::failureLabel(const SourceFile &file, int destIndex, const QStringList &roots)
{
    const QString name = QFileInfo(file.url.toLocalFile()).fileName();
    if (destIndex == 0)
        return name;
    const QString mirrorFolder = QFileInfo(QFileInfo(roots.value(destIndex)).path()).fileName();
    return name + QStringLiteral(" → ") + mirrorFolder;
}
