/*
 * Builders and file helpers for the history tests: UTC times, a card transfer record with its
 * fields filled in, a matching two-row manifest, and whole-file read and write.
 */
#pragma once

// Small builders shared by the history tests.

#include "history/ManifestEntry.h"
#include "history/OffloadRecord.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace historytest {

inline QDateTime utc(int year, int month, int day, int hour = 12, int minute = 0, int second = 0)
{
    // UTC keeps the dates and their comparisons independent of the machine's time zone; the time
    // defaults to noon.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// A card transfer with every field set, as the copy engine writes one.
inline OffloadRecord cardRecord(const QString &folderName = QStringLiteral("2026-03-04 Wedding"))
{
    OffloadRecord record;
    record.date = utc(2026, 3, 4, 10, 30, 15);
    record.duration = 125.5;
    record.sourceName = QStringLiteral("EOS_DIGITAL");
    record.folderName = folderName;
    // The destination and mirror paths are built from folderName, so records made with different
    // names differ there too.
    record.destinationPath = QStringLiteral("/media/shoots/") + folderName;
    record.mirrorPaths = {QStringLiteral("/media/backup/") + folderName};
    record.fileCount = 2;
    record.bytes = 3'500'000;
    record.verifyMode = QStringLiteral("xxhash");
    record.success = true;
    // These lists are set to empty rather than left unset; a test elsewhere resets cloudNames to
    // make a record that lacks them.
    record.cloudNames = QStringList();
    record.cloudWarnings = QStringList();
    record.failedFiles = QStringList();
    return record;
}

inline QList<ManifestEntry> twoEntries()
{
    // Sizes 2,000,000 + 1,500,000 = 3,500,000 with two rows, matching cardRecord's bytes and
    // fileCount.
    return {{QStringLiteral("DCIM/100CANON/IMG_0001.CR3"), 2'000'000,
             QStringLiteral("ef46db3751d8e999")},
            {QStringLiteral("DCIM/100CANON/IMG_0002.CR3"), 1'500'000,
             QStringLiteral("0123456789abcdef")}};
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written. QFile's WriteOnly also truncates
    // an existing file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace historytest
