#pragma once

// The texts of the backup job list, worked out from a job, the scheduler's status and the job's
// copy controller, apart from the widgets that show them.

#include "backup/BackupScheduler.h"
#include "model/SettingsRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace backuplist {

bool isTwoWay(const BackupJob &job);
QString destinationSummary(const BackupJob &job, const QList<CloudDestination> &clouds);
// The source, the arrow and the destinations.
QString pathsText(const BackupJob &job, const QList<CloudDestination> &clouds);
// "MANUAL" or the window, with " · PLUG-IN" when a plugged-in drive starts it.
QString scheduleText(const BackupJob &job);
QString shortTime(const QDateTime &date);
// "5 minutes ago", "in 2 hours": full unit names.
QString relativeText(const QDateTime &date, const QDateTime &now);

enum class Tone { secondary, orange, success, error };
enum class Action { preview, runNow, pause };

struct Button {
    QString label;
    bool prominent = false;
    Action action = Action::runNow;
    friend bool operator==(const Button &, const Button &) = default;
};

// The status line of a job that is not running (a running one shows its progress instead).
struct StatusLine {
    QString text;
    QString symbol;
    Tone tone = Tone::secondary;
    QList<Button> buttons;
};
StatusLine statusLine(const BackupJob &job, const BackupScheduler::JobStatus &status,
                      const QDateTime &now);

struct Chip {
    QString icon;
    QString text;
    friend bool operator==(const Chip &, const Chip &) = default;
};
// The chips under a running job's progress bar; `scanning` is whether a spinner goes first.
struct RunningDetail {
    bool scanning = false;
    QList<Chip> chips;
};
RunningDetail runningDetail(const CopyTaskController &controller,
                            const std::optional<ChunkRun> &chunkRun);

// "Next run copies 3 files · 12 KB" or "Nothing to copy — everything is already there."
QString previewText(int count, qint64 bytes);

} // namespace backuplist
