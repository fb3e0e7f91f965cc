// The cloud upload stage of a run: after every local copy was verified, each armed cloud
// destination in turn gets the run's files, three at a time, with one more try for each file that
// failed. What still fails is listed in the task's failed files, so the originals stay.

#include "copy/CopyRun.h"
#include "copy/S3CloudUploader.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QThreadPool>

namespace {

using namespace std::chrono_literals;

constexpr int uploadsAtOnce = 3;
constexpr std::chrono::milliseconds pausePoll = 200ms;

QString fileNameOf(const SourceFile &file)
{
    return QFileInfo(file.url.toLocalFile()).fileName();
}

} // namespace

bool CopyRun::runCloudStage(const QList<PlanItem> &primaryPlan)
{
    QHash<QUuid, QString> localCopies;
    QHash<QUuid, QString> relativePaths;
    QString shootPath = m_inputs.shootFolder.toLocalFile();
    while (shootPath.size() > 1 && shootPath.endsWith(QLatin1Char('/')))
        shootPath.chop(1);
    for (const PlanItem &item : primaryPlan) {
        localCopies.insert(item.file.id, shootPath + QLatin1Char('/') + item.destRelPath);
        relativePaths.insert(item.file.id, item.destRelPath);
    }
    const QString folderName = QFileInfo(shootPath).fileName();
    const bool cloudOnly = m_inputs.cloudOnly;
    std::shared_ptr<CloudUploader> uploader = m_inputs.services.cloud;
    if (!uploader)
        uploader = std::make_shared<S3CloudUploader>();
    const std::shared_ptr<PauseFlag> pauseFlag = m_inputs.pauseFlag;
    const FileCopier::PauseQuery paused = [pauseFlag] { return pauseFlag && pauseFlag->value(); };

    // Moves the current target's progress, and a cloud-only task's copied bytes with it.
    const auto credit = [this, cloudOnly](qint64 delta) {
        if (delta == 0)
            return;
        post([delta, cloudOnly](CopyTaskController &task) {
            task.m_cloudUploadDone += delta;
            if (cloudOnly)
                task.m_copiedBytes += delta;
            Q_EMIT task.changed();
        });
    };

    // One file to one target; true when it is stored and verified.
    const auto uploadFile = [&](const SourceFile &file, const CloudUploadTarget &target) {
        const QString local = localCopies.value(file.id);
        const QString path = !local.isEmpty() && QFileInfo::exists(local)
                                 ? local // a vanished local copy falls back to the source
                                 : file.url.toLocalFile();
        QString key =
            folderName + QLatin1Char('/') + relativePaths.value(file.id, file.relativePath);
        if (!target.prefix.isEmpty())
            key = target.prefix +
                  (target.prefix.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                  key;

        qint64 credited = 0;
        std::optional<QString> failure;
        // A paused task starts no upload; one that has begun pauses only between its parts.
        while (!cancelled() && paused())
            sleep(pausePoll);
        if (!cancelled()) {
            failure = uploader->upload(
                target, path, key, paused,
                [&](qint64 bytes) {
                    credited += bytes;
                    credit(bytes);
                },
                m_stop.get_token());
        }
        if (!cancelled() && !failure) {
            credit(file.size - credited);
            return true;
        }
        credit(-credited); // the bytes of a failed try no longer count
        if (cancelled())
            return false; // the run ends as cancelled: no warning, no failed entry
        const QString message = fileNameOf(file) + QStringLiteral(": ") + *failure;
        post([message, name = target.name](CopyTaskController &task) {
            task.publish(task.m_statusDetail, message);
            const bool warned =
                std::any_of(task.m_cloudWarnings.cbegin(), task.m_cloudWarnings.cend(),
                            [&](const QString &warning) { return warning.startsWith(name); });
            if (!warned)
                task.publish(task.m_cloudWarnings,
                             task.m_cloudWarnings +
                                 QStringList{name + QStringLiteral(": ") + message});
        });
        return false;
    };

    bool result = true;
    for (const ArmedCloudTarget &armed : m_inputs.cloudWork) {
        if (cancelled())
            return false;
        const CloudUploadTarget &target = armed.target;
        qint64 total = 0;
        for (const SourceFile &file : armed.files)
            total += file.size;
        post([name = target.name, count = armed.files.size(), total](CopyTaskController &task) {
            task.publish(task.m_statusDetail,
                         QStringLiteral("Uploading %1 file(s) to %2…").arg(count).arg(name));
            task.publish(task.m_cloudUploadName, std::optional<QString>(name));
            task.publish(task.m_cloudUploadDone, qint64(0));
            task.publish(task.m_cloudUploadTotal, total);
        });

        // First pass: a window of three uploads; the failed list is in the order they ended.
        QList<SourceFile> failed;
        {
            QMutex failedLock;
            QThreadPool window;
            window.setMaxThreadCount(uploadsAtOnce);
            for (const SourceFile &file : armed.files) {
                window.start([&, file] {
                    if (!uploadFile(file, target)) {
                        QMutexLocker held(&failedLock);
                        failed.append(file);
                    }
                });
            }
            window.waitForDone();
        }

        // Retry pass: one more try each, one at a time.
        QList<SourceFile> stillFailed;
        if (!failed.isEmpty() && !cancelled()) {
            post([name = target.name, count = failed.size()](CopyTaskController &task) {
                task.publish(task.m_statusDetail,
                             QStringLiteral("Retrying %1 upload(s) to %2…").arg(count).arg(name));
            });
            for (const SourceFile &file : failed) {
                if (cancelled())
                    break;
                if (!uploadFile(file, target))
                    stillFailed.append(file);
            }
        }
        if (cancelled() || stillFailed.isEmpty())
            continue;
        QStringList entries;
        for (const SourceFile &file : stillFailed)
            entries.append(fileNameOf(file) + QStringLiteral(" → ") + target.name);
        post([entries](CopyTaskController &task) {
            task.publish(task.m_failedFiles, task.m_failedFiles + entries);
        });
        result = false;
    }
    post([](CopyTaskController &task) {
        task.publish(task.m_cloudUploadName, std::optional<QString>());
    });
    return result;
}
