/*
 * Turns a copy task's state into what its card shows: which content panel, the status line, the
 * phase chip, the summary chips, the erase section and the texts for times, sizes, bookings and
 * name collisions. switchState takes a small snapshot of the controller, and contentFor reduces
 * that snapshot to one Content value by a fixed order of priority. The other functions each format
 * one piece from controller getters or plain values. None of them keeps any state between calls.
 */
#include "ui/card/TaskCardContent.h"

#include "copy/CopyTaskController.h"
#include "copy/ShootFolderNaming.h"
#include "model/ByteCountFormatter.h"
#include "ui/kit/Formatters.h"
#include "ui/kit/Symbol.h"
#include "ui/kit/Theme.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace taskcard {

using Kind = TaskPhase::Kind;

SwitchState switchState(const CopyTaskController &task)
{
    // Optional prompts and the start time are kept only as whether they are present, which is all
    // contentFor needs.
    return {task.phase(), task.eventChoices().has_value(), task.collisionPrompt().has_value(),
            task.autoStarting(), task.startedAt().has_value()};
}

Content contentFor(const SwitchState &state)
{
    // The checks run in priority order: a done task always shows its summary, then a booking
    // choice, then a collision prompt, then the running views. A scanning task with auto-start
    // shows progress, but the same task with event choices pending shows the booking choice.
    const Kind kind = state.phase.kind();
    if (kind == Kind::done)
        return Content::summary;
    if (state.hasEventChoices)
        return Content::bookingChoice;
    if (state.hasCollisionPrompt)
        return Content::collisionPrompt;
    if (isTransferring(state.phase))
        return Content::progress;
    if (state.autoStarting && (kind == Kind::scanning || kind == Kind::ready))
        return Content::progress;
    // A failed or cancelled task that had started stays on its progress view; one that never
    // started falls back to set-up.
    if (isStopped(state.phase) && state.hasStartedAt)
        return Content::progress;
    return Content::setUp;
}

bool setUpShowsStrip(const TaskPhase &phase)
{
    return phase.isActive() || isStopped(phase);
}

bool isStopped(const TaskPhase &phase)
{
    return phase.kind() == Kind::failed || phase.kind() == Kind::cancelled;
}

bool isTransferring(const TaskPhase &phase)
{
    const Kind kind = phase.kind();
    return kind == Kind::reconnecting || kind == Kind::copying || kind == Kind::finishing;
}

QString lastComponent(const std::optional<QUrl> &url)
{
    if (!url)
        return {};
    // cleanPath drops a trailing slash, without which fileName would return an empty string;
    // "/media/card/" gives "card".
    return QFileInfo(QDir::cleanPath(url->toLocalFile())).fileName();
}

std::optional<QString> captureText(const std::optional<FileCopier::CaptureWindow> &window,
                                   double shiftSeconds)
{
    if (!window)
        return std::nullopt;
    // Both ends move by the same shift before going to local time; a shift of 3600 moves the whole
    // window an hour later.
    const QDateTime start = shootfolder::shifted(window->start, shiftSeconds).toLocalTime();
    const QDateTime end = shootfolder::shifted(window->end, shiftSeconds).toLocalTime();
    const QLocale locale;
    const QString full = QStringLiteral("ddd d MMM HH:mm");
    // When both ends fall on the same local day the end shows only its time; otherwise it repeats
    // weekday, day and month.
    const QString endText = start.date() == end.date() ? locale.toString(end, u"HH:mm")
                                                       : locale.toString(end, full);
    return locale.toString(start, full) + QStringLiteral(" \u2013 ") + endText;
}

QString filesText(qsizetype count, qint64 bytes)
{
    return QString::number(count) + QStringLiteral(" files \u00b7 ") +
           ByteCountFormatter::format(bytes);
}

qint64 totalSize(const QList<SourceFile> &files)
{
    qint64 sum = 0;
    for (const SourceFile &file : files)
        sum += file.size;
    return sum;
}

qint64 sourceBytes(const CopyTaskController &task)
{
    qint64 sum = 0;
    for (const ManifestEntry &entry : task.manifest())
        sum += entry.size;
    return sum;
}

QString sourceDetail(const CopyTaskController &task)
{
    if (task.phase().kind() == Kind::scanning) {
        // Before anything is found the line is a bare "Scanning…"; after that it adds the running
        // count and bytes.
        if (task.scanFoundCount() == 0)
            return QStringLiteral("Scanning\u2026");
        return QStringLiteral("Scanning\u2026 ") +
               filesText(task.scanFoundCount(), task.scanFoundBytes());
    }
    // Outside scanning the count and size come from the task's files rather than from the
    // manifest.
    return filesText(task.files().size(), totalSize(task.files()));
}

std::optional<StatusLine> statusLine(const TaskPhase &phase, bool isPaused,
                                     const std::optional<int> &smoothedEtaSeconds,
                                     const QString &statusDetail)
{
    using Tone = StatusLine::Tone;
    // Failure and cancellation are checked before pause, so a stopped task never reads as paused;
    // after that come reconnecting, finishing, ready, time left and detail, in that order.
    switch (phase.kind()) {
    case Kind::cancelled:
        return StatusLine{QStringLiteral("Cancelled \u2014 everything already copied was verified "
                                         "and kept"),
                          symbol("slash.circle"), Tone::muted, 12.5, true, false};
    case Kind::failed:
        return StatusLine{phase.message(), symbol("exclamationmark.triangle.fill"), Tone::error,
                          12.5, true, true};
    default:
        break;
    }
    if (isPaused)
        return StatusLine{QStringLiteral("Paused"), symbol("pause.circle.fill"), Tone::orange, 13,
                          true, false};
    if (phase.kind() == Kind::reconnecting)
        return StatusLine{QStringLiteral("Connection lost \u2014 reconnecting (try %1)")
                              .arg(phase.attempt()),
                          symbol("wifi.exclamationmark"), Tone::orange, 12.5, true, false};
    if (phase.kind() == Kind::finishing)
        return StatusLine{QStringLiteral("Finishing up\u2026"), {}, Tone::muted, 13, true, false};
    if (phase.kind() == Kind::ready)
        return StatusLine{statusDetail.isEmpty() ? QStringLiteral("Starting\u2026") : statusDetail,
                          {}, Tone::muted, 13, true, false};
    if (smoothedEtaSeconds)
        return StatusLine{formatTimeLeft(*smoothedEtaSeconds), {}, Tone::muted, 13, true, false};
    // The detail is the last resort after the time left; with neither, no status line is shown.
    if (!statusDetail.isEmpty())
        return StatusLine{statusDetail, {}, Tone::muted, 11, false, false};
    return std::nullopt;
}

std::optional<PhaseChip> phaseChip(const TaskPhase &phase, bool isFileTransfer)
{
    switch (phase.kind()) {
    case Kind::scanning:
        return PhaseChip{isFileTransfer ? QStringLiteral("Scanning folder")
                                        : QStringLiteral("Scanning card"),
                         symbol("arrow.triangle.2.circlepath"), theme::accentColor()};
    case Kind::failed:
        // The engine names folders by their full paths; the window writes home as "~".
        return PhaseChip{abbreviatingHomeIn(phase.label()), symbol("exclamationmark.triangle.fill"),
                         theme::errorColor()};
    case Kind::cancelled:
        return PhaseChip{phase.label(), symbol("slash.circle"), theme::mutedColor()};
    default:
        return std::nullopt;
    }
}

double clampedFraction(double fraction)
{
    // NaN fails every comparison and std::clamp would return it unchanged, so it is mapped to 0
    // here.
    if (std::isnan(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

int percentOf(double fraction)
{
    // The conversion truncates: 0.999 gives 99, so 100 appears only at a full fraction.
    return int(clampedFraction(fraction) * 100);
}

QString elapsedText(qint64 s)
{
    // Under a minute shows whole seconds with at least 1, so 0 reads "1s".
    if (s < 60)
        return QString::number(std::max<qint64>(s, 1)) + QLatin1Char('s');
    if (s >= 3600)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
    // 125 seconds read "2m 05s".
    return QStringLiteral("%1m %2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> elapsedText(const std::optional<QDateTime> &startedAt,
                                   const std::optional<QDateTime> &finishedAt)
{
    // Both ends are needed; with either missing no elapsed text is given.
    if (!startedAt || !finishedAt)
        return std::nullopt;
    // Truncated toward zero, as a whole number of seconds.
    return elapsedText(startedAt->msecsTo(*finishedAt) / 1000);
}

std::optional<QString> averageSpeedText(const std::optional<QDateTime> &startedAt,
                                        const std::optional<QDateTime> &finishedAt,
                                        qint64 sourceBytes)
{
    if (!startedAt || !finishedAt || sourceBytes <= 0)
        return std::nullopt;
    const double seconds = double(startedAt->msecsTo(*finishedAt)) / 1000.0;
    // This rejects an interval of zero or less, and NaN, before the division.
    if (!(seconds > 0))
        return std::nullopt;
    return formatSpeed(double(sourceBytes) / seconds);
}

QString verifyMethodName(VerifyMode mode)
{
    return displayName(mode);
}

std::optional<QString> verificationLine(const CopyTaskController &task)
{
    const auto elapsed = elapsedText(task.startedAt(), task.finishedAt());
    if (!elapsed)
        return std::nullopt;
    // When the skipped count reaches the completed count, the speed is left out and the line ends
    // after the elapsed time.
    const bool wroteNothing = task.skippedCount() >= task.completedCount();
    const auto speed =
        wroteNothing ? std::nullopt
                     : averageSpeedText(task.startedAt(), task.finishedAt(), sourceBytes(task));
    // The line reads "Every file verified by" the method, "in" the elapsed time, then " — " the
    // speed " average" when there is one.
    return QStringLiteral("Every file verified by ") + verifyMethodName(task.lastRunVerify()) +
           QStringLiteral(" in ") + *elapsed +
           (speed ? QStringLiteral(" \u2014 ") + *speed + QStringLiteral(" average") : QString());
}

QString outcomeText(const CopyTaskController &task)
{
    const TaskPhase &phase = task.phase();
    switch (phase.kind()) {
    case Kind::done:
        // A done task without both a start and a finish time reads only "Copy complete.".
        if (const auto verification = verificationLine(task))
            return QStringLiteral("Copy complete. ") + *verification;
        return QStringLiteral("Copy complete.");
    case Kind::failed:
        return abbreviatingHomeIn(phase.label());
    default:
        return phase.label();
    }
}

QList<Chip> summaryChips(int mirrors, const QStringList &cloudNames,
                         const QStringList &cloudWarnings, int skippedCount, bool shifted)
{
    QList<Chip> chips;
    // One mirror reads "+1 mirror copy", three read "+3 mirror copies".
    if (mirrors >= 1)
        chips.append({symbol("externaldrive.fill.badge.plus"),
                      mirrors == 1 ? QStringLiteral("+1 mirror copy")
                                   : QStringLiteral("+%1 mirror copies").arg(mirrors)});
    if (!cloudNames.isEmpty())
        chips.append({symbol("icloud.and.arrow.up.fill"), cloudNames.join(QStringLiteral(", "))});
    // Each warning gets its own chip; the chips always come in the order mirrors, clouds,
    // warnings, skipped, re-timed.
    for (const QString &warning : cloudWarnings)
        chips.append({symbol("icloud.slash.fill"), warning});
    if (skippedCount >= 1)
        chips.append({symbol("forward.fill"),
                      QString::number(skippedCount) + QStringLiteral(" already there")});
    if (shifted)
        chips.append({symbol("clock.arrow.2.circlepath"), QStringLiteral("re-timed")});
    return chips;
}

EraseSection eraseSection(bool isCardSource, bool hasFailedFiles, bool hasSource,
                          bool volumePresent, const std::optional<QString> &formatState,
                          const std::optional<QString> &refusal)
{
    using K = EraseSection::Kind;
    // Any one of these conditions gives a default-constructed section.
    if (!isCardSource || hasFailedFiles || !hasSource || !volumePresent)
        return {};
    if (formatState == QStringLiteral("formatting"))
        return {K::formatting, QStringLiteral("Erasing card\u2026")};
    if (formatState == QStringLiteral("done"))
        return {K::done, QStringLiteral("Card erased")};
    // The format state is matched as text: "formatting", "done", or anything starting with
    // "failed".
    if (formatState && formatState->startsWith(QLatin1String("failed"))) {
        QString text = *formatState;
        // "failed: busy" becomes "Erase failed — busy"; a failed state without that exact prefix
        // keeps its text.
        text.replace(QStringLiteral("failed: "), QStringLiteral("Erase failed \u2014 "));
        return {K::failed, text};
    }
    // The card is erased only when the engine's guard allows it; otherwise say why not.
    if (refusal)
        return {K::refused, QStringLiteral("Can't erase this card \u2014 ") + *refusal};
    // With no format state and no refusal, the section offers the erase with no text.
    return {K::offer, {}};
}

QString eraseConfirmationText(int safeFiles, const std::optional<QUrl> &folderURL)
{
    // The folder's last name is used when there is a URL, otherwise the words "the destination".
    const QString where = folderURL ? lastComponent(folderURL) : QStringLiteral("the destination");
    return QStringLiteral("Every photo and file on the card will be permanently deleted. This copy "
                          "was verified \u2014 %1 files are safe in \u201c%2\u201d. This cannot be "
                          "undone.")
        .arg(safeFiles)
        .arg(where);
}

QString eventTimeRange(const ShootEvent &event)
{
    const QLocale locale;
    const QDateTime start = event.start.toLocalTime();
    // An all-day event shows only its start date and calendar; a timed one shows its start with
    // time and only the time of its end.
    if (event.isAllDay)
        return locale.toString(start, u"ddd d MMM") + QStringLiteral(" \u00b7 All day \u00b7 ") +
               event.calendarName;
    return locale.toString(start, u"ddd d MMM HH:mm") + QStringLiteral(" \u2013 ") +
           locale.toString(event.end.toLocalTime(), u"HH:mm") + QStringLiteral(" \u00b7 ") +
           event.calendarName;
}

QString cardPillText(const std::optional<QUrl> &source, qsizetype fileCount,
                     const std::optional<QString> &captureText)
{
    // The pill joins the source folder's name or "This card", the file count and, when known,
    // "shot" with the capture window, separated by " · ".
    QStringList parts{source ? lastComponent(source) : QStringLiteral("This card"),
                      QString::number(fileCount) + QStringLiteral(" files")};
    if (captureText)
        parts.append(QStringLiteral("shot ") + *captureText);
    return parts.join(QStringLiteral(" \u00b7 "));
}

QString bookingsTitle(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" bookings around this shoot");
}

QString collisionTitle(const QString &existing)
{
    return QStringLiteral("\u201c") + existing + QStringLiteral("\u201d already exists");
}

QString keepSeparateLabel(const QString &next)
{
    return QStringLiteral("Create \u201c") + next + QStringLiteral("\u201d");
}

} // namespace taskcard
