#pragma once

// The walk of a card or folder that turns it into the task's list of files: every regular file
// below the source whose extension is allowed, with its path below the source, its size and its
// modification date, sorted in the order the plan numbers them.

#include "copy/CopyTaskController.h"
#include "model/CopyTypes.h"
#include "model/TaskPhase.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Where a task goes when its scan ends.
struct ScanOutcome {
    TaskPhase phase;
    std::optional<QString> statusDetail; // only for a background job that found nothing
    bool finished = false;               // finishedAt is set to now
    bool suggestName = false;            // the shoot-folder naming starts
};

// Paces progress reports: the first accepted file is reported at once, later ones only when
// strictly more than 0.4 s have passed since the last report.
class ScanProgressPacer {
public:
    bool due(qint64 nowMs);

private:
    std::optional<qint64> m_lastReportMs;
};

class SourceScanner {
public:
    // Called after every accepted file with the count so far and their byte total.
    using Progress = std::function<void(int count, qint64 bytes)>;

    // The extensions that count: the task's override when it has one, else the setting's
    // entries lower-cased. An empty set takes every regular file.
    static QSet<QString> allowedExtensions(const std::optional<QSet<QString>> &override,
                                           const QStringList &setting);

    // Walks `sourcePath` and everything below it, skipping hidden entries (a name starting with
    // "."), symbolic links and special files. Files come sorted by relative path, comparing
    // Unicode scalar values after canonical normalisation: case-sensitive and not locale-aware.
    // A regular file whose path below the source is not valid UTF-8 is never taken under an
    // altered name: it goes to `failedFiles` instead, as does a folder that cannot be read (with
    // the reason), except a file system's own lost+found, which goes to `skippedFolders`. A
    // missing source gives an empty result. Stops early, with what it has, once
    // `stop` is requested. Sizes and dates are read on a few threads at once: `progress` may be
    // called from any of them, but never from two at the same time, and its counts only grow.
    // `modified` is given in UTC.
    static SourceScanResult enumerateSource(const QString &sourcePath,
                                            const QSet<QString> &allowedExtensions,
                                            const Progress &progress = {},
                                            std::stop_token stop = {});

    // The phase and status a task takes once its scan has found `result`.
    static ScanOutcome outcome(const SourceScanResult &result, bool isBackgroundJob,
                               bool isFileTransfer);

    // The line the failed list holds for a file whose name is not valid UTF-8, given its path
    // below the source with each undecodable byte shown as U+FFFD.
    static QString undecodableNameText(const QString &shownPath);
    // The lines for a folder (its path below the source, ending in "/") that could not be read
    // for the errno `code`, and for a lost+found passed over.
    static QString unreadableFolderText(const QString &shownPath, int code);
    static QString skippedFolderText(const QString &shownPath, int code);
    // "1 folder and 2 files could not be copied": the failed list's lines counted by what they
    // name, a folder line being one of unreadableFolderText.
    static QString failureCountText(const QStringList &failedFiles);
};
