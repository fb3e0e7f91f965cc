#pragma once

// One finished transfer as the history keeps it, and its JSON record file form.

#include "model/VerifyMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

struct OffloadRecord {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    double duration = 0; // seconds
    QString sourceName;
    QString folderName;
    QString destinationPath;
    QStringList mirrorPaths;
    qint64 fileCount = 0;
    qint64 skippedCount = 0;
    qint64 failedCount = 0;
    qint64 bytes = 0;
    QString verifyMode; // raw text; kept as written so an unknown mode survives a rewrite
    bool success = false;
    std::optional<QString> kind; // none for card and Copy Files runs, "backup", "rename"
    std::optional<QStringList> cloudNames;
    std::optional<QStringList> cloudWarnings;
    std::optional<QStringList> failedFiles;
    // Why a failed run failed, as the task said it; none for runs that succeeded and for records
    // written before it was kept.
    std::optional<QString> failureText;
    // Files the run left as they were at the destination on purpose, each with its reason (a
    // two-way sync's file changed on both sides); none when there were none.
    std::optional<QStringList> skippedReasons;

    friend bool operator==(const OffloadRecord &, const OffloadRecord &) = default;

    // `bytes` counts every file once per local destination it was written to or found at: "75.5
    // MB written to 2 destinations" for a run with mirrors that wrote every file, "75.5 MB on 2
    // destinations" where some were there already, the plain size for one destination, and
    // "nothing written" when every file was there already.
    QString bytesWrittenText() const;

    // The mode the texts speak of: a text that is no known mode counts as "size".
    VerifyMode effectiveVerifyMode() const;

    // Pretty-printed JSON with sorted keys, the date in UTC to whole seconds ("…T…Z") and every
    // "/" escaped. None when a value has no JSON form: a duration that is not a finite number,
    // or a date that is invalid or outside the years 0001 to 9999.
    std::optional<QByteArray> toJson() const;

    // Reads a record file. Unknown keys are ignored; a missing or null optional key is absent.
    // None when the text is not JSON, a required key is missing, a value has the wrong type, or
    // the date is not an internet date-time with a zone and without fractions of a second;
    // `problem` then says which.
    static std::optional<OffloadRecord> fromJson(const QByteArray &json,
                                                 QString *problem = nullptr);
};

size_t qHash(const OffloadRecord &record, size_t seed = 0);
