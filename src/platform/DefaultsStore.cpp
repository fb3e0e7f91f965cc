/*
 * Converts typed default values to and from a versioned JSON document and implements the in-memory
 * store and the file-backed store. Every value passes through normalized() before it is held.
 * encodeValue writes it as a type/value object, and decodePayload reads it back strictly, so any
 * mismatch makes that entry unreadable. The JSON store keeps m_values as its view of the file,
 * m_pending as the keys changed since the last good write, and m_stamp to notice when another
 * process has replaced the file. Reads call refresh() under m_lock; writes go through
 * writeDocument(), which locks a file beside the document, merges the pending changes over the
 * document on disk and replaces it atomically.
 */
#include "platform/DefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written into every document; decodeDocument rejects a document with any other version, so all
// its values fall back to defaults and load() moves the file aside.
constexpr int documentVersion = 1;

struct TypeName {
    DefaultsType type;
    QLatin1StringView name;
};

// Both directions use this one table, so a name written by nameOfType always reads back through
// typeNamed; an unlisted name makes the entry unreadable.
constexpr TypeName typeNames[] = {
    {DefaultsType::Bool, QLatin1StringView("bool")},
    {DefaultsType::Integer, QLatin1StringView("integer")},
    {DefaultsType::Double, QLatin1StringView("double")},
    {DefaultsType::String, QLatin1StringView("string")},
    {DefaultsType::StringList, QLatin1StringView("stringList")},
    {DefaultsType::Data, QLatin1StringView("data")},
    {DefaultsType::Date, QLatin1StringView("date")},
    {DefaultsType::Dictionary, QLatin1StringView("dictionary")},
};

QString nameOfType(DefaultsType type)
{
    for (const auto &entry : typeNames) {
        if (entry.type == type)
            return entry.name;
    }
    return {};
}

// The match is exact and case-sensitive, so "Bool" does not match "bool".
std::optional<DefaultsType> typeNamed(const QString &name)
{
    for (const auto &entry : typeNames) {
        if (entry.name == name)
            return entry.type;
    }
    return std::nullopt;
}

// Declared ahead because encodeEntries and encodeValue call each other for nested dictionaries.
QJsonValue encodeValue(const QVariant &value);

// Keys come out of the QMap in sorted order, and QJsonObject keeps keys sorted too, which makes
// encodeDocument deterministic.
QJsonObject encodeEntries(const QMap<QString, QVariant> &values)
{
    QJsonObject object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), encodeValue(it.value()));
    return object;
}

// A value as {"type": name, "value": payload}. Only normalized values reach here.
QJsonValue encodeValue(const QVariant &value)
{
    // A value the store cannot keep becomes JSON null, which decodeValue later rejects because it
    // is not an object.
    const auto type = DefaultsStore::typeOfValue(value);
    if (!type)
        return QJsonValue();
    QJsonValue payload;
    switch (*type) {
    case DefaultsType::Bool:
        payload = value.toBool();
        break;
    case DefaultsType::Integer:
        payload = value.toLongLong();
        break;
    case DefaultsType::Double:
        payload = value.toDouble();
        break;
    case DefaultsType::String:
        payload = value.toString();
        break;
    case DefaultsType::StringList:
        payload = QJsonArray::fromStringList(value.toStringList());
        break;
    case DefaultsType::Data:
        // Base64 lets arbitrary bytes sit in a JSON string; its output is ASCII, so Latin-1 loses
        // nothing.
        payload = QString::fromLatin1(value.toByteArray().toBase64());
        break;
    case DefaultsType::Date:
        // Always written in UTC with milliseconds, so the same instant always gives the same text.
        payload = value.toDateTime().toUTC().toString(Qt::ISODateWithMs);
        break;
    case DefaultsType::Dictionary: {
        const QVariantMap map = value.toMap();
        payload = encodeEntries(QMap<QString, QVariant>(map));
        break;
    }
    }
    return QJsonObject{{"type", nameOfType(*type)}, {"value", payload}};
}

std::optional<QVariant> decodeValue(const QJsonValue &json);

// Each case checks the JSON kind before converting, so a payload of the wrong kind (for example
// "true" as a string under bool) makes the entry unreadable instead of being coerced.
std::optional<QVariant> decodePayload(DefaultsType type, const QJsonValue &payload)
{
    switch (type) {
    case DefaultsType::Bool:
        if (payload.isBool())
            return QVariant(payload.toBool());
        return std::nullopt;
    case DefaultsType::Integer: {
        // Qt keeps JSON integers exact up to 64 bits; a fraction or an out-of-range number is
        // not an integer.
        constexpr qint64 notAnInteger = std::numeric_limits<qint64>::min();
        if (!payload.isDouble())
            return std::nullopt;
        const qint64 integer = payload.toInteger(notAnInteger);
        if (integer == notAnInteger && payload.toDouble() != static_cast<double>(notAnInteger))
            return std::nullopt;
        return QVariant(integer);
    }
    case DefaultsType::Double:
        // This mirrors typeOfValue, so a stored double is always finite.
        if (payload.isDouble() && std::isfinite(payload.toDouble()))
            return QVariant(payload.toDouble());
        return std::nullopt;
    case DefaultsType::String:
        if (payload.isString())
            return QVariant(payload.toString());
        return std::nullopt;
    case DefaultsType::StringList: {
        if (!payload.isArray())
            return std::nullopt;
        QStringList list;
        // A single non-string element rejects the whole list; no partial list is kept.
        for (const QJsonValue &element : payload.toArray()) {
            if (!element.isString())
                return std::nullopt;
            list.append(element.toString());
        }
        return QVariant(list);
    }
    case DefaultsType::Data: {
        if (!payload.isString())
            return std::nullopt;
        // With AbortOnBase64DecodingErrors, invalid characters fail the decode instead of being
        // skipped.
        const auto decoded = QByteArray::fromBase64Encoding(
            payload.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    case DefaultsType::Date: {
        if (!payload.isString())
            return std::nullopt;
        // The value is parsed in the same format it was written in, then converted to UTC. A
        // hand-edited offset therefore reads as the same instant.
        const QDateTime date = QDateTime::fromString(payload.toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    case DefaultsType::Dictionary: {
        if (!payload.isObject())
            return std::nullopt;
        const QJsonObject object = payload.toObject();
        QVariantMap map;
        // Nested values use the full type/value form, and one bad nested entry fails the whole
        // dictionary.
        for (auto it = object.begin(); it != object.end(); ++it) {
            auto element = decodeValue(it.value());
            if (!element)
                return std::nullopt;
            map.insert(it.key(), *element);
        }
        return QVariant(map);
    }
    }
    return std::nullopt;
}

std::optional<QVariant> decodeValue(const QJsonValue &json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    // A missing "type" reads as an empty string, which typeNamed rejects.
    const auto type = typeNamed(object.value("type").toString());
    if (!type || !object.contains("value"))
        return std::nullopt;
    return decodePayload(*type, object.value("value"));
}

} // namespace

// --- DefaultsStore -----------------------------------------------------------------------------

std::optional<DefaultsType> DefaultsStore::typeOfValue(const QVariant &value)
{
    // Any metatype not listed here, such as a QByteArrayList, reads as none, and the store refuses
    // it.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return DefaultsType::Bool;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return DefaultsType::Integer;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Such values cannot be held as qint64: 2^63 is refused, while 2^63-1 is kept as an
        // Integer.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return DefaultsType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        // NaN and infinity are refused because JSON has no form for them.
        if (!std::isfinite(value.toDouble()))
            return std::nullopt;
        return DefaultsType::Double;
    case QMetaType::QString:
        return DefaultsType::String;
    case QMetaType::QStringList:
        return DefaultsType::StringList;
    case QMetaType::QByteArray:
        return DefaultsType::Data;
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid())
            return std::nullopt;
        return DefaultsType::Date;
    // The check recurses, so one unsupported element anywhere in a nested dictionary refuses the
    // whole dictionary.
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (const QVariant &element : map) {
            if (!typeOfValue(element))
                return std::nullopt;
        }
        return DefaultsType::Dictionary;
    }
    default:
        return std::nullopt;
    }
}

// typeOfValue runs first, so the result is either invalid or of the canonical metatype; bools,
// strings, lists and bytes fall through unchanged.
QVariant DefaultsStore::normalized(const QVariant &value)
{
    const auto type = typeOfValue(value);
    if (!type)
        return {};
    switch (*type) {
    // For example, an int 5 becomes qint64 5, so value<qint64>() in integerValue reads it back.
    case DefaultsType::Integer:
        return QVariant(value.toLongLong());
    case DefaultsType::Double:
        return QVariant(value.toDouble());
    case DefaultsType::Date:
        return QVariant(value.toDateTime().toUTC());
    case DefaultsType::Dictionary: {
        QVariantMap map = value.toMap();
        // typeOfValue has already accepted every element, so none of them becomes invalid here.
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalized(it.value());
        return QVariant(map);
    }
    default:
        return value;
    }
}

std::optional<DefaultsType> DefaultsStore::typeOf(const QString &key) const
{
    // This uses the virtual value(), so the JSON store refreshes from disk first.
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    return typeOfValue(stored);
}

namespace {

// Because of the type check, a string "42" reads as none under integerValue instead of being
// converted.
template <typename T>
std::optional<T> typedValue(const DefaultsStore &store, const QString &key, DefaultsType type)
{
    if (store.typeOf(key) != type)
        return std::nullopt;
    return store.value(key).value<T>();
}

} // namespace

std::optional<bool> DefaultsStore::boolValue(const QString &key) const
{
    return typedValue<bool>(*this, key, DefaultsType::Bool);
}

std::optional<qint64> DefaultsStore::integerValue(const QString &key) const
{
    return typedValue<qint64>(*this, key, DefaultsType::Integer);
}

std::optional<double> DefaultsStore::doubleValue(const QString &key) const
{
    return typedValue<double>(*this, key, DefaultsType::Double);
}

std::optional<QString> DefaultsStore::stringValue(const QString &key) const
{
    return typedValue<QString>(*this, key, DefaultsType::String);
}

std::optional<QStringList> DefaultsStore::stringListValue(const QString &key) const
{
    return typedValue<QStringList>(*this, key, DefaultsType::StringList);
}

std::optional<QByteArray> DefaultsStore::dataValue(const QString &key) const
{
    return typedValue<QByteArray>(*this, key, DefaultsType::Data);
}

std::optional<QDateTime> DefaultsStore::dateValue(const QString &key) const
{
    return typedValue<QDateTime>(*this, key, DefaultsType::Date);
}

std::optional<QVariantMap> DefaultsStore::dictionaryValue(const QString &key) const
{
    return typedValue<QVariantMap>(*this, key, DefaultsType::Dictionary);
}

namespace {

// The value in the store's form, or an invalid QVariant (with a warning) when no store keeps it.
QVariant storable(const QString &key, const QVariant &value)
{
    // The caller returns at once on an invalid result, so a refused value changes nothing and
    // emits no signal.
    const QVariant stored = DefaultsStore::normalized(value);
    if (!stored.isValid())
        qWarning("Defaults: refused a value of type %s for \"%s\"", value.typeName(),
                 qUtf8Printable(key));
    return stored;
}

} // namespace

// --- MemoryDefaultsStore -----------------------------------------------------------------------

QVariant MemoryDefaultsStore::value(const QString &key) const
{
    return m_values.value(key);
}

bool MemoryDefaultsStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList MemoryDefaultsStore::keys() const
{
    return m_values.keys();
}

// Emits changed(key) even when the new value equals the old one.
void MemoryDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    const QVariant stored = storable(key, value);
    if (!stored.isValid())
        return;
    m_values.insert(key, stored);
    Q_EMIT changed(key);
}

void MemoryDefaultsStore::remove(const QString &key)
{
    // QMap::remove returns the number removed; zero means the key was absent, so no signal is
    // sent.
    if (m_values.remove(key) > 0)
        Q_EMIT changed(key);
}

// This is the default for stores with no other writer. An invalid result removes the key, and a
// key that is already absent still emits changed. A refused result (such as a QUrl) leaves the old
// value, which is what gets returned.
QVariant DefaultsStore::update(const QString &key, const Change &change)
{
    // A store of this process alone: nothing can come between the read and the write.
    const QVariant next = change(value(key));
    if (next.isValid())
        setValue(key, next);
    else if (contains(key))
        remove(key);
    else
        Q_EMIT changed(key);
    return value(key);
}

// --- JsonDefaultsStore -------------------------------------------------------------------------

JsonDefaultsStore::JsonDefaultsStore(QObject *parent) : JsonDefaultsStore(defaultFilePath(), parent)
{
}

JsonDefaultsStore::JsonDefaultsStore(const QString &filePath, QObject *parent)
    : DefaultsStore(parent), m_filePath(filePath)
{
    // Loading in the constructor means a damaged file is moved aside before any write can replace
    // it.
    load();
}

QString JsonDefaultsStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/TarnwickCopy/defaults.json";
}

QByteArray JsonDefaultsStore::encodeDocument(const QMap<QString, QVariant> &values)
{
    const QJsonObject document{{"version", documentVersion}, {"values", encodeEntries(values)}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

// complete stays false on every early return. A parse error, a non-object root, a wrong version or
// a missing "values" object gives an empty map. Otherwise entries are decoded one by one. Example:
// three entries with one of unknown type give two values and complete false.
QMap<QString, QVariant> JsonDefaultsStore::decodeDocument(const QByteArray &bytes, bool *complete)
{
    *complete = false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject root = document.object();
    const QJsonValue version = root.value("version");
    // toInteger(-1) accepts 1.0 as the version, while 1.5 or the string "1" fail.
    if (!version.isDouble() || version.toInteger(-1) != documentVersion ||
        !root.value("values").isObject())
        return {};

    const QJsonObject entries = root.value("values").toObject();
    QMap<QString, QVariant> values;
    bool allRead = true;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (auto value = decodeValue(it.value()))
            values.insert(it.key(), *value);
        else
            allRead = false;
    }
    *complete = allRead;
    return values;
}

namespace {

// What the file at `path` holds, as far as it can be read; `complete` is true only when the whole
// file was read and decoded without a fault.
QMap<QString, QVariant> readDocument(const QString &path, bool *complete)
{
    *complete = false;
    QFile file(path);
    // isFile rejects directories; because QFileInfo follows links, a symlink to a regular file
    // passes.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A read error is treated like a damaged document: no values, incomplete.
    if (file.error() != QFileDevice::NoError)
        return {};
    return JsonDefaultsStore::decodeDocument(bytes, complete);
}

} // namespace

void JsonDefaultsStore::load()
{
    const QFileInfo info(m_filePath);
    // A dangling symlink fails exists() but passes isSymLink(). It is then read, found incomplete
    // and moved aside rather than written through.
    if (!info.exists() && !info.isSymLink())
        return;

    bool complete = false;
    m_values = readDocument(m_filePath, &complete);
    // The stamp is recorded only after a full read. After a move aside the file is gone, so
    // refresh() finds no stamp and changes nothing.
    if (complete) {
        m_stamp = stampOf(m_filePath);
        return;
    }

    // Keep the user's file for inspection, and start from what could be read (usually nothing),
    // so the next write does not replace it.
    qWarning("Defaults: \"%s\" could not be read in full; %lld values kept, using defaults for "
             "the rest",
             qUtf8Printable(m_filePath), static_cast<long long>(m_values.size()));
    moveAside();
}

void JsonDefaultsStore::moveAside()
{
    // The suffix is the current UTC time; on a name collision a counter is added, so a second move
    // in the same second gets "-2".
    const QString stem = m_filePath + ".unreadable-" +
                         QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'");
    QString target = stem;
    // Symlinks count as taken, so the rename never replaces a dangling link of that name.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = stem + '-' + QString::number(n);

    if (QDir().rename(m_filePath, target)) {
        m_movedAsidePath = target;
        qWarning("Defaults: moved the unreadable file to \"%s\"", qUtf8Printable(target));
        return;
    }
    m_canSave = false;
    qWarning("Defaults: could not move \"%s\" aside; settings will not be saved this run",
             qUtf8Printable(m_filePath));
}

// m_writeError is overwritten on every save, so a later good write clears it.
void JsonDefaultsStore::save()
{
    m_writeError = writeDocument();
    // A file that could not be moved aside was reported once, when it was loaded.
    if (!m_writeError.isEmpty() && m_canSave)
        qWarning("Defaults: %s", qUtf8Printable(m_writeError));
}

namespace {

// An exclusive lock on a file beside the document, held while a write reads and replaces it, so
// writers in other processes take turns. A lock file that cannot be opened leaves the write
// unguarded rather than lost.
class WriteLock {
public:
    explicit WriteLock(const QString &documentPath)
    {
        const QByteArray path = QFile::encodeName(documentPath + QStringLiteral(".lock"));
        // O_CREAT makes the lock file on first use; it is never removed. O_CLOEXEC keeps child
        // processes from inheriting the descriptor.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            qWarning("Defaults: could not open the lock file \"%s.lock\"",
                     qUtf8Printable(documentPath));
            return;
        }
        // flock is retried only on EINTR; any other failure goes on without the lock.
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // closing releases the lock
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace

// A complete disk document replaces m_values, which may be stale; only m_pending carries this
// store's own edits. Example: disk a=1,b=2 with pending c=3 gives a,b,c.
QMap<QString, QVariant> JsonDefaultsStore::mergedWithDisk()
{
    QMap<QString, QVariant> merged = m_values;
    const QFileInfo info(m_filePath);
    if (info.exists() || info.isSymLink()) {
        bool complete = false;
        const QMap<QString, QVariant> onDisk = readDocument(m_filePath, &complete);
        if (complete) {
            merged = onDisk;
        } else {
            // Damaged since it was loaded: kept for inspection like one found at load, and
            // replaced by what could be read with everything held here on top.
            qWarning("Defaults: \"%s\" could not be read in full before writing",
                     qUtf8Printable(m_filePath));
            moveAside();
            merged = onDisk;
            // QMap::insert(map) overwrites duplicate keys, so the held values win over what was
            // read.
            merged.insert(m_values);
        }
    }
    // Pending changes are applied last, so this store's edits win over another process's writes to
    // the same keys; a none entry deletes the key.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value())
            merged.insert(it.key(), *it.value());
        else
            merged.remove(it.key());
    }
    return merged;
}

QString JsonDefaultsStore::writeDocument(const std::function<void(QMap<QString, QVariant> &)> &edit)
{
    if (!m_canSave)
        return QStringLiteral("will not overwrite \"%1\", which could not be read or moved aside")
            .arg(m_filePath);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return QStringLiteral("could not create the folder of \"%1\"").arg(m_filePath);
    // The lock is held until the function returns, so read, merge and replace form one step for
    // every writer that takes the same lock.
    const WriteLock lock(m_filePath);
    QMap<QString, QVariant> values = mergedWithDisk();
    if (edit)
        edit(values);
    // Checked again because mergedWithDisk may have failed to move a damaged file aside and
    // cleared m_canSave.
    if (!m_canSave)
        return QStringLiteral("will not overwrite \"%1\", which could not be read or moved aside")
            .arg(m_filePath);
    // QSaveFile writes to a temporary file and renames it on commit, so readers see the old or the
    // new document, never a partial one.
    QSaveFile file(m_filePath);
    // Unbuffered: the document goes out in one write, whose failure then names its cause (a
    // buffered one surfaces only at commit, as an unknown error).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("could not write \"%1\": %2").arg(m_filePath, file.errorString());
    const QByteArray document = encodeDocument(values);
    // A short write cancels, which discards the temporary file and leaves the original untouched.
    if (file.write(document) != document.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return QStringLiteral("could not save \"%1\": %2").arg(m_filePath, reason);
    }
    if (!file.commit())
        return QStringLiteral("could not save \"%1\": %2").arg(m_filePath, file.errorString());
    // Pending changes and held values are replaced only after commit; on any failure they stay, so
    // the next write retries them.
    m_pending.clear();
    m_values = values;
    // Stamping the new file keeps refresh() from reading back this store's own write.
    m_stamp = stampOf(m_filePath);
    return {};
}

std::optional<JsonDefaultsStore::FileStamp> JsonDefaultsStore::stampOf(const QString &path)
{
    struct stat info {};
    // stat follows symlinks; a missing or non-regular file gives none.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // A file renamed in by another writer changes the device or inode; an in-place edit changes
    // the size or modification time.
    return FileStamp{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
                     qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

// const, yet it updates the mutable cache; every caller holds m_lock.
void JsonDefaultsStore::refresh() const
{
    const std::optional<FileStamp> now = stampOf(m_filePath);
    if (!now || now == m_stamp)
        return;
    // The stamp is taken even when the read turns out incomplete, so a damaged file is not re-read
    // on every call until it changes again.
    m_stamp = now;
    bool complete = false;
    QMap<QString, QVariant> values = readDocument(m_filePath, &complete);
    if (!complete)
        return; // the next write moves it aside
    // Changes not yet written stay on top.
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (it.value())
            values.insert(it.key(), *it.value());
        else
            values.remove(it.key());
    }
    m_values = values;
}

QVariant JsonDefaultsStore::value(const QString &key) const
{
    const QMutexLocker locked(&m_lock);
    refresh();
    return m_values.value(key);
}

bool JsonDefaultsStore::contains(const QString &key) const
{
    const QMutexLocker locked(&m_lock);
    refresh();
    return m_values.contains(key);
}

QStringList JsonDefaultsStore::keys() const
{
    const QMutexLocker locked(&m_lock);
    refresh();
    return m_values.keys();
}

void JsonDefaultsStore::setValue(const QString &key, const QVariant &value)
{
    // Normalized before locking; refused values never reach m_pending.
    const QVariant stored = storable(key, value);
    if (!stored.isValid())
        return;
    {
        const QMutexLocker locked(&m_lock);
        // m_values is updated before save(), so the new value is visible here even when the write
        // fails.
        m_values.insert(key, stored);
        m_pending.insert(key, stored);
        save();
    }
    // Emitted after the mutex is released.
    Q_EMIT changed(key);
}

QVariant JsonDefaultsStore::update(const QString &key, const Change &change)
{
    QVariant stored;
    {
        const QMutexLocker locked(&m_lock);
        // Set only when writeDocument reaches the edit, which tells whether the change was applied
        // under the file lock.
        bool changed = false;
        // The change goes into the pending ones too, so a failed write keeps it for the next.
        const auto apply = [&](QMap<QString, QVariant> &values) {
            changed = true;
            const QVariant next = change(values.value(key));
            // A valid result is normalized; an invalid result means the key is removed.
            stored = next.isValid() ? storable(key, next) : QVariant();
            if (next.isValid() && !stored.isValid())
                stored = values.value(key); // refused: nothing changes
            if (stored.isValid()) {
                values.insert(key, stored);
                m_values.insert(key, stored);
                m_pending.insert(key, stored);
            } else {
                values.remove(key);
                m_values.remove(key);
                // A none entry records the removal, so the next merge deletes the key from the
                // disk document even if another process wrote it meanwhile.
                m_pending.insert(key, std::nullopt);
            }
        };
        m_writeError = writeDocument(apply);
        // writeDocument returned before the edit (for example, m_canSave false or the folder could
        // not be made). apply still updates m_values and m_pending directly; the copy only absorbs
        // its local edits.
        if (!changed) {
            // The document could not be read for writing: the change applies to what is held.
            refresh();
            QMap<QString, QVariant> held = m_values;
            apply(held);
        }
        if (!m_writeError.isEmpty() && m_canSave)
            qWarning("Defaults: %s", qUtf8Printable(m_writeError));
    }
    // Emitted whether or not the value changed or the write succeeded.
    Q_EMIT changed(key);
    return stored;
}

void JsonDefaultsStore::remove(const QString &key)
{
    {
        const QMutexLocker locked(&m_lock);
        // Refreshing first lets a key added only by another process be removed.
        refresh();
        // An absent key causes no write and no signal.
        if (m_values.remove(key) == 0)
            return;
        m_pending.insert(key, std::nullopt);
        save();
    }
    Q_EMIT changed(key);
}
