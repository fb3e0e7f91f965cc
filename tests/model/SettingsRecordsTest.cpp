/*
 * Tests the JSON form of the settings records: presets, backup jobs, cloud destinations, naming
 * fields, naming examples and calendar feeds. Each record has toJson and a static fromJson that
 * returns a DecodeResult holding either the value or an error whose message starts with the
 * failing key path. The records namespace wraps these for whole lists, and for string maps stored
 * as bytes. The tests cover round trips, key names and counts, optional fields, the date encoding,
 * per-field type errors and list-level failure.
 */
#include "model/SettingsRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Yields an empty object when the text is not a JSON object, since QJsonDocument::object returns
// an empty object in that case.
QJsonObject parseObject(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Compact output has no spaces or line breaks, so a test can search it for an exact key and value
// pair.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QStringList sortedKeys(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// A preset as the store holds it when saved from the live settings: every optional field present.
SettingsPreset storedPreset()
{
    SettingsPreset p;
    // A fixed id, so the key test can compare the exact text that is written.
    p.id = QUuid::fromString(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    p.name = QStringLiteral("Weddings");
    p.destinationPath = QStringLiteral("/mnt/photos");
    p.concurrentFiles = 4;
    p.preserveFolderStructure = true;
    // The mode text is kept as given; decoding accepts any text for it.
    p.verifyMode = QStringLiteral("checksum");
    p.allowedExtensions = {QStringLiteral("cr3"), QStringLiteral("jpg")};
    p.afterCopyOpenFinder = true;
    p.afterCopyEject = true;
    p.extraDestinations = {QStringLiteral("/mnt/mirror")};
    p.namingEngine = QStringLiteral("onDevice");
    p.folderNameTemplate = QStringLiteral("{date} {event}");
    p.renamePattern = QStringLiteral("{original}");
    // Negative shifts are valid values and must survive the round trip.
    p.timeShiftDays = -1;
    p.timeShiftHours = 2;
    p.autoStartCopy = true;
    p.typeSubfoldersEnabled = false;
    p.jpegSubfolderName = QStringLiteral("Original JPGs");
    p.rawSubfolderName = QStringLiteral("RAW");
    p.videoSubfolderName = QStringLiteral("Video");
    p.timeShiftMinutes = 30;
    p.primaryKinds = QStringList{QStringLiteral("raw"), QStringLiteral("jpg")};
    // Nested map; the key test reads it back as an object of arrays.
    p.mirrorKinds = QMap<QString, QStringList>{{QStringLiteral("/mnt/mirror"), {"raw"}}};
    p.copyOneCardAtATime = true;
    p.concurrentFilesAutomatic = false;
    p.useEventKit = true;
    p.icsFeeds = QList<ICSFeed>{
        {QUuid::createUuid(), QStringLiteral("Bookings"), QStringLiteral("https://x/feed.ics")}};
    p.excludedNameCharacters = QStringLiteral("'&-");
    // Set to empty text, which counts as present: it is written out and compares unequal to
    // absent.
    p.excludedNameWords = QString();
    return p;
}

// Sets only what a job needs plus one destination and one cloud id; id, startMinute and endMinute
// keep their defaults yet are still written, as the required-keys test shows.
BackupJob minimalJob()
{
    BackupJob job;
    job.name = QStringLiteral("Nightly");
    job.sourcePath = QStringLiteral("/home/u/Pictures");
    job.destinationPaths = {QStringLiteral("/mnt/backup")};
    job.cloudDestinationIDs = {QUuid::createUuid()};
    job.startHour = 22;
    job.endHour = 6;
    job.enabled = true;
    return job;
}

// Checks one record alone and inside a two-element list, comparing both equality and the hash, so
// the hash must agree with equality.
template <typename Record> void expectRoundTrip(const Record &record)
{
    const DecodeResult<Record> decoded = Record::fromJson(record.toJson());
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    EXPECT_EQ(decoded.value(), record);
    EXPECT_EQ(qHash(decoded.value()), qHash(record));

    const DecodeResult<QList<Record>> list =
        records::decodeList<Record>(records::encodeList(QList<Record>{record, record}));
    ASSERT_TRUE(list.ok()) << list.error().message.toStdString();
    EXPECT_EQ(list.value(), (QList<Record>{record, record}));
}

} // namespace

TEST(SettingsRecords, EveryRecordRoundTrips)
{
    expectRoundTrip(storedPreset());
    // A default preset has its optionals absent, so the round trip must keep them absent rather
    // than write defaults.
    expectRoundTrip(SettingsPreset{});

    BackupJob job = minimalJob();
    expectRoundTrip(job);
    // 1,765,000,000,123 ms carries a 123 ms part, which the seconds-based date field must keep
    // through the round trip.
    job.lastCompleted = QDateTime::fromMSecsSinceEpoch(1'765'000'000'123, QTimeZone::utc());
    job.mode = QStringLiteral("twoway");
    job.fileExtensions = QStringList{QStringLiteral("cr3")};
    job.manualOnly = false;
    job.runOnMount = true;
    job.verifyMode = QStringLiteral("size");
    job.concurrentFiles = 3;
    expectRoundTrip(job);

    // Fields are positional; the empty QString checks that an empty text survives the trip.
    expectRoundTrip(CloudDestination{QUuid::createUuid(),
                                     QStringLiteral("B2"),
                                     QStringLiteral("s3.eu-central-003.backblazeb2.com"),
                                     QStringLiteral("eu-central-003"),
                                     QStringLiteral("shoots"),
                                     QString(),
                                     QStringLiteral("key"),
                                     {QStringLiteral("raw")}});
    expectRoundTrip(NamingField{QUuid::createUuid(), QStringLiteral("Venue"),
                                QStringLiteral("Old Barn"), QStringLiteral("location"), 2});
    // Both trailing optionals absent, the counterpart of the fully set field above.
    expectRoundTrip(NamingField{QUuid::createUuid(), QStringLiteral("Couple"),
                                QStringLiteral("Smith"), std::nullopt, std::nullopt});
    expectRoundTrip(NamingExample{QUuid::createUuid(), QStringLiteral("Smith"),
                                  QStringLiteral("Smith Wedding")});
    expectRoundTrip(ICSFeed{QUuid::createUuid(), QStringLiteral("Feed"), QStringLiteral("x")});
}

TEST(SettingsRecords, KeysAreFieldNamesAndUuidsUpperCase)
{
    const QJsonObject preset = storedPreset().toJson();
    // 33 keys with every optional present; the optional-fields test drops two of them to get 31.
    EXPECT_EQ(preset.size(), 33);
    EXPECT_EQ(preset.value("id").toString(),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(preset.value("mirrorKinds").toObject().value("/mnt/mirror").toArray().at(0),
              QStringLiteral("raw"));
    EXPECT_TRUE(preset.value("icsFeeds").toArray().at(0).isObject());

    // Stored UUIDs written in lower case still read.
    const QJsonObject feed =
        parseObject(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"n","urlString":"u"})");
    const DecodeResult<ICSFeed> decoded = ICSFeed::fromJson(feed);
    ASSERT_TRUE(decoded.ok());
    // The lower-case id that was read comes back out in upper case.
    EXPECT_EQ(decoded->toJson().value("id").toString(),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
}

TEST(SettingsRecords, OptionalFieldsAbsentOrNull)
{
    QJsonObject stored = storedPreset().toJson();
    stored.remove("excludedNameWords");
    // Null is read the same as a missing key for an optional field.
    stored.insert("typeSubfoldersEnabled", QJsonValue::Null);
    const DecodeResult<SettingsPreset> preset = SettingsPreset::fromJson(stored);
    ASSERT_TRUE(preset.ok()) << preset.error().message.toStdString();
    EXPECT_FALSE(preset->excludedNameWords.has_value());
    EXPECT_FALSE(preset->typeSubfoldersEnabled.has_value());

    // Nothing is written back as null: the keys are simply absent.
    const QJsonObject again = preset->toJson();
    EXPECT_FALSE(again.contains("excludedNameWords"));
    EXPECT_FALSE(again.contains("typeSubfoldersEnabled"));
    // 33 minus the two optionals that are now absent.
    EXPECT_EQ(again.size(), 31);

    // An empty string is a value, not nothing.
    EXPECT_EQ(storedPreset().toJson().value("excludedNameWords"), QString());
}

TEST(SettingsRecords, BackupJobWithOnlyRequiredKeys)
{
    const BackupJob job = minimalJob();
    const QJsonObject object = job.toJson();
    EXPECT_EQ(sortedKeys(object),
              QStringList({"cloudDestinationIDs", "destinationPaths", "enabled", "endHour",
                           "endMinute", "id", "name", "sourcePath", "startHour", "startMinute"}));
    const DecodeResult<BackupJob> decoded = BackupJob::fromJson(object);
    ASSERT_TRUE(decoded.ok());
    // After decoding every optional is absent; each is tested for being set, not for its value.
    EXPECT_FALSE(decoded->lastCompleted || decoded->mode || decoded->fileExtensions ||
                 decoded->manualOnly || decoded->runOnMount || decoded->verifyMode ||
                 decoded->concurrentFiles);
}

TEST(SettingsRecords, DatesAreSecondsSinceTwoThousandOne)
{
    struct Case {
        QDateTime date;
        const char *json;
    };
    // Seconds are counted from 2001-01-01 00:00 UTC: one day later is 86400, half a second earlier
    // is -0.5, and 01:00 at UTC+1 is the same instant as 0.
    const Case cases[] = {
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()), "0"},
        {QDateTime(QDate(2001, 1, 2), QTime(0, 0), QTimeZone::utc()), "86400"},
        {QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 500), QTimeZone::utc()), "-0.5"},
        {QDateTime(QDate(2001, 1, 1), QTime(1, 0), QTimeZone(3600)), "0"},
    };
    for (const Case &c : cases) {
        BackupJob job = minimalJob();
        job.lastCompleted = c.date;
        const QByteArray json = compact(job.toJson());
        // A substring search, since the object has other keys around the date.
        EXPECT_TRUE(json.contains(QByteArray("\"lastCompleted\":") + c.json)) << json.constData();
        const DecodeResult<BackupJob> decoded = BackupJob::fromJson(job.toJson());
        ASSERT_TRUE(decoded.ok());
        // QDateTime equality compares instants, so the UTC+1 case needs no matching zone.
        EXPECT_EQ(decoded->lastCompleted, c.date);
    }
    // Dates written by other coders may carry a fraction finer than we keep.
    QJsonObject object = minimalJob().toJson();
    object.insert("lastCompleted", 786'000'000.123456);
    const DecodeResult<BackupJob> decoded = BackupJob::fromJson(object);
    ASSERT_TRUE(decoded.ok());
    // 978,307,200,000 ms is 2001-01-01 in Unix time; 786,000,000.123456 s becomes 786,000,000,123
    // ms, with the part below a millisecond dropped.
    EXPECT_EQ(decoded->lastCompleted->toMSecsSinceEpoch(), 978'307'200'000 + 786'000'000'123);
}

TEST(SettingsRecords, FieldErrors)
{
    struct Case {
        const char *key;
        QJsonValue value; // undefined removes the key
        // Whether fromJson must succeed after this one change.
        bool decodes;
    };
    // Each case changes one key of a full preset. A required Boolean that is missing or null
    // fails. 5.0 counts as an integer, but 5.5 and text do not. Braces around a UUID fail, while
    // an optional set to null passes. mirrorKinds must be an object of arrays. One bad feed fails
    // the whole preset, but an empty feed list does not. Unknown keys are ignored.
    const Case presetCases[] = {
        {"autoStartCopy", QJsonValue::Undefined, false},
        {"autoStartCopy", QJsonValue::Null, false},
        {"autoStartCopy", 1, false}, // numbers are not Booleans
        {"concurrentFiles", QStringLiteral("5"), false},
        {"concurrentFiles", 5.5, false},
        {"concurrentFiles", 5.0, true},
        {"id", QStringLiteral("not-a-uuid"), false},
        {"id", QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"), false},
        {"allowedExtensions", QJsonArray{QStringLiteral("cr3"), 3}, false},
        {"allowedExtensions", QStringLiteral("cr3"), false},
        {"verifyMode", QStringLiteral("anything"), true}, // mode texts are taken as they stand
        {"timeShiftMinutes", QStringLiteral("0"), false},
        {"timeShiftMinutes", QJsonValue::Null, true},
        {"mirrorKinds", QJsonObject{{"/a", QStringLiteral("raw")}}, false},
        {"mirrorKinds", QJsonArray{}, false},
        {"icsFeeds", QJsonArray{QJsonObject{{"id", QStringLiteral("bad")}}}, false},
        {"icsFeeds", QJsonArray{}, true},
        {"somethingNew", QStringLiteral("ignored"), true},
    };
    for (const Case &c : presetCases) {
        QJsonObject object = storedPreset().toJson();
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.value);
        const DecodeResult<SettingsPreset> preset = SettingsPreset::fromJson(object);
        EXPECT_EQ(preset.ok(), c.decodes) << c.key << " " << compact(object).constData();
        if (!preset.ok()) {
            // The error message begins with the name of the key that failed.
            EXPECT_TRUE(preset.error().message.startsWith(QLatin1String(c.key)))
                << preset.error().message.toStdString();
        }
    }

    // Job checks: ids must parse, a date must be a number rather than ISO text, a null optional
    // passes, a required hour cannot be missing and a Boolean cannot be text.
    const Case jobCases[] = {
        {"cloudDestinationIDs", QJsonArray{QStringLiteral("nope")}, false},
        {"lastCompleted", QStringLiteral("2001-01-01T00:00:00Z"), false},
        {"manualOnly", QJsonValue::Null, true},
        {"startHour", QJsonValue::Undefined, false},
        {"enabled", QStringLiteral("true"), false},
    };
    for (const Case &c : jobCases) {
        QJsonObject object = minimalJob().toJson();
        if (c.value.isUndefined())
            object.remove(QLatin1String(c.key));
        else
            object.insert(QLatin1String(c.key), c.value);
        EXPECT_EQ(BackupJob::fromJson(object).ok(), c.decodes) << c.key;
    }
}

TEST(SettingsRecords, OneBadElementFailsTheWholeList)
{
    QJsonObject bad = storedPreset().toJson();
    bad.remove("autoStartCopy");
    const QJsonArray presets{storedPreset().toJson(), bad};
    const DecodeResult<QList<SettingsPreset>> list =
        records::decodeList<SettingsPreset>(QJsonDocument(presets).toJson());
    ASSERT_FALSE(list.ok());
    // The element index comes first, then the field, then the reason.
    EXPECT_EQ(list.error().message, QStringLiteral("[1].autoStartCopy: missing"));

    // Empty bytes, text that is not JSON, an object instead of an array, a number element, a null
    // element and an object lacking required fields must each fail.
    const QByteArray notLists[] = {
        "", "not json", "{}", "[1]", "[null]", R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E"}])",
    };
    for (const QByteArray &json : notLists)
        EXPECT_FALSE(records::decodeList<NamingExample>(json).ok()) << json.constData();

    // An empty array is a valid empty list, not an error.
    const DecodeResult<QList<NamingExample>> empty = records::decodeList<NamingExample>("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->isEmpty());
}

TEST(SettingsRecords, EqualityCoversIdentity)
{
    const NamingExample a{QUuid::createUuid(), QStringLiteral("Smith"), QStringLiteral("Smith")};
    NamingExample b = a;
    EXPECT_EQ(a, b);
    // Only the id changes, yet the records differ: the id is part of equality.
    b.id = QUuid::createUuid();
    EXPECT_NE(a, b);

    SettingsPreset p = storedPreset();
    SettingsPreset q = p;
    q.excludedNameWords.reset(); // nothing differs from an empty text
    EXPECT_NE(p, q);
}

TEST(SettingsRecords, StoredMaps)
{
    const QMap<QString, QStringList> kinds{{QStringLiteral("/a"), {"raw", "jpg"}},
                                           {QStringLiteral("/b"), {}}};
    const auto decodedKinds = records::decodeStringListMap(records::encodeStringListMap(kinds));
    ASSERT_TRUE(decodedKinds.ok());
    EXPECT_EQ(decodedKinds.value(), kinds);

    const QMap<QString, QString> shares{{QStringLiteral("/mnt/nas"), QStringLiteral("smb://nas")}};
    const auto decodedShares = records::decodeStringMap(records::encodeStringMap(shares));
    ASSERT_TRUE(decodedShares.ok());
    EXPECT_EQ(decodedShares.value(), shares);

    // Values of the wrong type fail: text where a list is expected, a number where text is
    // expected, and an array instead of an object.
    EXPECT_FALSE(records::decodeStringListMap(R"({"/a":"raw"})").ok());
    EXPECT_FALSE(records::decodeStringMap(R"({"/a":1})").ok());
    EXPECT_FALSE(records::decodeStringMap("[]").ok());
}
