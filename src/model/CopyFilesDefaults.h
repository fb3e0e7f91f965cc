#pragma once

// The defaults every new Copy Files transfer starts from: ten plain keys of their own in the
// defaults store, apart from the settings object and from presets. They are loaded with their
// fall-backs and always saved all together, with "copyFilesRemember".

#include "model/VerifyMode.h"

#include <QString>

class DefaultsStore;

struct CopyFilesDefaults {
    QString source;      // copyFilesSource; empty: no default folder
    QString destination; // copyFilesDestination
    QString types = QStringLiteral("all"); // copyFilesTypes: "all", "rawjpg", "raw" or "jpg"
    bool video = false;                    // copyFilesVideo
    bool speedAuto = true;                 // copyFilesSpeedAuto
    qint64 concurrent = 4;                 // copyFilesConcurrent, 1 to 16
    VerifyMode verify = VerifyMode::xxhash; // copyFilesVerify
    bool oneAtATime = true;                 // copyFilesOneAtATime
    bool openFinder = true;                 // copyFilesOpenFinder
    bool notify = true;                     // copyFilesNotify

    static constexpr qint64 minConcurrent = 1;
    static constexpr qint64 maxConcurrent = 16;

    // A missing key, or one holding another type, gives its default; the number of files is then
    // brought into 1 to 16 (not written back until the next save).
    static CopyFilesDefaults load(const DefaultsStore &defaults);
    // Writes all ten keys in their order, then copyFilesRemember = true.
    void save(DefaultsStore &defaults) const;

    friend bool operator==(const CopyFilesDefaults &, const CopyFilesDefaults &) = default;
};
