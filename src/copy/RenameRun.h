#pragma once

// The working half of the Rename tool: the listing of a folder's files, the expansion of a rename
// pattern into a file name, and one run that renames or copies the files (never over an existing
// file), shifts their dates and counts what happened. Everything here is plain values and blocking
// file work, so a run goes to a worker thread whole; `RenameRunner` (app/) owns the runs.

#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The re-time offset as the three steppers hold it.
struct RenameOffset {
    int days = 0;
    int hours = 0;
    int minutes = 0;

    qint64 seconds() const { return ((qint64{days} * 24 + hours) * 3600) + qint64{minutes} * 60; }
    // "2d -3h 15m": each non-zero part with its unit, joined by blanks; empty when all are 0.
    QString shortText() const;

    friend bool operator==(const RenameOffset &, const RenameOffset &) = default;
};

// What Start fixes for one run; edits made on the screen afterwards do not reach it.
struct RenameRequest {
    QString sourceFolder;
    std::optional<QString> copyFolder; // set in copy mode
    QStringList files;                 // as listed, in listing order
    QString pattern;
    RenameOffset offset;
    QDateTime started;
};

// What a run did. Renamed (or copied) files are in `manifestRows` as "old → new"; each file
// that could not be moved is in `failures` as "name: reason".
struct RenameOutcome {
    int movedCount = 0;
    int retimedCount = 0;
    int failureCount = 0;
    qint64 totalBytes = 0;
    QList<ManifestEntry> manifestRows;
    QStringList failures;
    QString summary;
    QDateTime finished;
};

namespace RenameRun {

// A pattern renames when, trimmed of blanks and tabs, it is neither empty nor "{orig}".
bool renamingIsActive(const QString &pattern);

// Every regular file under `folder`, at any depth, sorted by full path in the file manager's
// order (digits by value). Hidden files and folders are skipped; symbolic links are neither
// listed nor followed. An unreadable folder gives an empty list.
QStringList listFolderFiles(const QString &folder);

// Fills the "{token:format}" and "{token}" date tokens of `text` with `date` in local time:
// a format is a Unicode date pattern ("yyyyMMdd", "dd.MM.yy", "EEE HH'h'mm"); the bare token
// reads yyyy-MM-dd.
QString replaceDateTokens(QString text, const QString &token, const QDateTime &date);

// `date` written with a Unicode date pattern in the en_US_POSIX way (English names, Gregorian
// digits, local time). Quoted text stands as written; letters that name no field stay as they are.
QString formatDatePattern(const QDateTime &date, const QString &pattern);

// The new name of the file at `index` (0-based) of the list: `modified` is the file's
// modification date (none: `now`), moved by the offset; `now` also fills "{today}". The old
// extension is always kept; a pattern that expands to blanks keeps the old name.
QString expandRenameName(const QString &pattern, const RenameOffset &offset,
                         const QString &filePath, int index,
                         const std::optional<QDateTime> &modified, const QDateTime &now);
// The same, reading the file's modification date now.
QString expandRenameName(const QString &pattern, const RenameOffset &offset,
                         const QString &filePath, int index, const QDateTime &now);

// Why a name that a pattern gave cannot be any file's name (it holds a NUL character, or it is
// "." or ".."), or none when it can. The preview shows the reason; a run fails that file with it.
std::optional<QString> refusedNameReason(const QString &name);

// "12 copied · 12 re-timed", "40 renamed · 1 failed", "8 re-timed".
QString renameResultSummary(bool copying, int movedCount, bool renaming, int retimedCount,
                            int failureCount, qint64 offsetSeconds);

// Copies `from` to `to` only when nothing is at `to`: the copy is made and checked under a hidden
// name in the same folder and then moved into place without replacing. Returns 0 or the errno.
int copyWithoutReplacing(const QString &from, const QString &to);

// Runs the whole request on the calling thread; every file is tried, whatever failed before.
RenameOutcome runRename(const RenameRequest &request);

// The history record of a finished run.
OffloadRecord renameRecord(const RenameRequest &request, const RenameOutcome &outcome);

} // namespace RenameRun
