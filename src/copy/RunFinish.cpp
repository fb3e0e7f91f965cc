// How a run ends: its final phase and status, the history record with its manifest, the
// after-copy actions and where a Copy Files transfer came from. Main thread only.

#include "copy/CopyRun.h"
#include "copy/SourceScanner.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

namespace sk = settingkeys;

const QString transferOriginsKey = QStringLiteral("transferOrigins");
constexpr qsizetype transferOriginsLimit = 400;
constexpr qsizetype transferOriginsKept = 200;

// A plain path without a trailing "/", as the file system spells it.
QString plainPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString lastComponent(const QUrl &url)
{
    return QFileInfo(plainPath(url)).fileName();
}

QString parentPath(const QUrl &url)
{
    return QFileInfo(plainPath(url)).path();
}

QDateTime now(const CopyTaskController &task)
{
    return task.services.clock ? task.services.clock->now() : QDateTime::currentDateTime();
}

// The stored map, or none when it is missing or holds anything but texts.
// A stored value as a map of origins: a dictionary of texts, else none.
std::optional<QVariantMap> originsIn(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap map = stored.toMap();
    for (const QVariant &value : std::as_const(map))
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
    return map;
}

std::optional<QVariantMap> readTransferOrigins(const DefaultsStore &defaults)
{
    return originsIn(defaults.value(transferOriginsKey));
}

} // namespace

void CopyRun::addUploadsSkippedWarning(CopyTaskController &task, const QStringList &names)
{
    QStringList warnings = task.m_cloudWarnings;
    warnings.append(names.join(QStringLiteral(", ")) +
                    QStringLiteral(": uploads skipped — some files failed to copy locally, and "
                                   "only verified copies are uploaded."));
    task.publish(task.m_cloudWarnings, warnings);
}

void CopyRun::markCancelled(CopyTaskController &task)
{
    task.setPhase(TaskPhase::cancelled());
    task.stopSpeedTimer();
}

void CopyRun::finishFailure(CopyTaskController &task, const QString &message)
{
    task.setPhase(TaskPhase::failed(message));
    task.publish(task.m_statusDetail, message);
    task.stopSpeedTimer();
}

void CopyRun::finishSuccess(CopyTaskController &task, bool success, const QUrl &shootFolder,
                            AppSettings &settings)
{
    task.stopSpeedTimer();
    const QDateTime finishedAt = now(task);
    task.publish(task.m_finishedAt, std::optional<QDateTime>(finishedAt));
    if (success) {
        task.setPhase(TaskPhase::done());
        task.publish(task.m_statusDetail, QString::number(task.m_completedCount) +
                                              QStringLiteral(" files copied & verified"));
    } else if (task.m_phase.kind() != TaskPhase::Kind::failed) {
        // A failure the copy stage already gave (a lost destination) keeps its own message.
        QString message = SourceScanner::failureCountText(task.m_failedFiles);
        if (!task.m_runFailureReason.isEmpty())
            message += QStringLiteral(" — ") + task.m_runFailureReason;
        task.setPhase(TaskPhase::failed(message));
    }

    // The record goes first, so nothing the after-copy actions report can change it.
    if (!task.suppressHistoryRecord) {
        OffloadRecord record;
        record.id = QUuid::createUuid();
        const QDateTime started = task.m_startedAt.value_or(finishedAt);
        record.date = started;
        record.duration = static_cast<double>(started.msecsTo(finishedAt)) / 1000.0;
        record.sourceName =
            task.m_sourceURL ? lastComponent(*task.m_sourceURL) : QStringLiteral("Unknown source");
        record.folderName = lastComponent(shootFolder);
        record.destinationPath = plainPath(shootFolder);
        record.mirrorPaths = task.m_lastRunMirrorPaths;
        record.fileCount = task.m_completedCount;
        record.skippedCount = task.m_skippedCount;
        record.failedCount = task.m_failedFiles.size();
        record.bytes = task.m_copiedBytes;
        record.verifyMode = rawValue(task.m_lastRunVerify);
        record.success = success;
        if (task.isBackgroundJob)
            record.kind = QStringLiteral("backup");
        record.cloudNames = task.m_lastRunCloudNames;
        record.cloudWarnings = task.m_cloudWarnings;
        record.failedFiles = task.m_failedFiles;
        if (!success && task.m_phase.kind() == TaskPhase::Kind::failed)
            record.failureText = task.m_phase.message();
        // A two-way sync's files left as they were keep their reasons beyond the task's card.
        if (!task.m_skippedReasons.isEmpty())
            record.skippedReasons = task.m_skippedReasons;
        task.publish(task.m_historyRecordID, std::optional<QUuid>(record.id));
        if (task.services.history)
            task.services.history->addRecord(record, task.m_manifest); // failures are its own
    }

    if (!success)
        return;
    if (!task.isBackgroundJob)
        afterCopyActions(task, shootFolder, settings);
    if (task.isFileTransfer && task.m_sourceURL)
        recordTransferOrigins(settings.defaults(), shootFolder, *task.m_sourceURL);
}

void CopyRun::afterCopyActions(CopyTaskController &task, const QUrl &shootFolder,
                               AppSettings &settings)
{
    const TaskServices &services = task.services;
    const QString folderName = lastComponent(shootFolder);
    const auto reveal = [&] {
        if (services.reveal)
            services.reveal->reveal(shootFolder);
    };
    const auto notify = [&] {
        if (services.notifier)
            services.notifier->notify(QStringLiteral("Copy complete"),
                                      folderName +
                                          QStringLiteral(" — all files copied and verified."));
    };

    if (task.isFileTransfer) {
        // The Copy Files tool's own keys; absent or not a Boolean reads as on.
        const DefaultsStore &defaults = settings.defaults();
        if (defaults.boolValue(QStringLiteral("copyFilesOpenFinder")).value_or(true))
            reveal();
        if (defaults.boolValue(QStringLiteral("copyFilesNotify")).value_or(true))
            notify();
        return;
    }

    if (settings.get(sk::afterCopyOpenFinder))
        reveal();
    if (settings.get(sk::afterCopyEject) && task.m_isCardSource && task.m_sourceURL &&
        services.eject) {
        QPointer<CopyTaskController> weak(&task);
        services.eject->eject(*task.m_sourceURL, [weak](std::optional<QString> failure) {
            if (!failure || !weak || weak->m_phase.kind() != TaskPhase::Kind::done)
                return;
            // The copy is done and recorded; the status says why the card is still there.
            weak->publish(weak->m_statusDetail,
                          weak->m_statusDetail +
                              QStringLiteral(", but the card could not be ejected: ") + *failure);
        });
    }
    if (settings.get(sk::afterCopyNotify))
        notify();
    if (services.lightroom)
        services.lightroom->afterCopy(task, shootFolder);
}

void CopyRun::recordTransferOrigins(DefaultsStore &defaults, const QUrl &shootFolder,
                                    const QUrl &source)
{
    const QString shootPath = plainPath(shootFolder);
    const QString sourcePath = plainPath(source);
    // Built on the map as stored now: origins another process recorded meanwhile stay.
    defaults.update(transferOriginsKey, [&](const QVariant &stored) -> QVariant {
        QVariantMap origins = originsIn(stored).value_or(QVariantMap());
        origins.insert(shootPath, parentPath(source));
        origins.insert(sourcePath, parentPath(shootFolder));
        if (origins.size() <= transferOriginsLimit)
            return origins;
        // The map keeps no time order; the two entries just written are kept before any other.
        QVariantMap kept;
        kept.insert(shootPath, origins.value(shootPath));
        kept.insert(sourcePath, origins.value(sourcePath));
        for (auto it = origins.cend();
             it != origins.cbegin() && kept.size() < transferOriginsKept;) {
            --it;
            kept.insert(it.key(), it.value());
        }
        return kept;
    });
}

std::optional<QUrl> CopyRun::transferOrigin(const DefaultsStore &defaults, const QUrl &folder)
{
    const std::optional<QVariantMap> origins = readTransferOrigins(defaults);
    if (!origins)
        return std::nullopt;
    const auto found = origins->constFind(plainPath(folder));
    if (found == origins->cend())
        return std::nullopt;
    return QUrl::fromLocalFile(found->toString());
}

void CopyTaskController::recordTransferOrigins(const QUrl &shootFolder, const QUrl &source)
{
    CopyRun::recordTransferOrigins(AppSettings::shared().defaults(), shootFolder, source);
}

std::optional<QUrl> CopyTaskController::transferOrigin(const QUrl &folder)
{
    return CopyRun::transferOrigin(AppSettings::shared().defaults(), folder);
}
