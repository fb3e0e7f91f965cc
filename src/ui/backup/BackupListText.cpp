/*
 * Builds the text shown in the backup job list: the paths line with its destinations, the
 * schedule, the status line with its buttons and icon, the chips shown while a job runs, and the
 * preview summary. Each function is free-standing and reads a job, a scheduler status or a copy
 * controller without changing them. Strings pass through the local tr(), which translates them in
 * the "BackupScheduleView" context.
 */
#include "ui/backup/BackupListText.h"

#include "model/ByteCountFormatter.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/Symbol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace backuplist {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("BackupScheduleView", text);
}

QString lastComponent(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

} // namespace

bool isTwoWay(const BackupJob &job)
{
    return job.mode == QStringLiteral("twoway");
}

QString destinationSummary(const BackupJob &job, const QList<CloudDestination> &clouds)
{
    QStringList parts;
    for (const QString &path : job.destinationPaths)
        parts.append(lastComponent(path));
    // Cloud names follow the folder names, in the order of `clouds`. Only clouds whose id the job
    // lists are included, each marked with a cloud sign.
    for (const CloudDestination &cloud : clouds)
        if (job.cloudDestinationIDs.contains(cloud.id))
            parts.append(QStringLiteral("\u2601\uFE0E ") + cloud.name);
    return parts.join(QStringLiteral(" · "));
}

QString pathsText(const BackupJob &job, const QList<CloudDestination> &clouds)
{
    const QString arrow = isTwoWay(job) ? QStringLiteral("⇄") : QStringLiteral("→");
    return abbreviatedPath(job.sourcePath) + QStringLiteral("  ") + arrow + QStringLiteral("  ") +
           destinationSummary(job, clouds);
}

QString scheduleText(const BackupJob &job)
{
    // A manual-only job shows "MANUAL" instead of its time window; a plug-in trigger is added to
    // either.
    QString text = job.manualOnly.value_or(false) ? QStringLiteral("MANUAL") : job.windowText();
    if (job.runOnMount.value_or(false))
        text += QStringLiteral(" · PLUG-IN");
    return text;
}

QString shortTime(const QDateTime &date)
{
    return QLocale().toString(date.time(), QLocale::ShortFormat);
}

QString relativeText(const QDateTime &date, const QDateTime &now)
{
    const qint64 seconds = date.secsTo(now);
    const qint64 span = std::llabs(seconds);
    struct Unit {
        qint64 seconds;
        const char *one;
        const char *many;
    };
    static const Unit units[] = {{365 * 86400, "year", "years"}, {30 * 86400, "month", "months"},
                                 {7 * 86400, "week", "weeks"},   {86400, "day", "days"},
                                 {3600, "hour", "hours"},        {60, "minute", "minutes"},
                                 {1, "second", "seconds"}};
    // The one-second unit is the fallback when the span is 0, which gives "0 seconds ago".
    Unit unit = units[std::size(units) - 1];
    // Units run from largest to smallest and the first one the span reaches is taken. For example,
    // 90 seconds matches "minute", and 90 / 60 = 1 gives "1 minute ago". A month counts as 30 days
    // and a year as 365.
    for (const Unit &candidate : units)
        if (span >= candidate.seconds) {
            unit = candidate;
            break;
        }
    const qint64 amount = span / unit.seconds;
    const QString amountText = QString::number(amount) + QLatin1Char(' ') +
                               QLatin1String(amount == 1 ? unit.one : unit.many);
    // A date after `now` makes the difference negative and reads as "in 1 minute".
    return seconds >= 0 ? amountText + QStringLiteral(" ago") : QStringLiteral("in ") + amountText;
}

StatusLine statusLine(const BackupJob &job, const BackupScheduler::JobStatus &status,
                      const QDateTime &now)
{
    using Kind = BackupScheduler::JobStatus::Kind;
    const bool manual = job.manualOnly.value_or(false);
    const QList<Button> previewAndRun{{tr("Preview"), false, Action::preview},
                                      {tr("Run now"), false, Action::runNow}};
    switch (status.kind) {
    case Kind::idle: {
        // Paused is checked first, then manual-only; only a scheduled, enabled job shows its next
        // run time.
        QString text = !job.enabled ? tr("Paused")
                       : manual     ? tr("Runs when you say so")
                                    : tr("Next run at ") + shortTime(status.date);
        return {text, manual ? symbol("hand.tap") : symbol("clock"), Tone::secondary, previewAndRun};
    }
    case Kind::pausedOutOfTime:
        return {tr("Ran out of time — resuming at the scheduled time of ") + shortTime(status.date),
                symbol("clock.badge.exclamationmark"), Tone::orange,
                {{tr("Continue now"), true, Action::runNow}}};
    case Kind::completed:
        return {tr("Backed up ") + relativeText(status.date, now), symbol("checkmark.seal.fill"),
                Tone::success,
                {{tr("Preview"), false, Action::preview}, {tr("Run again"), false, Action::runNow}}};
    case Kind::failed:
        return {status.message, symbol("exclamationmark.triangle.fill"), Tone::error,
                {{tr("Retry"), true, Action::runNow}}};
    case Kind::running:
        // A running job gets empty text and no symbol, only a Pause button.
        break;
    }
    return {{}, {}, Tone::secondary, {{tr("Pause"), false, Action::pause}}};
}

RunningDetail runningDetail(const CopyTaskController &controller,
                            const std::optional<ChunkRun> &chunkRun)
{
    RunningDetail detail;
    if (chunkRun) {
        const ChunkRun &run = *chunkRun;
        // The folder number is capped at the total. For example, index 3 of 3 would read "Folder 4
        // of 3" without the cap and reads "Folder 3 of 3" with it.
        detail.chips.append({symbol("folder.fill"),
                             tr("Folder ") + QString::number(std::min(run.index + 1, run.total)) +
                                 tr(" of ") + QString::number(run.total) + QStringLiteral(" · ") +
                                 run.currentFolder});
        detail.chips.append(
            {symbol("doc.on.doc"),
             QString::number(run.filesCopied + controller.completedCount()) + tr(" copied · ") +
                 ByteCountFormatter::format(run.bytesCopied + controller.copiedBytes())});
        const int skipped = run.skipped + controller.skippedCount();
        if (skipped >= 1)
            detail.chips.append({symbol("forward.fill"), QString::number(skipped) + tr(" already there")});
        if (!run.failedFolders.isEmpty())
            detail.chips.append({symbol("exclamationmark.triangle.fill"),
                                 QString::number(run.failedFolders.size()) + tr(" folder(s) skipped")});
    } else if (controller.phase().kind() == TaskPhase::Kind::scanning) {
        detail.scanning = true;
        detail.chips.append(
            {symbol("magnifyingglass"),
             controller.scanFoundCount() == 0
                 ? tr("Scanning…")
                 : tr("Scanning… ") + QString::number(controller.scanFoundCount()) + tr(" files · ") +
                       ByteCountFormatter::format(controller.scanFoundBytes())});
    } else {
        // Shows files done against files listed, for example "12/40".
        detail.chips.append({symbol("doc.on.doc"), QString::number(controller.completedCount()) +
                                                       QStringLiteral("/") +
                                                       QString::number(controller.files().size())});
        detail.chips.append({symbol("internaldrive"), ByteCountFormatter::format(controller.copiedBytes())});
    }
    if (controller.skippedCount() >= 1)
        detail.chips.append({symbol("forward.fill"),
                             QString::number(controller.skippedCount()) + tr(" already there")});
    return detail;
}

QString previewText(int count, qint64 bytes)
{
    if (count == 0)
        return tr("Nothing to copy — everything is already there.");
    // A count of 1 reads "1 file" and 3 reads "3 files"; a count of 0 returned early above.
    return tr("Next run copies ") + QString::number(count) + tr(" file") +
           (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" · ") +
           ByteCountFormatter::format(bytes);
}

} // namespace backuplist
