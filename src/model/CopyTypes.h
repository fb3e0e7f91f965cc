#pragma once

// The plain value types one copy run is made of. None of them does any input or output.

#include "model/FileKinds.h"
#include "model/NamingEngine.h"
#include "model/TaskPhase.h"
#include "model/VerifyMode.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// One file found by a scan. Each scan gives a file a fresh `id`, so two scans never give equal
// values.
struct SourceFile {
    QUuid id;
    QUrl url;
    QString relativePath; // below the scanned root, "/"-separated, no leading separator
    qint64 size = 0;
    std::optional<QDateTime> modified;

    friend bool operator==(const SourceFile &, const SourceFile &) = default;
};

size_t qHash(const SourceFile &file, size_t seed = 0);

// One planned copy: the source and its path relative to one destination's shoot folder.
struct PlanItem {
    SourceFile file;
    QString destRelPath;
};

// One extra local destination of a run.
struct MirrorTarget {
    QUrl url;
    QSet<QString> kinds; // empty takes every file
    QSet<QString> videoExtensions;
};

// One armed cloud destination of a run. Lives in memory for one run only; the secret is never
// written.
struct CloudUploadTarget {
    QString name;
    QString endpoint;
    QString region;
    QString bucket;
    QString prefix;
    QString accessKeyID;
    QString secretKey;
    QSet<QString> kinds; // empty uploads every file
    QSet<QString> videoExtensions;
};

// Names of the subfolders a run sorts files into by kind.
struct TypeSubfolders {
    QString jpeg;
    QString raw;
    QString video;
    QSet<QString> videoExtensions;

    friend bool operator==(const TypeSubfolders &, const TypeSubfolders &) = default;
};

// A calendar event as the naming and copy code see it.
struct ShootEvent {
    QString title;
    std::optional<QString> notes;
    QDateTime start;
    QDateTime end;
    QString calendarName;
    bool isAllDay = false;
    std::optional<QString> location;

    friend bool operator==(const ShootEvent &, const ShootEvent &) = default;
};

// The settings one run uses, fixed when it starts so that editing the settings mid-copy changes
// nothing.
struct CopySettingsSnapshot {
    int concurrentFiles = 5; // every builder clamps it to 1...16
    bool concurrentFilesAutomatic = true;
    QString verifyMode = QStringLiteral("xxhash"); // raw text of a VerifyMode
    bool deleteOriginals = false;
    QList<MirrorTarget> extraDestinations;
    QList<CloudUploadTarget> cloudTargets;
    QSet<QString> primaryKinds; // empty sends every file to the primary destination
    QSet<QString> videoExtensions;
    double dateShift = 0; // seconds
    std::optional<QString> renamePattern;
    std::optional<TypeSubfolders> typeSubfolders;
    int maxReconnectAttempts = 10;
    int maxPasses = 6;
    QStringList unarmedCloudNames; // cloud destinations left out for want of a secret key
};
