/*
 * Converts the settings records (calendar feeds, presets, backup jobs, cloud destinations, naming
 * fields and naming examples) to and from JSON objects, and converts lists of them and string maps
 * to and from compact JSON bytes. Each record type has one codeFields list of keys: a Writer walks
 * it to build an object, and a Reader walks the same list to fill a default-built record, stopping
 * at the first missing or mistyped field. Codec specialisations decide how each value type is
 * written and which JSON values read back, recursing for lists, maps and nested feeds. Dates
 * travel as seconds since 1 January 2001 UTC, and hashes are taken over the compact encoding.
 */
#include "model/SettingsRecords.h"

#include "platform/Text.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <cmath>

namespace {

// 1 January 2001 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMsecs = 978307200000;

// One JSON value form per field type: `read` gives nothing for a value of the wrong type.
template <typename T> struct Codec;

// Reads only a JSON string; a number or a Boolean is refused rather than turned into text.
template <> struct Codec<QString> {
    static std::optional<QString> read(const QJsonValue &v)
    {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }
    static QJsonValue write(const QString &s) { return s; }
};

// Reads only JSON true or false, so 0 and 1 are refused.
template <> struct Codec<bool> {
    static std::optional<bool> read(const QJsonValue &v)
    {
        if (!v.isBool())
            return std::nullopt;
        return v.toBool();
    }
    static QJsonValue write(bool b) { return b; }
};

// Reads a JSON number into a 64-bit integer, taking an integer-held value directly and otherwise
// checking the double.
template <> struct Codec<qint64> {
    static std::optional<qint64> read(const QJsonValue &v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const QVariant number = v.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        // A number written with a fraction part still reads when it is a whole number.
        const double d = v.toDouble();
        // The bounds are -2^63 and 2^63, so the accepted range is exactly the qint64 range. For
        // example, 3.0 reads as 3, while 3.5, infinity and 1e19 read as nothing.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2233720368547758e18 ||
            d >= 9.2233720368547758e18)
            return std::nullopt;
        // The value is whole and within range here, so the cast loses nothing.
        return static_cast<qint64>(d);
    }
    static QJsonValue write(qint64 n) { return n; }
};

// A non-string is refused before parsing; the parsed text's result decides whether the id reads.
template <> struct Codec<QUuid> {
    static std::optional<QUuid> read(const QJsonValue &v)
    {
        if (!v.isString())
            return std::nullopt;
        return text::parseUuid(v.toString());
    }
    static QJsonValue write(const QUuid &id) { return text::uuidText(id); }
};

// Reads a number of seconds since 1 January 2001 UTC; NaN or infinity, and any value giving an
// invalid date, read as nothing.
template <> struct Codec<QDateTime> {
    static std::optional<QDateTime> read(const QJsonValue &v)
    {
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            return std::nullopt;
        const QDateTime date = records::dateFromReferenceSeconds(v.toDouble());
        if (!date.isValid())
            return std::nullopt;
        return date;
    }
    static QJsonValue write(const QDateTime &date) { return records::referenceSeconds(date); }
};

// One bad element refuses the whole list instead of skipping it; an empty array gives an empty
// list.
template <typename Element> struct Codec<QList<Element>> {
    static std::optional<QList<Element>> read(const QJsonValue &v)
    {
        if (!v.isArray())
            return std::nullopt;
        const QJsonArray array = v.toArray();
        QList<Element> list;
        list.reserve(array.size());
        for (const QJsonValue &item : array) {
            std::optional<Element> element = Codec<Element>::read(item);
            if (!element)
                return std::nullopt;
            list.append(std::move(*element));
        }
        return list;
    }
    static QJsonValue write(const QList<Element> &list)
    {
        QJsonArray array;
        for (const Element &element : list)
            array.append(Codec<Element>::write(element));
        return array;
    }
};

// Object keys become map keys; one value of the wrong type refuses the whole map. QMap keeps its
// keys sorted, so the original key order is not kept.
template <typename Value> struct Codec<QMap<QString, Value>> {
    static std::optional<QMap<QString, Value>> read(const QJsonValue &v)
    {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject object = v.toObject();
        QMap<QString, Value> map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::optional<Value> value = Codec<Value>::read(it.value());
            if (!value)
                return std::nullopt;
            map.insert(it.key(), std::move(*value));
        }
        return map;
    }
    static QJsonValue write(const QMap<QString, Value> &map)
    {
        QJsonObject object;
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), Codec<Value>::write(it.value()));
        return object;
    }
};

// Nested records (a preset's feeds) go through the record's own coding.
template <> struct Codec<ICSFeed> {
    static std::optional<ICSFeed> read(const QJsonValue &v)
    {
        if (!v.isObject())
            return std::nullopt;
        // The feed's own error message is dropped here, so the enclosing Reader reports only the
        // outer key, such as "icsFeeds: wrong type".
        DecodeResult<ICSFeed> feed = ICSFeed::fromJson(v.toObject());
        if (!feed)
            return std::nullopt;
        return feed.value();
    }
    static QJsonValue write(const ICSFeed &feed) { return feed.toJson(); }
};

// Reads fields off one object and keeps the first error; later reads then do nothing.
class Reader {
public:
    // Keeps a reference to the object, so the object must outlive the Reader; decodeRecord holds
    // both in one scope.
    explicit Reader(const QJsonObject &object) : m_object(object) {}

    // A JSON null counts as missing, the same as an absent key. On failure the field keeps
    // whatever value it had.
    template <typename T> void required(const char *key, T &field)
    {
        if (m_error)
            return;
        const QJsonValue value = m_object.value(QLatin1String(key));
        // For example, a preset object without "name" yields the error "name: missing".
        if (value.isUndefined() || value.isNull()) {
            fail(key, "missing");
            return;
        }
        std::optional<T> read = Codec<T>::read(value);
        if (!read) {
            fail(key, "wrong type");
            return;
        }
        field = std::move(*read);
    }

    // An absent or null key resets the field to none, overwriting any value the record was built
    // with; a present value of the wrong type still fails the whole record.
    template <typename T> void optional(const char *key, std::optional<T> &field)
    {
        if (m_error)
            return;
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull()) {
            field.reset();
            return;
        }
        std::optional<T> read = Codec<T>::read(value);
        if (!read) {
            fail(key, "wrong type");
            return;
        }
        field = std::move(read);
    }

    // Returns the first error if there was one, otherwise the filled record.
    template <typename Record> DecodeResult<Record> result(Record record) const
    {
        if (m_error)
            return *m_error;
        return record;
    }

private:
    // Each read checks m_error before it gets here, so only the first failure is ever recorded.
    void fail(const char *key, const char *what)
    {
        m_error =
            DecodeError{QStringLiteral("%1: %2").arg(QLatin1String(key), QLatin1String(what))};
    }

    const QJsonObject &m_object;
    std::optional<DecodeError> m_error;
};

// Writes required fields always and optional fields only when they hold a value.
class Writer {
public:
    // Always inserts the key, so decoding what this writes never fails with "missing".
    template <typename T> void required(const char *key, const T &field)
    {
        m_object.insert(QLatin1String(key), Codec<T>::write(field));
    }

    // Omits a none value instead of writing null, and Reader reads an absent key back as none, so
    // none survives a round trip.
    template <typename T> void optional(const char *key, const std::optional<T> &field)
    {
        if (field)
            m_object.insert(QLatin1String(key), Codec<T>::write(*field));
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

// One field list per record serves both directions, so the keys cannot drift apart.
template <typename Coder> void codeFields(Coder &c, auto &r, const ICSFeed *)
{
    // The unused pointer argument only selects the overload. The Writer gets a const record and
    // the Reader a mutable one through the same auto parameter, so one key list serves both
    // directions.
    c.required("id", r.id);
    c.required("name", r.name);
    c.required("urlString", r.urlString);
}

// Twenty required keys come first and thirteen optional keys follow; a decode error names the
// first bad key in this order.
template <typename Coder> void codeFields(Coder &c, auto &r, const SettingsPreset *)
{
    c.required("id", r.id);
    c.required("name", r.name);
    c.required("destinationPath", r.destinationPath);
    c.required("concurrentFiles", r.concurrentFiles);
    c.required("preserveFolderStructure", r.preserveFolderStructure);
    c.required("verifyMode", r.verifyMode);
    c.required("allowedExtensions", r.allowedExtensions);
    c.required("afterCopyOpenFinder", r.afterCopyOpenFinder);
    c.required("afterCopyDeleteOriginals", r.afterCopyDeleteOriginals);
    c.required("afterCopyEject", r.afterCopyEject);
    c.required("afterCopyNotify", r.afterCopyNotify);
    c.required("extraDestinations", r.extraDestinations);
    c.required("namingEngine", r.namingEngine);
    c.required("folderNameTemplate", r.folderNameTemplate);
    c.required("renameEnabled", r.renameEnabled);
    c.required("renamePattern", r.renamePattern);
    c.required("timeShiftDays", r.timeShiftDays);
    c.required("timeShiftHours", r.timeShiftHours);
    c.required("autoCreateTaskOnInsert", r.autoCreateTaskOnInsert);
    c.required("autoStartCopy", r.autoStartCopy);
    c.optional("typeSubfoldersEnabled", r.typeSubfoldersEnabled);
    c.optional("jpegSubfolderName", r.jpegSubfolderName);
    c.optional("rawSubfolderName", r.rawSubfolderName);
    c.optional("videoSubfolderName", r.videoSubfolderName);
    c.optional("timeShiftMinutes", r.timeShiftMinutes);
    c.optional("primaryKinds", r.primaryKinds);
    c.optional("mirrorKinds", r.mirrorKinds);
    c.optional("copyOneCardAtATime", r.copyOneCardAtATime);
    c.optional("concurrentFilesAutomatic", r.concurrentFilesAutomatic);
    c.optional("useEventKit", r.useEventKit);
    c.optional("icsFeeds", r.icsFeeds);
    c.optional("excludedNameCharacters", r.excludedNameCharacters);
    c.optional("excludedNameWords", r.excludedNameWords);
}

// The optional fields are those a stored job may lack; a job missing any of them still decodes.
template <typename Coder> void codeFields(Coder &c, auto &r, const BackupJob *)
{
    c.required("id", r.id);
    c.required("name", r.name);
    c.required("sourcePath", r.sourcePath);
    c.required("destinationPaths", r.destinationPaths);
    c.required("cloudDestinationIDs", r.cloudDestinationIDs);
    c.required("startHour", r.startHour);
    c.required("startMinute", r.startMinute);
    c.required("endHour", r.endHour);
    c.required("endMinute", r.endMinute);
    c.required("enabled", r.enabled);
    c.optional("lastCompleted", r.lastCompleted);
    c.optional("mode", r.mode);
    c.optional("fileExtensions", r.fileExtensions);
    c.optional("manualOnly", r.manualOnly);
    c.optional("runOnMount", r.runOnMount);
    c.optional("verifyMode", r.verifyMode);
    c.optional("concurrentFiles", r.concurrentFiles);
}

// Every key is required, so a destination lacking any of these keys is refused as a whole.
template <typename Coder> void codeFields(Coder &c, auto &r, const CloudDestination *)
{
    c.required("id", r.id);
    c.required("name", r.name);
    c.required("endpoint", r.endpoint);
    c.required("region", r.region);
    c.required("bucket", r.bucket);
    c.required("prefix", r.prefix);
    c.required("accessKeyID", r.accessKeyID);
    c.required("kinds", r.kinds);
}

template <typename Coder> void codeFields(Coder &c, auto &r, const NamingField *)
{
    c.required("id", r.id);
    c.required("label", r.label);
    c.required("example", r.example);
    c.optional("source", r.source);
    c.optional("segmentIndex", r.segmentIndex);
}

template <typename Coder> void codeFields(Coder &c, auto &r, const NamingExample *)
{
    c.required("id", r.id);
    c.required("eventTitle", r.eventTitle);
    c.required("name", r.name);
}

template <typename Record> QJsonObject encodeRecord(const Record &record)
{
    Writer writer;
    // A null pointer of the record's type picks the matching codeFields overload.
    codeFields(writer, record, static_cast<const Record *>(nullptr));
    return writer.object();
}

template <typename Record> DecodeResult<Record> decodeRecord(const QJsonObject &object)
{
    // The record is default-built first; on error it is discarded however far the reads got.
    Record record;
    Reader reader(object);
    codeFields(reader, record, static_cast<const Record *>(nullptr));
    return reader.result(std::move(record));
}

// Each hash encodes the whole record to bytes, so hashing costs as much as a compact write.
template <typename Record> size_t hashRecord(const Record &record, size_t seed)
{
    // Equal records encode to the same compact JSON (object keys are sorted), so this agrees with
    // ==.
    return qHash(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact), seed);
}

} // namespace

// Each record's to and from JSON methods are thin wrappers over the shared encodeRecord and
// decodeRecord templates.
QJsonObject ICSFeed::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<ICSFeed> ICSFeed::fromJson(const QJsonObject &o)
{
    return decodeRecord<ICSFeed>(o);
}

QJsonObject SettingsPreset::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<SettingsPreset> SettingsPreset::fromJson(const QJsonObject &o)
{
    return decodeRecord<SettingsPreset>(o);
}

QJsonObject BackupJob::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<BackupJob> BackupJob::fromJson(const QJsonObject &o)
{
    return decodeRecord<BackupJob>(o);
}

QJsonObject CloudDestination::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<CloudDestination> CloudDestination::fromJson(const QJsonObject &o)
{
    return decodeRecord<CloudDestination>(o);
}

QJsonObject NamingField::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<NamingField> NamingField::fromJson(const QJsonObject &o)
{
    return decodeRecord<NamingField>(o);
}

QJsonObject NamingExample::toJson() const
{
    return encodeRecord(*this);
}
DecodeResult<NamingExample> NamingExample::fromJson(const QJsonObject &o)
{
    return decodeRecord<NamingExample>(o);
}

// These overloads let the records serve as QHash and QSet keys, with each one hashing the record's
// compact JSON.
size_t qHash(const ICSFeed &r, size_t seed)
{
    return hashRecord(r, seed);
}
size_t qHash(const SettingsPreset &r, size_t seed)
{
    return hashRecord(r, seed);
}
size_t qHash(const BackupJob &r, size_t seed)
{
    return hashRecord(r, seed);
}
size_t qHash(const CloudDestination &r, size_t seed)
{
    return hashRecord(r, seed);
}
size_t qHash(const NamingField &r, size_t seed)
{
    return hashRecord(r, seed);
}
size_t qHash(const NamingExample &r, size_t seed)
{
    return hashRecord(r, seed);
}

namespace records {

namespace {

// A parse failure carries Qt's own error text after "not JSON: ". Any document that is not an
// array is returned as its object.
DecodeResult<QJsonValue> parseJson(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return DecodeError{QStringLiteral("not JSON: %1").arg(parseError.errorString())};
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

// Used only for string-keyed maps. A bad value gives one generic message that does not name the
// offending key.
template <typename Map> DecodeResult<Map> decodeMap(const QByteArray &json)
{
    const DecodeResult<QJsonValue> value = parseJson(json);
    if (!value)
        return value.error();
    if (!value->isObject())
        return DecodeError{QStringLiteral("not a JSON object")};
    std::optional<Map> map = Codec<Map>::read(*value);
    if (!map)
        return DecodeError{QStringLiteral("a value of the wrong type")};
    return *map;
}

// The map codec always writes an object, so toObject gives the map's full content.
template <typename Map> QByteArray encodeMap(const Map &map)
{
    return QJsonDocument(Codec<Map>::write(map).toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

// Defined outside the anonymous namespace, because the explicit instantiations below make it
// callable from other files.
template <typename Record> QByteArray encodeList(const QList<Record> &list)
{
    QJsonArray array;
    for (const Record &record : list)
        array.append(record.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Element errors are prefixed with their position, so a missing name in the third element reads
// "[2].name: missing".
template <typename Record> DecodeResult<QList<Record>> decodeList(const QByteArray &json)
{
    const DecodeResult<QJsonValue> value = parseJson(json);
    if (!value)
        return value.error();
    if (!value->isArray())
        return DecodeError{QStringLiteral("not a JSON array")};
    const QJsonArray array = value->toArray();
    QList<Record> list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return DecodeError{QStringLiteral("[%1]: not an object").arg(i)};
        DecodeResult<Record> record = Record::fromJson(array.at(i).toObject());
        if (!record)
            return DecodeError{QStringLiteral("[%1].%2").arg(i).arg(record.error().message)};
        list.append(std::move(record.value()));
    }
    return list;
}

// Instantiates the two list templates once for each record type, so other files can call them
// without seeing the template bodies; a new record type needs a line here.
#define TARNWICK_RECORD_LIST(Record)                                                               \
    template QByteArray encodeList<Record>(const QList<Record> &);                                 \
    template DecodeResult<QList<Record>> decodeList<Record>(const QByteArray &);
TARNWICK_RECORD_LIST(ICSFeed)
TARNWICK_RECORD_LIST(SettingsPreset)
TARNWICK_RECORD_LIST(BackupJob)
TARNWICK_RECORD_LIST(CloudDestination)
TARNWICK_RECORD_LIST(NamingField)
TARNWICK_RECORD_LIST(NamingExample)
#undef TARNWICK_RECORD_LIST

QByteArray encodeStringListMap(const QMap<QString, QStringList> &map)
{
    return encodeMap(map);
}
DecodeResult<QMap<QString, QStringList>> decodeStringListMap(const QByteArray &json)
{
    return decodeMap<QMap<QString, QStringList>>(json);
}

QByteArray encodeStringMap(const QMap<QString, QString> &map)
{
    return encodeMap(map);
}
DecodeResult<QMap<QString, QString>> decodeStringMap(const QByteArray &json)
{
    return decodeMap<QMap<QString, QString>>(json);
}

// Keeps millisecond precision: 2001-01-01 00:00:01.500 UTC gives 1.5, and any earlier date gives a
// negative number.
double referenceSeconds(const QDateTime &date)
{
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMsecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounds to the nearest millisecond, so 0.0015 seconds becomes 2 ms; the result is always in
    // UTC, whatever zone the encoded date had.
    const double msecs = std::round(seconds * 1000.0) + static_cast<double>(referenceEpochMsecs);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs), QTimeZone::utc());
}

} // namespace records
