#pragma once

// The walk of a card or folder that turns it into the task's list of files: every regular file
// below the source whose extension is allowed, with its path below the source, its size and its
// modification date, sorted in the order the plan numbers them.

#include "copy/CaptureDates.h"
#include "model/CopyTypes.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// A file the scan found but cannot hand on: its name is not valid UTF-8, so no path text could
// name it without altering it.
struct UndecodableName {
    QString shownPath; // below the source; each undecodable byte shown as U+FFFD

    friend bool operator==(const UndecodableName &, const UndecodableName &) = default;
};

// Everything one scan produced, tagged with the generation it was started under so that the
// task drops the result of a scan it no longer wants.
struct ScanResult {
    quint64 generation = 0;
    QList<SourceFile> files; // sorted by relativePath
    QList<UndecodableName> undecodableNames;
    qint64 totalBytes = 0;
    std::optional<FileCopier::CaptureWindow> captureWindow;
};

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
    // "."), symbolic links and special files. Never fails: what cannot be read is passed over,
    // and a missing source gives an empty list.
    static ScanResult enumerateSource(const QString &sourcePath,
                                      const QSet<QString> &allowedExtensions,
                                      const Progress &progress = {});

    // The whole background part of a scan: the walk, then the capture window of its files.
    static ScanResult scan(const QString &sourcePath, const QSet<QString> &allowedExtensions,
                           quint64 generation, const Progress &progress = {});

    // The phase and status a task takes once its scan has found `result`.
    static ScanOutcome outcome(const ScanResult &result, bool isBackgroundJob, bool isFileTransfer);

    // The line `failedFiles` holds for a file whose name is not valid UTF-8.
    static QString failedFileText(const UndecodableName &name);

    // Sorts by relative path, stably, comparing Unicode scalar values after canonical
    // normalisation: case-sensitive and not locale-aware.
    static void sortByRelativePath(QList<SourceFile> &files);
};
