#pragma once

// The six records that make up the structured part of the settings, with their JSON forms.
//
// JSON form: the coded key of each field is its name; dates are seconds since 1 January 2001 UTC;
// UUIDs are upper-case text (either case is read). Required keys must be present with the right
// type; optional keys that are absent or null read as nothing and are left out when writing.
// Unknown keys are ignored. Any error in any element fails the whole list being decoded.

#include "model/DecodeResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>

// A subscribed calendar feed.
struct ICSFeed {
    QUuid id = QUuid::createUuid();
    QString name;
    QString urlString;

    QJsonObject toJson() const;
    static DecodeResult<ICSFeed> fromJson(const QJsonObject &object);
    friend bool operator==(const ICSFeed &, const ICSFeed &) = default;
};

// A named set of card-copy settings. Optional fields are absent in presets saved by older versions.
struct SettingsPreset {
    QUuid id = QUuid::createUuid();
    QString name;
    QString destinationPath;
    qint64 concurrentFiles = 0;
    bool preserveFolderStructure = false;
    QString verifyMode; // raw text, taken as it stands
    QStringList allowedExtensions;
    bool afterCopyOpenFinder = false;
    bool afterCopyDeleteOriginals = false;
    bool afterCopyEject = false;
    bool afterCopyNotify = false;
    QStringList extraDestinations;
    QString namingEngine; // raw text, taken as it stands
    QString folderNameTemplate;
    bool renameEnabled = false;
    QString renamePattern;
    qint64 timeShiftDays = 0;
    qint64 timeShiftHours = 0;
    bool autoCreateTaskOnInsert = false;
    bool autoStartCopy = false;
    std::optional<bool> typeSubfoldersEnabled;
    std::optional<QString> jpegSubfolderName;
    std::optional<QString> rawSubfolderName;
    std::optional<QString> videoSubfolderName;
    std::optional<qint64> timeShiftMinutes;
    std::optional<QStringList> primaryKinds;
    std::optional<QMap<QString, QStringList>> mirrorKinds; // folder path -> kinds
    std::optional<bool> copyOneCardAtATime;
    std::optional<bool> concurrentFilesAutomatic;
    std::optional<bool> useEventKit;
    std::optional<QList<ICSFeed>> icsFeeds;
    std::optional<QString> excludedNameCharacters;
    std::optional<QString> excludedNameWords;

    QJsonObject toJson() const;
    static DecodeResult<SettingsPreset> fromJson(const QJsonObject &object);
    friend bool operator==(const SettingsPreset &, const SettingsPreset &) = default;
};

// A scheduled backup or sync job with its daily time window.
struct BackupJob {
    QUuid id = QUuid::createUuid();
    QString name;
    QString sourcePath;
    QStringList destinationPaths;
    QList<QUuid> cloudDestinationIDs;
    qint64 startHour = 0;
    qint64 startMinute = 0;
    qint64 endHour = 0;
    qint64 endMinute = 0;
    bool enabled = false;
    std::optional<QDateTime> lastCompleted;
    std::optional<QString> mode; // "oneway" or "twoway" for a sync job; anything else is a backup
    std::optional<QStringList> fileExtensions;
    std::optional<bool> manualOnly;
    std::optional<bool> runOnMount;
    std::optional<QString> verifyMode;
    std::optional<qint64> concurrentFiles;

    QJsonObject toJson() const;
    static DecodeResult<BackupJob> fromJson(const QJsonObject &object);
    friend bool operator==(const BackupJob &, const BackupJob &) = default;

    // The daily window, in the process's local time (read afresh on each call) or in
    // the given zone. The start minute is inside, the end minute outside; start == end is all day.
    bool isWithinWindow(const QDateTime &date) const;
    bool isWithinWindow(const QDateTime &date, const QTimeZone &zone) const;
    // The latest opening of the window at or before the date.
    QDateTime windowStart(const QDateTime &date) const;
    QDateTime windowStart(const QDateTime &date, const QTimeZone &zone) const;
    // The first opening of the window strictly after the date.
    QDateTime nextWindowStart(const QDateTime &date) const;
    QDateTime nextWindowStart(const QDateTime &date, const QTimeZone &zone) const;
    // "22:00 – 06:30".
    QString windowText() const;
};

// An S3-compatible bucket the user has set up. Its secret key lives in the keyring under `id`.
struct CloudDestination {
    QUuid id = QUuid::createUuid();
    QString name;
    QString endpoint;
    QString region;
    QString bucket;
    QString prefix;
    QString accessKeyID;
    QStringList kinds; // empty uploads every file

    QJsonObject toJson() const;
    static DecodeResult<CloudDestination> fromJson(const QJsonObject &object);
    friend bool operator==(const CloudDestination &, const CloudDestination &) = default;
};

// A custom detail of the shoot-folder name, taught from a piece of one booking.
struct NamingField {
    QUuid id = QUuid::createUuid();
    QString label;
    QString example;
    std::optional<QString> source; // "title", "notes" or "location"
    std::optional<qint64> segmentIndex;

    QJsonObject toJson() const;
    static DecodeResult<NamingField> fromJson(const QJsonObject &object);
    friend bool operator==(const NamingField &, const NamingField &) = default;
};

// A correction that teaches the naming: this event title should give this folder name.
struct NamingExample {
    QUuid id = QUuid::createUuid();
    QString eventTitle;
    QString name;

    QJsonObject toJson() const;
    static DecodeResult<NamingExample> fromJson(const QJsonObject &object);
    friend bool operator==(const NamingExample &, const NamingExample &) = default;
};

// Hashes agree with equality; they are never stored.
size_t qHash(const ICSFeed &record, size_t seed = 0);
size_t qHash(const SettingsPreset &record, size_t seed = 0);
size_t qHash(const BackupJob &record, size_t seed = 0);
size_t qHash(const CloudDestination &record, size_t seed = 0);
size_t qHash(const NamingField &record, size_t seed = 0);
size_t qHash(const NamingExample &record, size_t seed = 0);

namespace records {

// A stored list: compact JSON array of record objects.
template <typename Record> QByteArray encodeList(const QList<Record> &list);
// Fails as a whole when the data is not a JSON array of objects or any element fails to decode.
template <typename Record> DecodeResult<QList<Record>> decodeList(const QByteArray &json);

// The stored maps: a JSON object with string keys.
QByteArray encodeStringListMap(const QMap<QString, QStringList> &map);
DecodeResult<QMap<QString, QStringList>> decodeStringListMap(const QByteArray &json);
QByteArray encodeStringMap(const QMap<QString, QString> &map);
DecodeResult<QMap<QString, QString>> decodeStringMap(const QByteArray &json);

// Dates as the stored forms write them: seconds since 1 January 2001 00:00:00 UTC, with fraction.
double referenceSeconds(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

} // namespace records
