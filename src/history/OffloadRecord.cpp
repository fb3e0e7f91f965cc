/*
 * Converts a finished transfer's record between its in-memory form and the JSON text of a record
 * file, and builds the size phrase the history shows. toJson writes every field with a fixed UTC
 * date form and escaped slashes. fromJson parses the text, then walks each key through an
 * anonymous reader that records only the first problem, and checks the id and date last. The hash
 * folds in a subset of the fields the defaulted equality compares.
 */
#include "history/OffloadRecord.h"

#include "model/ByteCountFormatter.h"
#include "platform/Text.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

// Internet date-time to whole seconds, with a zone: what every record file carries.
const QRegularExpression &internetDateTime()
{
    // Anchored at both ends, so a fraction such as "…:05.5Z" or a missing zone fails the match
    // before any parse is tried; one compiled pattern serves every call.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(Z|[+-]\d{2}:\d{2})$)"));
    return pattern;
}

QJsonArray jsonArray(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Reads one record object, remembering the first thing that was wrong with it.
class RecordReader {
public:
    // Holds a reference, not a copy: the object must outlive the reader, as the local in fromJson
    // does. Each accessor returns a usable default on failure, so the caller can keep reading and
    // report only the first fault.
    explicit RecordReader(const QJsonObject &object) : m_object(object) {}

    const QString &problem() const { return m_problem; }

    QString string(const char *key) { return stringValue(key, required(key)); }

    double number(const char *key)
    {
        const QJsonValue value = required(key);
        if (!value.isDouble()) {
            wrongType(key);
            return 0;
        }
        return value.toDouble();
    }

    qint64 integer(const char *key)
    {
        const QJsonValue value = required(key);
        // toInteger gives its default for fractions and out-of-range numbers: two defaults
        // that disagree tell those apart from a real value.
        const qint64 first = value.toInteger(0);
        // A real 3.5 gives 0 and 1 and is rejected; a real 0 gives 0 both times and passes; a
        // string such as "5" fails the isDouble test.
        if (!value.isDouble() || first != value.toInteger(1)) {
            wrongType(key);
            return 0;
        }
        return first;
    }

    bool boolean(const char *key)
    {
        const QJsonValue value = required(key);
        if (!value.isBool()) {
            wrongType(key);
            return false;
        }
        return value.toBool();
    }

    QStringList strings(const char *key) { return stringList(key, required(key)); }

    // Absent and null both give none; any other non-string is reported as the wrong type and
    // returns an empty string.
    std::optional<QString> optionalString(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return stringValue(key, value);
    }

    std::optional<QStringList> optionalStrings(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return stringList(key, value);
    }

    // Keeps the first message only, so a key that is missing and then fails its type test still
    // reads as missing.
    void fail(const QString &problem)
    {
        if (m_problem.isEmpty())
            m_problem = problem;
    }

private:
    QJsonValue required(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            fail(QStringLiteral("“%1” is missing").arg(QLatin1String(key)));
        return value;
    }

    void wrongType(const char *key)
    {
        fail(QStringLiteral("“%1” has the wrong type").arg(QLatin1String(key)));
    }

    // Skips the type complaint for absent or null values, because required has already reported
    // them as missing.
    QString stringValue(const char *key, const QJsonValue &value)
    {
        if (!value.isString() && !value.isUndefined() && !value.isNull())
            wrongType(key);
        return value.toString();
    }

    // A non-array yields an empty list; a non-string element is reported but still appended as an
    // empty string, and the recorded problem makes fromJson reject the whole record.
    QStringList stringList(const char *key, const QJsonValue &value)
    {
        QStringList list;
        const QJsonArray array = value.toArray();
        if (!value.isArray() && !value.isUndefined() && !value.isNull())
            wrongType(key);
        for (const QJsonValue &element : array) {
            if (!element.isString())
                wrongType(key);
            list.append(element.toString());
        }
        return list;
    }

    const QJsonObject &m_object;
    QString m_problem;
};

// Two checks: the pattern fixes the exact shape, then the ISO parse rejects values the pattern
// lets through, such as month 13. The result is moved to UTC, so "…T10:00:00+02:00" becomes 08:00
// UTC.
std::optional<QDateTime> parseDate(const QString &text)
{
    if (!internetDateTime().match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace

// Worked cases: 10 files with 10 skipped give "nothing written"; 10 files with 3 skipped and one
// mirror give the size plus " on 2 destinations", the count adding the primary destination to the
// mirrors; no mirrors give the bare size. A run with no files and no skips falls through to the
// size.
QString OffloadRecord::bytesWrittenText() const
{
    // A file already at a destination counts in `bytes` as one written there: "written" is said
    // only of a run that found none, and a run that found them all wrote nothing.
    if (skippedCount > 0 && skippedCount >= fileCount)
        return QStringLiteral("nothing written");
    const QString size = ByteCountFormatter::format(bytes);
    if (mirrorPaths.isEmpty())
        return size;
    return size + (skippedCount > 0 ? QStringLiteral(" on %1 destinations")
                                    : QStringLiteral(" written to %1 destinations"))
                      .arg(mirrorPaths.size() + 1);
}

VerifyMode OffloadRecord::effectiveVerifyMode() const
{
    return verifyModeFromRawValue(verifyMode).value_or(VerifyMode::size);
}

std::optional<QByteArray> OffloadRecord::toJson() const
{
    const QDateTime utc = date.toUTC();
    // The output pattern writes four-digit years, so dates outside 0001 to 9999 are refused, as
    // are an invalid date and a non-finite duration, which has no JSON number form.
    if (!date.isValid() || utc.date().year() < 1 || utc.date().year() > 9999 ||
        !std::isfinite(duration))
        return std::nullopt;

    QJsonObject object{
        {QStringLiteral("id"), text::uuidText(id)},
        {QStringLiteral("date"), utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
        {QStringLiteral("duration"), duration},
        {QStringLiteral("sourceName"), sourceName},
        {QStringLiteral("folderName"), folderName},
        {QStringLiteral("destinationPath"), destinationPath},
        {QStringLiteral("mirrorPaths"), jsonArray(mirrorPaths)},
        {QStringLiteral("fileCount"), fileCount},
        {QStringLiteral("skippedCount"), skippedCount},
        {QStringLiteral("failedCount"), failedCount},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("verifyMode"), verifyMode},
        {QStringLiteral("success"), success},
    };
    // Optional fields are written only when set, so an absent value stays absent when fromJson
    // reads the file back rather than turning into an empty list or string.
    if (kind)
        object.insert(QStringLiteral("kind"), *kind);
    if (cloudNames)
        object.insert(QStringLiteral("cloudNames"), jsonArray(*cloudNames));
    if (cloudWarnings)
        object.insert(QStringLiteral("cloudWarnings"), jsonArray(*cloudWarnings));
    if (failedFiles)
        object.insert(QStringLiteral("failedFiles"), jsonArray(*failedFiles));
    if (failureText)
        object.insert(QStringLiteral("failureText"), *failureText);
    if (skippedReasons)
        object.insert(QStringLiteral("skippedReasons"), jsonArray(*skippedReasons));

    // QJsonObject keeps its keys sorted. A "/" can only stand inside a string in JSON text, so
    // escaping every one of them keeps the document valid and gives the record files' form.
    QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // For example "/a/b" is written as "\/a\/b", which a JSON reader decodes back to the same
    // text.
    json.replace('/', "\\/");
    return json;
}

std::optional<OffloadRecord> OffloadRecord::fromJson(const QByteArray &json, QString *problem)
{
    const auto fail = [problem](const QString &why) -> std::optional<OffloadRecord> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON (%1)").arg(parseError.errorString()));
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));

    const QJsonObject object = document.object();
    RecordReader reader(object);
    OffloadRecord record;
    // Every key is read even after a fault, so the reported problem is the first failing key in
    // this order.
    const QString idText = reader.string("id");
    const QString dateText = reader.string("date");
    record.duration = reader.number("duration");
    record.sourceName = reader.string("sourceName");
    record.folderName = reader.string("folderName");
    record.destinationPath = reader.string("destinationPath");
    record.mirrorPaths = reader.strings("mirrorPaths");
    record.fileCount = reader.integer("fileCount");
    record.skippedCount = reader.integer("skippedCount");
    record.failedCount = reader.integer("failedCount");
    record.bytes = reader.integer("bytes");
    record.verifyMode = reader.string("verifyMode");
    record.success = reader.boolean("success");
    record.kind = reader.optionalString("kind");
    record.cloudNames = reader.optionalStrings("cloudNames");
    record.cloudWarnings = reader.optionalStrings("cloudWarnings");
    record.failedFiles = reader.optionalStrings("failedFiles");
    record.failureText = reader.optionalString("failureText");
    record.skippedReasons = reader.optionalStrings("skippedReasons");

    // The id and date are parsed only when every key was present and correctly typed, so a missing
    // key is reported ahead of a malformed id or date.
    if (reader.problem().isEmpty()) {
        if (const auto id = text::parseUuid(idText))
            record.id = *id;
        else
            reader.fail(QStringLiteral("“id” is not a UUID"));
        if (const auto date = parseDate(dateText))
            record.date = *date;
        else
            reader.fail(QStringLiteral("“date” is not an internet date-time in whole seconds"));
    }
    if (!reader.problem().isEmpty())
        return fail(reader.problem());
    return record;
}

// Every field hashed here is also compared by the defaulted equality, so equal records produce the
// same hash.
size_t qHash(const OffloadRecord &record, size_t seed)
{
    // Equal records agree on these; the lists and optionals add little to the spread.
    return qHashMulti(seed, record.id, record.date, record.folderName, record.destinationPath,
                      record.bytes, record.fileCount, record.verifyMode, record.success);
}
