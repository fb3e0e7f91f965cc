#pragma once

// What a task card shows, decided from the task's state alone: which content the card holds, and
// the texts, chips and sections of each content. Pure functions, so the card's rules can be read
// and tested without a window.

#include "metadata/CaptureDates.h"
#include "model/CopyTypes.h"
#include "model/TaskPhase.h"
#include "model/VerifyMode.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class CopyTaskController;

namespace taskcard {

enum class Content { setUp, progress, summary, bookingChoice, collisionPrompt };

// The few facts of a task that pick the card's content.
struct SwitchState {
    TaskPhase phase;
    bool hasEventChoices = false;
    bool hasCollisionPrompt = false;
    bool autoStarting = false;
    bool hasStartedAt = false;
};

SwitchState switchState(const CopyTaskController &task);
// The first rule that matches: done, a booking choice, a collision prompt, a transfer, a task
// that starts by itself, a run that stopped after it started; otherwise the set-up.
Content contentFor(const SwitchState &state);
// The set-up carries the progress strip while the task is busy or has stopped.
bool setUpShowsStrip(const TaskPhase &phase);

bool isStopped(const TaskPhase &phase);
bool isTransferring(const TaskPhase &phase);

// The last path component of a local URL ("" for none).
QString lastComponent(const std::optional<QUrl> &url);
// "Sat 4 May 14:05 – 16:40", the end in full on another day; the window moved by the shift.
std::optional<QString> captureText(const std::optional<FileCopier::CaptureWindow> &window,
                                   double shiftSeconds);
// "412 files · 24.6 GB" (no singular form).
QString filesText(qsizetype count, qint64 bytes);
qint64 totalSize(const QList<SourceFile> &files);
// The source's bytes a run copied and verified: each file once, however many destinations it
// went to (the task's copied bytes count it once per destination).
qint64 sourceBytes(const CopyTaskController &task);

// The progress view's source detail line.
QString sourceDetail(const CopyTaskController &task);

// The progress view's status line.
struct StatusLine {
    enum class Tone { muted, error, orange };
    QString text;
    QString icon; // empty for none
    Tone tone = Tone::muted;
    qreal points = 13;
    bool semibold = true;
    bool wraps = false; // two centred lines at most; otherwise one line truncated in the middle
};
std::optional<StatusLine> statusLine(const TaskPhase &phase, bool isPaused,
                                     const std::optional<int> &smoothedEtaSeconds,
                                     const QString &statusDetail);

// The progress strip's phase chip, for a scanning, failed or cancelled task.
struct PhaseChip {
    QString text;
    QString icon;
    QColor tint;
};
std::optional<PhaseChip> phaseChip(const TaskPhase &phase, bool isFileTransfer);

// Whole percent of a fraction clamped to 0…1.
int percentOf(double fraction);
double clampedFraction(double fraction);

// The summary.
// "42s", "3m 07s", "1h 05m"; none without both dates.
QString elapsedText(qint64 seconds);
std::optional<QString> elapsedText(const std::optional<QDateTime> &startedAt,
                                   const std::optional<QDateTime> &finishedAt);
std::optional<QString> averageSpeedText(const std::optional<QDateTime> &startedAt,
                                        const std::optional<QDateTime> &finishedAt,
                                        qint64 sourceBytes);
QString verifyMethodName(VerifyMode mode);
// "Every file verified by xxHash64 in 3s — 1.2 GB/s average"; the average only for a run that
// wrote something (a run that found every file already there copied nothing at any speed).
std::optional<QString> verificationLine(const CopyTaskController &task);
// What a screen reader is told when a run ends: "Copy complete." with the verification line, the
// failure as the card shows it, or "Cancelled".
QString outcomeText(const CopyTaskController &task);

struct Chip {
    QString icon;
    QString text;
    friend bool operator==(const Chip &, const Chip &) = default;
};
QList<Chip> summaryChips(int mirrors, const QStringList &cloudNames,
                         const QStringList &cloudWarnings, int skippedCount, bool shifted);

// The card erase of a finished card copy.
struct EraseSection {
    enum class Kind { none, offer, refused, formatting, done, failed };
    Kind kind = Kind::none;
    QString text; // the reason of a refusal, or the failure as shown
};
// `volumePresent`: something still exists at the source path. `refusal`: why the engine's
// guard would not erase the card now, or none.
EraseSection eraseSection(bool isCardSource, bool hasFailedFiles, bool hasSource,
                          bool volumePresent, const std::optional<QString> &formatState,
                          const std::optional<QString> &refusal);
QString eraseConfirmationText(int safeFiles, const std::optional<QUrl> &folderURL);

// The booking choice and the collision prompt.
QString eventTimeRange(const ShootEvent &event);
QString cardPillText(const std::optional<QUrl> &source, qsizetype fileCount,
                     const std::optional<QString> &captureText);
QString bookingsTitle(qsizetype count);
QString collisionTitle(const QString &existing);
QString keepSeparateLabel(const QString &next);

} // namespace taskcard
