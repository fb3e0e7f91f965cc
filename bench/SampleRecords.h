#pragma once

// The transfer records the history benchmarks load: hourly from the start of 2024, an 800-file
// card each, one in ten failed with two files.

#include "history/OffloadRecord.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace bench {

inline OffloadRecord sampleTransfer(int index)
{
    OffloadRecord record;
    record.date = QDateTime(QDate(2024, 1, 1), QTime(9, 0), QTimeZone::utc()).addSecs(index * 3600);
    record.sourceName = QStringLiteral("EOS_DIGITAL");
    record.folderName = QStringLiteral("2024-%1 Shoot %2").arg(index % 12 + 1).arg(index);
    record.mirrorPaths = {QStringLiteral("/media/backup/") + record.folderName};
    record.fileCount = 800;
    record.bytes = 24'600'000'000;
    record.verifyMode = QStringLiteral("xxhash");
    record.success = index % 10 != 0;
    record.failedCount = record.success ? 0 : 2;
    return record;
}

} // namespace bench
