#pragma once

// The dry run behind "Next run copies …": how many files, and how many bytes, a job's next run
// would copy. Reads only the file system; safe on any thread, calls are independent.

#include "model/SettingsRecords.h"

#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace pendingfiles {

struct Listed {
    QString relativePath; // "/"-separated, no leading "/"
    qint64 size = 0;
};

struct Count {
    int count = 0;
    qint64 bytes = 0;

    friend bool operator==(const Count &, const Count &) = default;
};

// Lower-cased extensions; empty admits every file.
QSet<QString> extensionFilter(const BackupJob &job);
// Whether the filter admits a file of this name.
bool admits(const QSet<QString> &filter, const QString &fileName);

// The regular, non-hidden files below `folder` (hidden folders are not entered, symbolic links
// are not followed), in the order the file system gives them. A folder that cannot be read
// lists as empty.
QList<Listed> listFiles(const QString &folder, const QSet<QString> &filter);
// The listed files missing at `destination` or of another size there.
Count pendingFiles(const QList<Listed> &source, const QString &destination);

// The job's whole next run: into each destination's folder named like the source for a
// backup, into the first destination itself for a sync job (and back, by existence, for a
// two-way one). Cloud destinations are not counted.
Count countPendingFiles(const BackupJob &job);

} // namespace pendingfiles
