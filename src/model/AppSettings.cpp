#include "model/AppSettings.h"

#include "platform/DefaultsStore.h"

#include <QHash>
#include <QSet>

#include <type_traits>

namespace {

// Keys that an older version stored, read at start-up while the newer key holds nothing.
struct LegacyRule {
    QStringList keys; // the legacy keys it reads, never written
    // Also consult the legacy keys when the new key holds an empty list.
    bool whenEmpty = false;
    // The migrated value from the legacy keys, or none to keep the default.
    std::optional<SettingValue> (*read)(const DefaultsStore &, const QStringList &keys) = nullptr;
};

struct KeySpec {
    QString name;
    ReadRule read = ReadRule::String;
    SettingValue defaultValue;
    // Settings sync mirrors the key, so reload() accepts it.
    bool synced = false;
    std::optional<LegacyRule> legacy;
};

enum Sync : bool { local = false, synced = true };

// keys: the Boolean "backup enabled" and the string "backup path".
std::optional<SettingValue> legacyBackupDestination(const DefaultsStore &store,
                                                    const QStringList &keys)
{
    const QString path = store.stringValue(keys.at(1)).value_or(QString());
    if (store.boolValue(keys.at(0)).value_or(false) && !path.isEmpty())
        return SettingValue(QStringList{path});
    return std::nullopt;
}

std::optional<SettingValue> legacyProfiles(const DefaultsStore &store, const QStringList &keys)
{
    const auto data = store.dataValue(keys.at(0));
    if (!data)
        return std::nullopt;
    auto decoded = records::decodeList<SettingsPreset>(*data);
    if (!decoded)
        return std::nullopt;
    return SettingValue(decoded.value());
}

std::optional<SettingValue> legacyActiveProfile(const DefaultsStore &store, const QStringList &keys)
{
    if (auto name = store.stringValue(keys.at(0)))
        return SettingValue(std::optional<QString>(*name));
    return std::nullopt;
}

std::optional<SettingValue> legacyAskLocation(const DefaultsStore &store, const QStringList &keys)
{
    const bool ask = store.boolValue(keys.at(0)).value_or(false);
    return SettingValue(QString(ask ? "ask" : "withfiles"));
}

const QStringList defaultAllowedExtensions{"arw", "cr2", "cr3", "crw", "nef", "nrw",  "raf", "orf",
                                           "rw2", "dng", "pef", "srw", "x3f", "gpr",  "3fr", "fff",
                                           "iiq", "raw", "rwl", "erf", "jpg", "jpeg", "jpe"};

// The settings table: every key with its read rule, default, sync and legacy source.
std::vector<KeySpec> buildKeyTable()
{
    using K = SettingKey;
    using R = ReadRule;
    std::vector<KeySpec> table(settingKeyCount);
    auto add = [&table](K key, const char *name, R read, SettingValue defaultValue, Sync sync,
                        std::optional<LegacyRule> legacy = std::nullopt) {
        table[static_cast<int>(key)] =
            KeySpec{QString::fromLatin1(name), read, std::move(defaultValue), sync, legacy};
    };
    const QString none;
    add(K::destinationPath, "destinationPath", R::String, none, synced);
    add(K::recentDestinations, "recentDestinations", R::StringList, QStringList(), local);
    add(K::concurrentFiles, "concurrentFiles", R::Integer, qint64(5), synced);
    add(K::concurrentFilesAutomatic, "concurrentFilesAutomatic", R::BooleanDefaultTrue, true,
        synced);
    add(K::preserveFolderStructure, "preserveFolderStructure", R::Boolean, false, synced);
    add(K::verifyMode, "verifyMode", R::String, VerifyMode::xxhash, synced);
    add(K::autoCreateTaskOnInsert, "autoCreateTaskOnInsert", R::BooleanDefaultTrue, true, synced);
    add(K::autoStartCopy, "autoStartCopy", R::Boolean, false, synced);
    add(K::copyOneCardAtATime, "copyOneCardAtATime", R::BooleanDefaultTrue, true, synced);
    add(K::typeSubfoldersEnabled, "typeSubfoldersEnabled", R::Boolean, false, synced);
    add(K::jpegSubfolderName, "jpegSubfolderName", R::String, QString("Original JPGs"), synced);
    add(K::rawSubfolderName, "rawSubfolderName", R::String, QString("RAW"), synced);
    add(K::videoSubfolderName, "videoSubfolderName", R::String, QString("Video"), synced);
    add(K::allowedExtensions, "allowedExtensions", R::StringList, defaultAllowedExtensions, synced);
    add(K::afterCopyOpenFinder, "afterCopyOpenFinder", R::BooleanDefaultTrue, true, synced);
    add(K::afterCopyDeleteOriginals, "afterCopyDeleteOriginals", R::Boolean, false, synced);
    add(K::afterCopyEject, "afterCopyEject", R::BooleanDefaultTrue, true, synced);
    add(K::afterCopyNotify, "afterCopyNotify", R::BooleanDefaultTrue, true, synced);
    add(K::extraDestinations, "extraDestinations", R::StringList, QStringList(), synced,
        LegacyRule{{"backupEnabled", "backupPath"}, true, legacyBackupDestination});
    add(K::primaryKinds, "primaryKinds", R::StringList, QStringList(), synced);
    add(K::mirrorKinds, "mirrorKinds", R::JsonData, MirrorKinds(), synced);
    add(K::backupJobs, "backupJobs", R::JsonData, QList<BackupJob>(), local);
    add(K::excludedNameCharacters, "excludedNameCharacters", R::String, QString("'&-"), local);
    add(K::excludedNameWords, "excludedNameWords", R::String, none, local);
    add(K::cloudDestinations, "cloudDestinations", R::JsonData, QList<CloudDestination>(), synced);
    add(K::renameEnabled, "renameEnabled", R::Boolean, false, synced);
    add(K::renamePattern, "renamePattern", R::String, QString("{folder}_{seq}"), synced);
    add(K::timeShiftDays, "timeShiftDays", R::Integer, qint64(0), synced);
    add(K::timeShiftHours, "timeShiftHours", R::Integer, qint64(0), synced);
    add(K::timeShiftMinutes, "timeShiftMinutes", R::Integer, qint64(0), synced);
    add(K::namingEngine, "namingEngine", R::String, NamingEngine::automatic, synced);
    add(K::folderNameTemplate, "folderNameTemplate", R::String, QString("{name} - {type}"), synced);
    add(K::shootTypes, "shootTypes", R::StringList, QStringList(), synced);
    add(K::namingRules, "namingRules", R::String, none, synced);
    add(K::namingExamples, "namingExamples", R::JsonData, QList<NamingExample>(), synced);
    add(K::namePatternSource, "namePatternSource", R::String, none, synced);
    add(K::namePatternIndex, "namePatternIndex", R::IntegerOrDefault, qint64(-1), synced);
    add(K::namePatternConfirmed, "namePatternConfirmed", R::Boolean, false, synced);
    add(K::namingFields, "namingFields", R::JsonData, QList<NamingField>(), synced);
    add(K::presets, "presets", R::JsonData, QList<SettingsPreset>(), synced,
        LegacyRule{{"profiles"}, false, legacyProfiles});
    add(K::activePresetName, "activePresetName", R::String, std::optional<QString>(), synced,
        LegacyRule{{"activeProfileName"}, false, legacyActiveProfile});
    add(K::openAtLogin, "openAtLogin", R::Boolean, false, local);
    add(K::menuBarIcon, "menuBarIcon", R::BooleanDefaultTrue, true, local);
    add(K::preventSleepWhileCopying, "preventSleepWhileCopying", R::BooleanDefaultTrue, true,
        local);
    add(K::wakeForBackups, "wakeForBackups", R::Boolean, false, local);
    add(K::useEventKit, "useEventKit", R::BooleanDefaultTrue, true, synced);
    add(K::excludeKeywords, "excludeKeywords", R::StringList,
        QStringList{"pick-up", "pickup", "viewing"}, synced);
    add(K::lightroomMode, "lightroomMode", R::String, QString("off"), local);
    add(K::lightroomCatalogNameTemplate, "lightroomCatalogNameTemplate", R::String,
        QString("{folder}"), local);
    add(K::lightroomCatalogLocation, "lightroomCatalogLocation", R::String, none, local);
    add(K::lightroomCatalogPlacement, "lightroomCatalogPlacement", R::String, QString("withfiles"),
        local, LegacyRule{{"lightroomAskLocation"}, false, legacyAskLocation});
    add(K::lightroomTemplateLRVersion, "lightroomTemplateLRVersion", R::String, none, local);
    add(K::lightroomTemplateCatalog, "lightroomTemplateCatalog", R::String, none, local);
    add(K::lightroomMasterCatalog, "lightroomMasterCatalog", R::String, none, local);
    add(K::lightroomDirectWrite, "lightroomDirectWrite", R::BooleanDefaultTrue, true, local);
    add(K::lightroomBuildPreviews, "lightroomBuildPreviews", R::Boolean, false, local);
    add(K::lightroomAutoOpen, "lightroomAutoOpen", R::Boolean, false, local);
    add(K::destinationShareURLs, "destinationShareURLs", R::JsonData, ShareURLMap(), local);
    add(K::iCloudSync, "iCloudSync", R::BooleanDefaultTrue, true, local);
    add(K::icsFeeds, "icsFeeds", R::JsonData, QList<ICSFeed>(), synced);
    return table;
}

const std::vector<KeySpec> &keyTable()
{
    static const std::vector<KeySpec> table = buildKeyTable();
    return table;
}

const KeySpec &specOf(SettingKey key)
{
    return keyTable()[static_cast<size_t>(key)];
}

template <typename T> inline constexpr bool isRecordList = false;
template <typename R> inline constexpr bool isRecordList<QList<R>> = !std::is_same_v<R, QString>;

// JSON data of a stored list or map, in the form of the type the key holds.
template <typename T> std::optional<T> decodeJson(const QByteArray &data)
{
    if constexpr (std::is_same_v<T, MirrorKinds>) {
        auto decoded = records::decodeStringListMap(data);
        return decoded ? std::optional<T>(decoded.value()) : std::nullopt;
    } else if constexpr (std::is_same_v<T, ShareURLMap>) {
        auto decoded = records::decodeStringMap(data);
        return decoded ? std::optional<T>(decoded.value()) : std::nullopt;
    } else if constexpr (isRecordList<T>) {
        auto decoded = records::decodeList<typename T::value_type>(data);
        return decoded ? std::optional<T>(decoded.value()) : std::nullopt;
    } else {
        return std::nullopt;
    }
}

// A text read from the store, in the type the key holds; none keeps the default.
template <typename T> std::optional<T> fromText(const QString &text)
{
    if constexpr (std::is_same_v<T, QString>)
        return text;
    else if constexpr (std::is_same_v<T, std::optional<QString>>)
        return T(text);
    else if constexpr (std::is_same_v<T, VerifyMode>)
        return verifyModeFromRawValue(text);
    else if constexpr (std::is_same_v<T, NamingEngine>)
        return namingEngineFromRawValue(text);
    else
        return std::nullopt;
}

// Whether the store holds the key in the form its rule reads, present and of the right type.
bool holdsReadableForm(const DefaultsStore &store, const KeySpec &spec)
{
    switch (spec.read) {
    case ReadRule::String:
        return store.stringValue(spec.name).has_value();
    case ReadRule::Integer:
    case ReadRule::IntegerOrDefault:
        return store.integerValue(spec.name).has_value();
    case ReadRule::Boolean:
    case ReadRule::BooleanDefaultTrue:
        return store.boolValue(spec.name).has_value();
    case ReadRule::StringList:
        return store.stringListValue(spec.name).has_value();
    case ReadRule::JsonData:
        return store.dataValue(spec.name).has_value();
    }
    return false;
}

// The key's value as its read rule gives it, without legacy keys.
SettingValue readKey(const DefaultsStore &store, const KeySpec &spec)
{
    const QString &key = spec.name;
    return std::visit(
        [&](const auto &fallback) -> SettingValue {
            using T = std::decay_t<decltype(fallback)>;
            std::optional<T> read;
            switch (spec.read) {
            case ReadRule::String:
                if (auto text = store.stringValue(key))
                    read = fromText<T>(*text);
                break;
            case ReadRule::Integer:
                // An absent integer reads as 0, and 0 gives the default (5 concurrent files).
                if constexpr (std::is_same_v<T, qint64>) {
                    if (const qint64 number = store.integerValue(key).value_or(0); number != 0)
                        read = number;
                }
                break;
            case ReadRule::IntegerOrDefault:
                if constexpr (std::is_same_v<T, qint64>)
                    read = store.integerValue(key);
                break;
            case ReadRule::Boolean:
            case ReadRule::BooleanDefaultTrue:
                if constexpr (std::is_same_v<T, bool>)
                    read = store.boolValue(key);
                break;
            case ReadRule::StringList:
                if constexpr (std::is_same_v<T, QStringList>)
                    read = store.stringListValue(key);
                break;
            case ReadRule::JsonData:
                if (auto data = store.dataValue(key))
                    read = decodeJson<T>(*data);
                break;
            }
            return read ? SettingValue(std::move(*read)) : SettingValue(fallback);
        },
        spec.defaultValue);
}

// Start-up's read: the key's own value, or, while it holds nothing, its legacy source.
SettingValue readKeyAtStartUp(const DefaultsStore &store, const KeySpec &spec)
{
    SettingValue value = readKey(store, spec);
    if (!spec.legacy)
        return value;
    const auto *list = std::get_if<QStringList>(&value);
    const bool holdsNothing = !holdsReadableForm(store, spec);
    if (holdsNothing || (spec.legacy->whenEmpty && list && list->isEmpty())) {
        if (auto migrated = spec.legacy->read(store, spec.legacy->keys))
            return *migrated;
    }
    return value;
}

// A value in the stored form of its type; an invalid QVariant for a value stored as no key.
QVariant encodedValue(const SettingValue &value)
{
    return std::visit(
        [&](const auto &v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> ||
                          std::is_same_v<T, QString> || std::is_same_v<T, QStringList>)
                return QVariant::fromValue(v);
            else if constexpr (std::is_same_v<T, VerifyMode> || std::is_same_v<T, NamingEngine>)
                return rawValue(v);
            else if constexpr (std::is_same_v<T, std::optional<QString>>)
                return v ? QVariant(*v) : QVariant();
            else if constexpr (std::is_same_v<T, MirrorKinds>)
                return records::encodeStringListMap(v);
            else if constexpr (std::is_same_v<T, ShareURLMap>)
                return records::encodeStringMap(v);
            else
                return records::encodeList(v);
        },
        value);
}

// Writes a value under its key in the stored form of its type.
void writeKey(DefaultsStore &store, const QString &key, const SettingValue &value)
{
    const QVariant encoded = encodedValue(value);
    if (encoded.isValid())
        store.setValue(key, encoded);
    else
        store.remove(key);
}

// Whether stored JSON data reads as the key's type.
bool decodesAs(const KeySpec &spec, const QByteArray &data)
{
    return std::visit(
        [&](const auto &fallback) {
            using T = std::decay_t<decltype(fallback)>;
            return decodeJson<T>(data).has_value();
        },
        spec.defaultValue);
}

// A list whose entries carry an id: written entry by entry over the list as stored.
bool mergesEntries(const KeySpec &spec)
{
    return std::visit(
        [](const auto &fallback) {
            using T = std::decay_t<decltype(fallback)>;
            return isRecordList<T>;
        },
        spec.defaultValue);
}

// The list as this process wants it, made from the one stored now: the entries it added or
// changed since it last read `base`, without those it removed, and every entry another process
// added since, after its own. An entry removed elsewhere stays removed, also when it was changed
// here. In this process's order.
template <typename R>
QList<R> mergedEntries(const QList<R> &base, const QList<R> &mine, const QList<R> &stored)
{
    if (stored == base)
        return mine;
    QHash<QUuid, const R *> before;
    QHash<QUuid, const R *> there;
    QSet<QUuid> here;
    for (const R &entry : base)
        before.insert(entry.id, &entry);
    for (const R &entry : stored)
        there.insert(entry.id, &entry);
    for (const R &entry : mine)
        here.insert(entry.id);
    QList<R> merged;
    for (const R &entry : mine) {
        const R *was = before.value(entry.id);
        const R *now = there.value(entry.id);
        if (was && !now)
            continue; // removed elsewhere
        merged.append(was && *was == entry ? *now : entry);
    }
    for (const R &entry : stored)
        if (!before.contains(entry.id) && !here.contains(entry.id))
            merged.append(entry);
    return merged;
}

// A copy that shares no data with the value: a caller that goes on writing through an iterator
// it took before handing the value over must not change what the next write merges against.
SettingValue ownCopy(const SettingValue &value)
{
    SettingValue copy = value;
    std::visit(
        [](auto &v) {
            if constexpr (requires { v.detach(); })
                v.detach();
        },
        copy);
    return copy;
}

SettingValue mergedValue(const SettingValue &base, const SettingValue &mine,
                         const SettingValue &stored)
{
    return std::visit(
        [&](const auto &wanted) -> SettingValue {
            using T = std::decay_t<decltype(wanted)>;
            if constexpr (isRecordList<T>)
                return mergedEntries(std::get<T>(base), wanted, std::get<T>(stored));
            else
                return wanted;
        },
        mine);
}

// Stored JSON that no longer decodes reads as empty, and the next assignment would overwrite it:
// one damaged preset would silently take every other preset with it. Keep the old bytes beside
// the key first, so the user's data can still be recovered by hand.
void keepUndecodableData(DefaultsStore &store, const KeySpec &spec)
{
    const auto data = store.dataValue(spec.name);
    if (!data || decodesAs(spec, *data))
        return;
    const QString aside = spec.name + QStringLiteral(".unreadable");
    store.setData(aside, *data);
    qWarning("Settings: \"%s\" held data that could not be read; kept it under \"%s\"",
             qUtf8Printable(spec.name), qUtf8Printable(aside));
}

} // namespace

AppSettings::AppSettings(DefaultsStore &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    load();
}

AppSettings::~AppSettings() = default;

AppSettings &AppSettings::shared()
{
    // Both live for the whole run; they are never torn down.
    static auto *store = new JsonDefaultsStore();
    static auto *settings = new AppSettings(*store);
    return *settings;
}

void AppSettings::load()
{
    m_values.clear();
    m_values.reserve(settingKeyCount);
    for (const KeySpec &spec : keyTable())
        m_values.push_back(readKeyAtStartUp(m_defaults, spec));
    m_stored = m_values;
    backfillPresetFeeds();
}

// Presets saved before presets held calendar feeds take the live feeds and calendar choice once;
// this is the only write that loading makes.
void AppSettings::backfillPresetFeeds()
{
    const qsizetype count = get(settingkeys::presets).size();
    for (qsizetype i = 0; i < count; ++i) {
        if (get(settingkeys::presets)[i].icsFeeds)
            continue;
        QList<SettingsPreset> list = get(settingkeys::presets);
        list[i].icsFeeds = get(settingkeys::icsFeeds);
        set(settingkeys::presets, list);
        list[i].useEventKit = get(settingkeys::useEventKit);
        set(settingkeys::presets, list);
    }
}

const SettingValue &AppSettings::value(SettingKey key) const
{
    return m_values[static_cast<size_t>(index(key))];
}

void AppSettings::setValue(SettingKey key, SettingValue newValue)
{
    if (newValue.index() != specOf(key).defaultValue.index()) {
        qWarning("Settings: refused a value of the wrong type for \"%s\"",
                 qUtf8Printable(keyName(key)));
        return;
    }
    assign(key, std::move(newValue));
}

void AppSettings::assign(SettingKey key, SettingValue newValue)
{
    m_values[static_cast<size_t>(index(key))] = std::move(newValue);
    writeThrough(key);
    Q_EMIT changed(keyName(key));
}

void AppSettings::writeThrough(SettingKey key)
{
    const KeySpec &spec = specOf(key);
    const auto i = static_cast<size_t>(index(key));
    if (spec.read == ReadRule::JsonData)
        keepUndecodableData(m_defaults, spec);
    if (!mergesEntries(spec)) {
        writeKey(m_defaults, spec.name, m_values[i]);
        m_stored[i] = ownCopy(m_values[i]);
        return;
    }
    // Another process may have written the list since this one read it (two windows, a second
    // session's scheduler): what it added or removed stays so.
    m_defaults.update(spec.name, [&](const QVariant &stored) {
        const SettingValue there = storedValue(key, stored).value_or(m_stored[i]);
        m_values[i] = mergedValue(m_stored[i], m_values[i], there);
        return encodedValue(m_values[i]);
    });
    m_stored[i] = ownCopy(m_values[i]);
}

void AppSettings::updateValue(SettingKey key,
                              const std::function<SettingValue(const SettingValue &)> &change)
{
    const KeySpec &spec = specOf(key);
    const auto i = static_cast<size_t>(index(key));
    if (spec.read == ReadRule::JsonData)
        keepUndecodableData(m_defaults, spec);
    m_defaults.update(spec.name, [&](const QVariant &stored) {
        m_values[i] = change(storedValue(key, stored).value_or(m_values[i]));
        return encodedValue(m_values[i]);
    });
    m_stored[i] = ownCopy(m_values[i]);
    Q_EMIT changed(spec.name);
}

void AppSettings::refresh(SettingKey key)
{
    const auto i = static_cast<size_t>(index(key));
    const std::optional<SettingValue> stored = storedValue(key, m_defaults.value(specOf(key).name));
    if (!stored)
        return;
    m_stored[i] = *stored;
    if (m_values[i] == *stored)
        return;
    m_values[i] = *stored;
    Q_EMIT changed(keyName(key));
}

std::optional<SettingValue> AppSettings::storedValue(SettingKey key, const QVariant &stored) const
{
    const KeySpec &spec = specOf(key);
    if (!stored.isValid())
        return std::nullopt;
    // The key's own read rule, over a store that holds this value alone.
    MemoryDefaultsStore one;
    one.setValue(spec.name, stored);
    if (!holdsReadableForm(one, spec))
        return std::nullopt;
    if (spec.read == ReadRule::JsonData && !decodesAs(spec, *one.dataValue(spec.name)))
        return std::nullopt;
    return readKey(one, spec);
}

QString AppSettings::keyName(SettingKey key)
{
    return specOf(key).name;
}

std::optional<SettingKey> AppSettings::keyNamed(const QString &name)
{
    const auto &table = keyTable();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].name == name)
            return static_cast<SettingKey>(i);
    }
    return std::nullopt;
}

ReadRule AppSettings::readRule(SettingKey key)
{
    return specOf(key).read;
}

SettingValue AppSettings::defaultValue(SettingKey key)
{
    return specOf(key).defaultValue;
}

const QList<SettingKey> &AppSettings::reloadableKeys()
{
    static const QList<SettingKey> keys = [] {
        QList<SettingKey> list;
        for (int i = 0; i < settingKeyCount; ++i) {
            if (keyTable()[static_cast<size_t>(i)].synced)
                list.append(static_cast<SettingKey>(i));
        }
        return list;
    }();
    return keys;
}

void AppSettings::reload(const QString &key)
{
    const auto found = keyNamed(key);
    if (!found || !specOf(*found).synced)
        return;
    // Unlike start-up, no legacy key is consulted: sync only ever moves the new keys.
    assign(*found, readKey(m_defaults, specOf(*found)));
}
