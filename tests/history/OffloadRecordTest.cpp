/*
 * Checks how OffloadRecord encodes itself as JSON and decodes it again. toJson writes sorted keys,
 * one member per line, a UTC whole-second date ending in Z, an uppercase UUID, exact 64-bit
 * integers and escaped slashes. It leaves out optional keys that are unset and refuses values JSON
 * cannot hold. fromJson accepts unknown keys and null optionals, rejects wrong types, malformed
 * dates and non-UTF-8 text, and explains every refusal through its problem string.
 */
#include "history/OffloadRecord.h"

#include "HistoryFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace historytest;

namespace {

// A record object holding the thirteen keys every record must have, all valid. Tests edit a fresh
// copy of it.
QJsonObject validObject()
{
    return QJsonObject{
        {"id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"date", "2026-03-04T10:30:15Z"},
        {"duration", 12.5},
        {"sourceName", "EOS_DIGITAL"},
        {"folderName", "Wedding"},
        {"destinationPath", "/media/shoots/Wedding"},
        {"mirrorPaths", QJsonArray{"/media/backup/Wedding"}},
        {"fileCount", 3},
        {"skippedCount", 0},
        {"failedCount", 0},
        {"bytes", 1234},
        {"verifyMode", "checksum"},
        {"success", true},
    };
}

// Serialises with QJsonDocument's default indented form, the input that fromJson receives.
QByteArray jsonOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson();
}

} // namespace

TEST(OffloadRecord, WritesSortedKeysInternetDatesAndEscapedSlashes)
{
    OffloadRecord record = cardRecord(QStringLiteral("A/B"));
    record.id = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    // 11:30:15.750 at +01:00 is 10:30:15 UTC once the fraction is dropped.
    record.date = QDateTime(QDate(2026, 3, 4), QTime(11, 30, 15, 750), QTimeZone(3600));
    record.bytes = (qint64(1) << 53) + 1; // not representable as a double
    record.kind = QStringLiteral("backup");
    // toJson returns an optional; value() here presumes this record can be encoded.
    const QByteArray json = record.toJson().value();
    const QString text = QString::fromUtf8(json);

    // The expected key order. Each key's first quoted occurrence must come after the previous
    // key's.
    const char *const sortedKeys[] = {
        "bytes",    "cloudNames",  "cloudWarnings", "date",         "destinationPath",
        "duration", "failedCount", "failedFiles",   "fileCount",    "folderName",
        "id",       "kind",        "mirrorPaths",   "skippedCount", "sourceName",
        "success",  "verifyMode"};
    qsizetype previous = -1;
    for (const char *key : sortedKeys) {
        const qsizetype at = text.indexOf(QStringLiteral("\"%1\"").arg(QLatin1String(key)));
        ASSERT_GT(at, previous) << key;
        previous = at;
    }
    // The +01:00 time is written converted to UTC, in the internet form with Z.
    EXPECT_TRUE(text.contains(QStringLiteral("\"date\": \"2026-03-04T10:30:15Z\"")));
    // The UUID was set in lowercase but must be written in uppercase.
    EXPECT_TRUE(text.contains(QStringLiteral("\"id\": \"0F8FAD5B-D9CB-469F-A165-70867728950E\"")));
    // 2^53 + 1 = 9007199254740993 must be written exactly, not rounded through a double to ...992.
    EXPECT_TRUE(text.contains(QStringLiteral("\"bytes\": 9007199254740993")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"folderName\": \"A\\/B\"")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\"destinationPath\": \"\\/media\\/shoots\\/A\\/B\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"cloudNames\": [\n    ]")));
    // Every '/' in the text must be preceded by a backslash, so slashes in values are always
    // escaped.
    for (qsizetype i = text.indexOf(QLatin1Char('/')); i >= 0;
         i = text.indexOf(QLatin1Char('/'), i + 1))
        EXPECT_EQ(text.at(i - 1), QLatin1Char('\\')) << "bare slash at " << i;
    // Seventeen keys on their own lines give more than 17 line breaks.
    EXPECT_GT(json.count('\n'), 17); // one member per line
    EXPECT_TRUE(QJsonDocument::fromJson(json).isObject());
}

TEST(OffloadRecord, AbsentOptionalKeysAreLeftOut)
{
    // With these three lists reset and the other optional members left unset by cardRecord, none
    // of the six optional keys may appear.
    OffloadRecord record = cardRecord();
    record.cloudNames.reset();
    record.cloudWarnings.reset();
    record.failedFiles.reset();
    const QJsonObject object = QJsonDocument::fromJson(record.toJson().value()).object();
    for (const char *key :
         {"kind", "cloudNames", "cloudWarnings", "failedFiles", "failureText", "skippedReasons"})
        EXPECT_FALSE(object.contains(QLatin1String(key))) << key;
    // Only the thirteen required keys remain, the same count that validObject holds.
    EXPECT_EQ(object.size(), 13);
}

TEST(OffloadRecord, RoundTripsThroughJson)
{
    // The folder name mixes a slash, a quote, a backslash, CJK text and an emoji, all of which
    // must survive escaping.
    OffloadRecord full = cardRecord(QStringLiteral("Hochzeit Müller / \"Ja\" \\ 日本 😀"));
    full.kind = QStringLiteral("rename");
    full.cloudNames = QStringList{QStringLiteral("B2 Archive"), QStringLiteral("S3")};
    full.cloudWarnings = QStringList{QStringLiteral("Upload to S3 failed: timed out")};
    full.failedFiles = QStringList{QStringLiteral("DCIM/IMG_0003.CR3")};
    full.bytes = std::numeric_limits<qint64>::max();
    full.failedCount = 1;
    full.success = false;
    full.failureText = QStringLiteral("1 folder could not be copied");
    full.skippedReasons =
        QStringList{QStringLiteral("a/IMG_0004.CR3: changed on both sides — left as it is")};
    // A default record with only a date set. A record without a date cannot be encoded, as the
    // test below shows.
    OffloadRecord minimal;
    minimal.date = utc(1999, 12, 31, 23, 59, 59);
    OffloadRecord unknownMode = cardRecord();
    // An unrecognised verify mode is kept as text through the round trip, while
    // effectiveVerifyMode treats it as size.
    unknownMode.verifyMode = QStringLiteral("md5");
    unknownMode.bytes = -1;
    unknownMode.duration = 0.1 + 0.2; // shortest round-trip form of a double

    for (const OffloadRecord &record : {full, minimal, cardRecord(), unknownMode}) {
        QString problem;
        // problem receives the reason if decoding fails, and is printed by the assertion.
        const auto read = OffloadRecord::fromJson(record.toJson().value(), &problem);
        ASSERT_TRUE(read) << problem.toStdString();
        EXPECT_EQ(*read, record) << record.folderName.toStdString();
    }
    EXPECT_EQ(unknownMode.effectiveVerifyMode(), VerifyMode::size);
}

TEST(OffloadRecord, DateIsStoredToWholeSeconds)
{
    OffloadRecord record = cardRecord();
    // The added 999 ms must be dropped rather than rounded up to the next second.
    record.date = record.date.addMSecs(999);
    const auto read = OffloadRecord::fromJson(record.toJson().value());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->date, record.date.addMSecs(-999));
}

// NaN and infinite durations, an invalid date and year 10000 have no JSON form here, so toJson
// must return nullopt.
TEST(OffloadRecord, ValuesWithoutAJsonFormAreNotEncoded)
{
    for (const double duration : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        OffloadRecord record = cardRecord();
        record.duration = duration;
        EXPECT_FALSE(record.toJson());
    }
    OffloadRecord undated = cardRecord();
    undated.date = QDateTime();
    EXPECT_FALSE(undated.toJson());
    OffloadRecord farFuture = cardRecord();
    farFuture.date = utc(10000, 1, 1);
    EXPECT_FALSE(farFuture.toJson());
}

TEST(OffloadRecord, ReadRules)
{
    using Edit = std::function<void(QJsonObject &)>;
    // set returns an edit that inserts or overwrites one key with the given value.
    const auto set = [](const char *key, QJsonValue value) -> Edit {
        return [=](QJsonObject &o) { o.insert(QLatin1String(key), value); };
    };
    // drop returns an edit that removes one key.
    const auto drop = [](const char *key) -> Edit {
        return [=](QJsonObject &o) { o.remove(QLatin1String(key)); };
    };
    struct Case {
        const char *what;
        Edit edit;
        bool loads;
    };
    // Counts accept a whole-number double but not 1.5. Dates need seconds with no fraction and an
    // explicit zone. Any type mismatch in a required or optional key refuses the record.
    const Case cases[] = {
        {"as written", [](QJsonObject &) {}, true},
        {"unknown key", set("camera", "R5"), true},
        {"optional keys null",
         [](QJsonObject &o) {
             for (const char *key : {"kind", "cloudNames", "cloudWarnings", "failedFiles",
                                     "failureText", "skippedReasons"})
                 o.insert(QLatin1String(key), QJsonValue::Null);
         },
         true},
        // A newer version's record: keys of its own, of any JSON type.
        {"keys added later",
         [](QJsonObject &o) {
             o.insert("lens", QJsonObject{{"model", "RF 24-70"}, {"focal", 50}});
             o.insert("tags", QJsonArray{"client", 3, QJsonValue::Null});
             o.insert("rating", 4.5);
         },
         true},
        {"optional keys present, lists empty",
         [](QJsonObject &o) {
             o.insert("kind", "backup");
             o.insert("cloudNames", QJsonArray{});
             o.insert("cloudWarnings", QJsonArray{"B2: quota nearly used"});
             o.insert("failedFiles", QJsonArray{});
             o.insert("skippedReasons",
                      QJsonArray{"x.jpg: left in place — the copy there is newer"});
         },
         true},
        {"date with an offset", set("date", "2026-03-04T12:30:15+02:00"), true},
        {"whole-number double count", set("fileCount", 3.0), true},
        {"verifyMode missing", drop("verifyMode"), false},
        {"required key null", set("sourceName", QJsonValue::Null), false},
        {"date with fractional seconds", set("date", "2026-03-04T10:30:15.250Z"), false},
        {"date without a zone", set("date", "2026-03-04T10:30:15"), false},
        {"date not a date", set("date", "yesterday"), false},
        {"id not a UUID", set("id", "42"), false},
        {"fileCount a fraction", set("fileCount", 1.5), false},
        {"bytes a string", set("bytes", "1234"), false},
        {"success a string", set("success", "true"), false},
        {"duration a string", set("duration", "12"), false},
        {"mirrorPaths of numbers", set("mirrorPaths", QJsonArray{1, 2}), false},
        {"kind a number", set("kind", 5), false},
        {"cloudNames a string", set("cloudNames", "S3"), false},
        {"skippedReasons a string", set("skippedReasons", "x.jpg"), false},
    };
    for (const Case &c : cases) {
        // Each case edits its own fresh copy, so the edits never accumulate.
        QJsonObject object = validObject();
        c.edit(object);
        QString problem;
        const auto record = OffloadRecord::fromJson(jsonOf(object), &problem);
        EXPECT_EQ(record.has_value(), c.loads) << c.what << ": " << problem.toStdString();
        if (!c.loads) {
            // Every refusal must leave a non-empty explanation in problem.
            EXPECT_FALSE(problem.isEmpty()) << c.what;
        } else if (record) {
            // Written again, it reads back the same, and an optional key is written exactly
            // when the file held a value for it: absent stays absent, an empty list stays.
            const QByteArray rewritten = record->toJson().value();
            EXPECT_EQ(OffloadRecord::fromJson(rewritten), record) << c.what;
            const QJsonObject again = QJsonDocument::fromJson(rewritten).object();
            for (const char *key : {"kind", "cloudNames", "cloudWarnings", "failedFiles",
                                    "failureText", "skippedReasons"}) {
                // The key as it stood in the edited input. It is undefined when absent and null
                // when explicitly cleared.
                const QJsonValue value = object.value(QLatin1String(key));
                EXPECT_EQ(again.contains(QLatin1String(key)),
                          !value.isUndefined() && !value.isNull())
                    << c.what << " " << key;
                // Arrays must be written back verbatim, so an empty list read from the file is
                // written as an empty list.
                if (value.isArray()) {
                    EXPECT_EQ(again.value(QLatin1String(key)), value) << c.what << " " << key;
                }
            }
        }

        // 12:30:15 at +02:00 must read as 10:30:15 UTC.
        const auto offset = OffloadRecord::fromJson(jsonOf([&] {
            QJsonObject o = validObject();
            o.insert("date", "2026-03-04T12:30:15+02:00");
            return o;
        }()));
        ASSERT_TRUE(offset);
        EXPECT_EQ(offset->date, utc(2026, 3, 4, 10, 30, 15));
        const auto plain = OffloadRecord::fromJson(jsonOf(validObject()));
        ASSERT_TRUE(plain);
        // Optional keys missing from the file read back as nullopt, not as empty values.
        EXPECT_FALSE(plain->kind);
        EXPECT_FALSE(plain->cloudNames);
        EXPECT_EQ(plain->mirrorPaths, QStringList{QStringLiteral("/media/backup/Wedding")});
    }
}

TEST(OffloadRecord, TextsThatAreNoRecordAreRefused)
{
    // UTF-16LE with a byte-order mark, a text the decoder must refuse rather than try to read.
    QStringEncoder toUtf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray utf16 = toUtf16.encode(QString::fromUtf8(jsonOf(validObject())));
    QByteArray badUtf8 = jsonOf(validObject());
    // The bytes 0xFF and 0xFE are never valid in UTF-8, which makes the record's text invalid.
    badUtf8.replace("EOS_DIGITAL", "EOS\xff\xfe");
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not json"), QByteArray("[1, 2]"),
                                    QByteArray("{\"id\": "), utf16, badUtf8}) {
        QString problem;
        // Only the first 20 bytes are printed to keep failure messages short.
        EXPECT_FALSE(OffloadRecord::fromJson(bytes, &problem)) << bytes.left(20).toStdString();
        EXPECT_FALSE(problem.isEmpty());
    }
}
