/*
 * Checks AppSettings, which reads typed settings from a DefaultsStore, falls back to defaults,
 * migrates legacy keys and writes each assignment back in a stored form. A WriteLog on the store's
 * changed signal records every key the store writes or removes; most tests create it after filling
 * the store, so an empty log proves that construction and reads wrote nothing. Cases cover each
 * key's read rule for wrongly typed values, legacy keys, the back-fill of preset feeds (the one
 * path shown writing on load), write forms, refusal of mistyped values, a restart through
 * JsonDefaultsStore, and setting aside undecodable list data.
 */
#include "model/AppSettings.h"

#include "platform/DefaultsStore.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// A stored value; an invalid QVariant means the key is absent.
struct Stored {
    QString key;
    QVariant value;
};

// Skips invalid values, so a case can describe a key that is absent.
void fill(DefaultsStore &store, const QList<Stored> &values)
{
    for (const Stored &s : values) {
        if (s.value.isValid())
            store.setValue(s.key, s.value);
    }
}

// Records every key the store is asked to write or remove.
struct WriteLog {
    explicit WriteLog(DefaultsStore &store)
    {
        // The lambda has no context object, so the connection lasts as long as the store; each
        // test keeps the log alive while the store can emit.
        QObject::connect(&store, &DefaultsStore::changed,
                         [this](const QString &key) { keys.append(key); });
    }
    QStringList keys;
};

QByteArray presetsData(const QList<SettingsPreset> &presets)
{
    return records::encodeList(presets);
}

SettingsPreset presetNamed(const QString &name)
{
    // Gives the preset a name and two text fields so presets compare by content; icsFeeds is left
    // unset, so the back-fill applies to it.
    SettingsPreset preset;
    preset.name = name;
    preset.verifyMode = "size";
    preset.namingEngine = "off";
    return preset;
}

// A preset as saved once presets held calendar feeds (no back-fill applies to it).
SettingsPreset withFeeds(SettingsPreset preset)
{
    // Set to an empty list rather than left unset; the back-fill tests show a preset holding any
    // list, even an empty one, gets no feeds.
    preset.icsFeeds = QList<ICSFeed>();
    return preset;
}

ICSFeed feed(const QString &name)
{
    ICSFeed f;
    f.name = name;
    f.urlString = "https://calendar.example/" + name + ".ics";
    return f;
}

// On failure the key name is printed; calls give T explicitly where a literal such as 5 would
// deduce int instead of qint64.
template <typename T>
void expectDefault(const AppSettings &settings, Setting<T> setting, const T &expected)
{
    EXPECT_EQ(settings.get(setting), expected) << qPrintable(AppSettings::keyName(setting.key));
}

} // namespace

TEST(AppSettings, EmptyStoreGivesTheDefaultsAndWritesNothing)
{
    MemoryDefaultsStore store;
    WriteLog log(store);
    AppSettings s(store);
    using namespace settingkeys;
    // Compared as a QStringList, so the order of the extensions matters too.
    const QStringList extensions{"arw", "cr2", "cr3", "crw", "nef", "nrw",  "raf", "orf",
                                 "rw2", "dng", "pef", "srw", "x3f", "gpr",  "3fr", "fff",
                                 "iiq", "raw", "rwl", "erf", "jpg", "jpeg", "jpe"};
    expectDefault(s, destinationPath, QString());
    expectDefault(s, recentDestinations, QStringList());
    expectDefault<qint64>(s, concurrentFiles, 5);
    expectDefault(s, concurrentFilesAutomatic, true);
    expectDefault(s, preserveFolderStructure, false);
    expectDefault(s, verifyMode, VerifyMode::xxhash);
    expectDefault(s, autoCreateTaskOnInsert, true);
    expectDefault(s, autoStartCopy, false);
    expectDefault(s, copyOneCardAtATime, true);
    expectDefault(s, typeSubfoldersEnabled, false);
    expectDefault(s, jpegSubfolderName, QString("Original JPGs"));
    expectDefault(s, rawSubfolderName, QString("RAW"));
    expectDefault(s, videoSubfolderName, QString("Video"));
    expectDefault(s, allowedExtensions, extensions);
    expectDefault(s, afterCopyOpenFinder, true);
    expectDefault(s, afterCopyDeleteOriginals, false);
    expectDefault(s, afterCopyEject, true);
    expectDefault(s, afterCopyNotify, true);
    expectDefault(s, extraDestinations, QStringList());
    expectDefault(s, primaryKinds, QStringList());
    expectDefault(s, mirrorKinds, MirrorKinds());
    expectDefault(s, backupJobs, QList<BackupJob>());
    expectDefault(s, excludedNameCharacters, QString("'&-"));
    expectDefault(s, excludedNameWords, QString());
    expectDefault(s, cloudDestinations, QList<CloudDestination>());
    expectDefault(s, renameEnabled, false);
    expectDefault(s, renamePattern, QString("{folder}_{seq}"));
    expectDefault<qint64>(s, timeShiftDays, 0);
    expectDefault<qint64>(s, timeShiftHours, 0);
    expectDefault<qint64>(s, timeShiftMinutes, 0);
    expectDefault(s, namingEngine, NamingEngine::automatic);
    expectDefault(s, folderNameTemplate, QString("{name} - {type}"));
    expectDefault(s, shootTypes, QStringList());
    expectDefault(s, namingRules, QString());
    expectDefault(s, namingExamples, QList<NamingExample>());
    expectDefault(s, namePatternSource, QString());
    expectDefault<qint64>(s, namePatternIndex, -1);
    expectDefault(s, namePatternConfirmed, false);
    expectDefault(s, namingFields, QList<NamingField>());
    expectDefault(s, presets, QList<SettingsPreset>());
    expectDefault(s, activePresetName, std::optional<QString>());
    expectDefault(s, openAtLogin, false);
    expectDefault(s, menuBarIcon, true);
    expectDefault(s, preventSleepWhileCopying, true);
    expectDefault(s, wakeForBackups, false);
    expectDefault(s, useEventKit, true);
    expectDefault(s, excludeKeywords, (QStringList{"pick-up", "pickup", "viewing"}));
    expectDefault(s, lightroomMode, QString("off"));
    expectDefault(s, lightroomCatalogNameTemplate, QString("{folder}"));
    expectDefault(s, lightroomCatalogLocation, QString());
    expectDefault(s, lightroomCatalogPlacement, QString("withfiles"));
    expectDefault(s, lightroomTemplateLRVersion, QString());
    expectDefault(s, lightroomTemplateCatalog, QString());
    expectDefault(s, lightroomMasterCatalog, QString());
    expectDefault(s, lightroomDirectWrite, true);
    expectDefault(s, lightroomBuildPreviews, false);
    expectDefault(s, lightroomAutoOpen, false);
    expectDefault(s, destinationShareURLs, ShareURLMap());
    expectDefault(s, iCloudSync, true);
    expectDefault(s, icsFeeds, QList<ICSFeed>());

    // Defaults come from the code, not from the store: the store announces nothing and stays
    // empty.
    EXPECT_TRUE(log.keys.isEmpty());
    EXPECT_TRUE(store.keys().isEmpty());
}

// Each index below settingKeyCount, cast to SettingKey, must give a non-empty name that keyNamed
// maps back to the same key; 60 distinct names means no two keys share one. Lookup is case
// sensitive, so DestinationPath is unknown, and legacy names such as backupEnabled are not keys.
TEST(AppSettings, KeyTableNamesEveryKeyOnce)
{
    QSet<QString> names;
    for (int i = 0; i < settingKeyCount; ++i) {
        const auto key = static_cast<SettingKey>(i);
        const QString name = AppSettings::keyName(key);
        EXPECT_FALSE(name.isEmpty()) << i;
        EXPECT_EQ(AppSettings::keyNamed(name), key) << qPrintable(name);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 60);
    EXPECT_EQ(AppSettings::keyNamed("DestinationPath"), std::nullopt);
    EXPECT_EQ(AppSettings::keyNamed("backupEnabled"), std::nullopt);
}

// How start-up reads one key from what the store holds, wrong types included. None of these
// reads writes anything back.
struct ReadCase {
    const char *name;
    Stored stored;
    SettingKey key;
    SettingValue expected;
};

// Traced from the table: concurrentFiles keeps a stored integer, negatives included, but 0 and any
// text, Boolean or double give 5. An O-read Boolean that is not a real Boolean reads as true, a
// B-read one as false. namePatternIndex keeps 0 but gives -1 for absent, text or Boolean. Enum
// texts must match exactly, case included, or the default is used. Map settings must be data
// holding a JSON object; the same JSON as text, or a JSON list, reads as empty, and one bad
// element empties a whole record list.
TEST(AppSettings, ReadsEachKeyByItsRule)
{
    const QByteArray mirrorJson = R"({"/media/m":["raw","video"]})";
    const QByteArray shareJson = R"({"/mnt/nas":"smb://nas/share"})";
    BackupJob job;
    job.name = "Nightly";
    using K = SettingKey;
    const QList<ReadCase> cases = {
        {"stored 0 files at once reads as 5",
         {"concurrentFiles", qint64(0)},
         K::concurrentFiles,
         qint64(5)},
        {"negative files at once as stored",
         {"concurrentFiles", -3},
         K::concurrentFiles,
         qint64(-3)},
        {"files at once as text", {"concurrentFiles", "7"}, K::concurrentFiles, qint64(5)},
        {"files at once as Boolean", {"concurrentFiles", true}, K::concurrentFiles, qint64(5)},
        {"files at once as double", {"concurrentFiles", 7.0}, K::concurrentFiles, qint64(5)},
        {"files at once", {"concurrentFiles", 12}, K::concurrentFiles, qint64(12)},
        {"time shift absent", {"timeShiftDays", {}}, K::timeShiftDays, qint64(0)},
        {"time shift negative", {"timeShiftHours", -2}, K::timeShiftHours, qint64(-2)},
        {"O-read Boolean as text",
         {"concurrentFilesAutomatic", "false"},
         K::concurrentFilesAutomatic,
         true},
        {"O-read Boolean as integer 0", {"afterCopyEject", 0}, K::afterCopyEject, true},
        {"O-read Boolean false", {"iCloudSync", false}, K::iCloudSync, false},
        {"B-read Boolean absent",
         {"preserveFolderStructure", {}},
         K::preserveFolderStructure,
         false},
        {"B-read Boolean as text", {"autoStartCopy", "true"}, K::autoStartCopy, false},
        {"B-read Boolean as integer", {"renameEnabled", 1}, K::renameEnabled, false},
        {"B-read Boolean true", {"wakeForBackups", true}, K::wakeForBackups, true},
        {"pattern index 0", {"namePatternIndex", 0}, K::namePatternIndex, qint64(0)},
        {"pattern index absent", {"namePatternIndex", {}}, K::namePatternIndex, qint64(-1)},
        {"pattern index as text", {"namePatternIndex", "3"}, K::namePatternIndex, qint64(-1)},
        {"pattern index as Boolean", {"namePatternIndex", true}, K::namePatternIndex, qint64(-1)},
        {"verify mode size", {"verifyMode", "size"}, K::verifyMode, VerifyMode::size},
        {"verify mode checksum", {"verifyMode", "checksum"}, K::verifyMode, VerifyMode::checksum},
        {"verify mode in capitals", {"verifyMode", "SIZE"}, K::verifyMode, VerifyMode::xxhash},
        {"verify mode unknown", {"verifyMode", "sha256"}, K::verifyMode, VerifyMode::xxhash},
        {"verify mode as number", {"verifyMode", 0}, K::verifyMode, VerifyMode::xxhash},
        {"engine onDevice", {"namingEngine", "onDevice"}, K::namingEngine, NamingEngine::onDevice},
        {"engine in lower case",
         {"namingEngine", "ondevice"},
         K::namingEngine,
         NamingEngine::automatic},
        {"engine capitalised",
         {"namingEngine", "Claude"},
         K::namingEngine,
         NamingEngine::automatic},
        {"engine off", {"namingEngine", "off"}, K::namingEngine, NamingEngine::off},
        {"string as stored",
         {"destinationPath", "/media/photos"},
         K::destinationPath,
         QString("/media/photos")},
        {"string as integer", {"destinationPath", 5}, K::destinationPath, QString()},
        {"string as list",
         {"renamePattern", QStringList{"x"}},
         K::renamePattern,
         QString("{folder}_{seq}")},
        {"empty string kept", {"folderNameTemplate", ""}, K::folderNameTemplate, QString()},
        {"list as stored",
         {"allowedExtensions", QStringList{"nef"}},
         K::allowedExtensions,
         QStringList{"nef"}},
        {"empty list kept",
         {"allowedExtensions", QStringList()},
         K::allowedExtensions,
         QStringList()},
        {"list as text",
         {"excludeKeywords", "pickup"},
         K::excludeKeywords,
         QStringList{"pick-up", "pickup", "viewing"}},
        {"active preset name",
         {"activePresetName", "Weddings"},
         K::activePresetName,
         std::optional<QString>("Weddings")},
        {"active preset name as integer",
         {"activePresetName", 3},
         K::activePresetName,
         std::optional<QString>()},
        {"mirror kinds",
         {"mirrorKinds", mirrorJson},
         K::mirrorKinds,
         MirrorKinds{{"/media/m", {"raw", "video"}}}},
        {"mirror kinds as text, not data",
         {"mirrorKinds", QString(mirrorJson)},
         K::mirrorKinds,
         MirrorKinds()},
        {"mirror kinds as a JSON list",
         {"mirrorKinds", QByteArray("[]")},
         K::mirrorKinds,
         MirrorKinds()},
        {"share URLs",
         {"destinationShareURLs", shareJson},
         K::destinationShareURLs,
         ShareURLMap{{"/mnt/nas", "smb://nas/share"}}},
        {"backup jobs",
         {"backupJobs", records::encodeList(QList<BackupJob>{job})},
         K::backupJobs,
         QList<BackupJob>{job}},
        {"backup jobs undecodable",
         {"backupJobs", QByteArray("{not json")},
         K::backupJobs,
         QList<BackupJob>()},
        {"feeds with a bad element",
         {"icsFeeds", QByteArray(R"([{"name":"x"}])")},
         K::icsFeeds,
         QList<ICSFeed>()},
        {"placement as stored",
         {"lightroomCatalogPlacement", "ask"},
         K::lightroomCatalogPlacement,
         QString("ask")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        fill(store, {c.stored});
        // Created after fill, so the seed write is not logged and only writes made by AppSettings
        // would show.
        WriteLog log(store);
        AppSettings settings(store);
        EXPECT_TRUE(settings.value(c.key) == c.expected);
        EXPECT_TRUE(log.keys.isEmpty());
        // The store still holds what was seeded, in its normalized form: a bad value is read
        // around, never cleaned up.
        EXPECT_EQ(store.value(c.stored.key), DefaultsStore::normalized(c.stored.value));
    }
}

// The legacy keys of older versions, read only while the new key holds nothing, never written.
struct LegacyCase {
    const char *name;
    QList<Stored> stored;
    SettingKey key;
    SettingValue expected;
};

// Traced from the table: backupPath becomes the only mirror when backupEnabled is a real true, the
// path is non-empty and extraDestinations is absent or empty. A presets key that is present wins
// even when it cannot be decoded, so profiles is read only when presets is absent. An
// activePresetName that is not text counts as missing, letting activeProfileName through.
// lightroomAskLocation true reads as ask, false as the default withfiles.
TEST(AppSettings, MigratesLegacyKeysInMemoryOnly)
{
    const auto presetA = presetNamed("A");
    const auto presetB = presetNamed("B");
    const QByteArray profiles = presetsData({presetA});
    using K = SettingKey;
    const QList<LegacyCase> cases = {
        {"backup path into an empty mirror list",
         {{"extraDestinations", QStringList()}, {"backupEnabled", true}, {"backupPath", "/b"}},
         K::extraDestinations,
         QStringList{"/b"}},
        {"backup path while mirror list absent",
         {{"backupEnabled", true}, {"backupPath", "/b"}},
         K::extraDestinations,
         QStringList{"/b"}},
        {"backup path empty",
         {{"backupEnabled", true}, {"backupPath", ""}},
         K::extraDestinations,
         QStringList()},
        {"backup disabled",
         {{"backupEnabled", false}, {"backupPath", "/b"}},
         K::extraDestinations,
         QStringList()},
        {"backup enabled as text",
         {{"backupEnabled", "true"}, {"backupPath", "/b"}},
         K::extraDestinations,
         QStringList()},
        {"mirror list wins",
         {{"extraDestinations", QStringList{"/m"}}, {"backupEnabled", true}, {"backupPath", "/b"}},
         K::extraDestinations,
         QStringList{"/m"}},
        {"undecodable presets do not consult profiles",
         {{"presets", QByteArray("[{}]")}, {"profiles", profiles}},
         K::presets,
         QList<SettingsPreset>()},
        {"presets win over profiles",
         {{"presets", presetsData({withFeeds(presetB)})}, {"profiles", profiles}},
         K::presets,
         QList<SettingsPreset>{withFeeds(presetB)}},
        {"profiles undecodable",
         {{"profiles", QByteArray("garbage")}},
         K::presets,
         QList<SettingsPreset>()},
        {"active profile name",
         {{"activeProfileName", "Studio"}},
         K::activePresetName,
         std::optional<QString>("Studio")},
        {"active preset name wins",
         {{"activePresetName", "Own"}, {"activeProfileName", "Studio"}},
         K::activePresetName,
         std::optional<QString>("Own")},
        {"active preset name as integer",
         {{"activePresetName", 1}, {"activeProfileName", "Studio"}},
         K::activePresetName,
         std::optional<QString>("Studio")},
        {"no name anywhere", {}, K::activePresetName, std::optional<QString>()},
        {"ask for location",
         {{"lightroomAskLocation", true}},
         K::lightroomCatalogPlacement,
         QString("ask")},
        {"do not ask for location",
         {{"lightroomAskLocation", false}},
         K::lightroomCatalogPlacement,
         QString("withfiles")},
        {"placement wins",
         {{"lightroomCatalogPlacement", "custom"}, {"lightroomAskLocation", true}},
         K::lightroomCatalogPlacement,
         QString("custom")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        fill(store, c.stored);
        const QStringList keysBefore = store.keys();
        WriteLog log(store);
        AppSettings settings(store);
        EXPECT_TRUE(settings.value(c.key) == c.expected);
        EXPECT_TRUE(log.keys.isEmpty());
        // The same keys remain, so a migrated value lives only in memory until it is assigned.
        EXPECT_EQ(store.keys(), keysBefore);
    }
}

// Presets loaded from the legacy profiles key take the global icsFeeds list and the global
// useEventKit value; the result is stored under presets, the log records four writes of that key
// and no other, and profiles keeps its old bytes.
TEST(AppSettings, BackfillsFeedsOfPresetsFromProfilesAndWritesThemUnderPresets)
{
    const QList<SettingsPreset> old = {presetNamed("Weddings"), presetNamed("Portraits")};
    const QList<ICSFeed> feeds = {feed("bookings")};
    MemoryDefaultsStore store;
    fill(store, {{"profiles", presetsData(old)},
                 {"icsFeeds", records::encodeList(feeds)},
                 {"useEventKit", false}});
    WriteLog log(store);
    AppSettings settings(store);

    QList<SettingsPreset> expected = old;
    for (auto &preset : expected) {
        preset.icsFeeds = feeds;
        preset.useEventKit = false;
    }
    EXPECT_EQ(settings.get(settingkeys::presets), expected);
    EXPECT_EQ(log.keys, QStringList(4, "presets"));
    EXPECT_EQ(store.dataValue("presets"), presetsData(expected));
    EXPECT_EQ(store.dataValue("profiles"), presetsData(old));
}

TEST(AppSettings, BackfillLeavesPresetsThatHoldFeedsAlone)
{
    // holding has feeds and is kept as saved, its useEventKit still unset; lacking has none, so it
    // gets the global list, empty here since the store holds no icsFeeds, and the global false
    // over its own true.
    SettingsPreset holding = withFeeds(presetNamed("Holding")); // feeds but no useEventKit
    SettingsPreset lacking = presetNamed("Lacking");
    lacking.useEventKit = true;
    MemoryDefaultsStore store;
    fill(store, {{"presets", presetsData({holding, lacking})}, {"useEventKit", false}});
    WriteLog log(store);
    AppSettings settings(store);

    const auto &loaded = settings.get(settingkeys::presets);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], holding);
    EXPECT_EQ(loaded[0].useEventKit, std::nullopt);
    EXPECT_EQ(loaded[1].icsFeeds, QList<ICSFeed>());
    EXPECT_EQ(loaded[1].useEventKit, false); // replaced, whatever it held
    EXPECT_EQ(log.keys, QStringList(2, "presets"));
}

// Each assignment writes the key at once in its stored form.
struct WriteCase {
    const char *name;
    SettingKey key;
    SettingValue value;
    QVariant stored; // invalid: the key is removed
};

TEST(AppSettings, WritesEachAssignmentInItsStoredForm)
{
    const MirrorKinds kinds{{"/media/m", {"raw"}}};
    const ShareURLMap shares{{"/mnt/nas", "smb://nas/share"}};
    using K = SettingKey;
    const QList<WriteCase> cases = {
        {"verify mode as its text", K::verifyMode, VerifyMode::checksum, "checksum"},
        {"engine as its text", K::namingEngine, NamingEngine::automatic, "auto"},
        {"engine onDevice", K::namingEngine, NamingEngine::onDevice, "onDevice"},
        {"no active preset removes the key", K::activePresetName, std::optional<QString>(),
         QVariant()},
        {"active preset name", K::activePresetName, std::optional<QString>("Studio"), "Studio"},
        {"zero files at once", K::concurrentFiles, qint64(0), qint64(0)},
        {"Boolean", K::autoStartCopy, true, true},
        {"string list", K::allowedExtensions, QStringList{"nef"}, QStringList{"nef"}},
        {"string", K::lightroomMode, QString("direct"), "direct"},
        {"map as JSON data", K::mirrorKinds, kinds, records::encodeStringListMap(kinds)},
        {"share map as JSON data", K::destinationShareURLs, shares,
         records::encodeStringMap(shares)},
        {"empty list as JSON data", K::presets, QList<SettingsPreset>(), QByteArray("[]")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        // Each key is seeded with text first, so every case, the removal included, replaces a
        // value already present.
        fill(store, {{AppSettings::keyName(c.key), "earlier"}});
        AppSettings settings(store);
        QStringList announced;
        QObject::connect(&settings, &AppSettings::changed,
                         [&](const QString &key) { announced.append(key); });
        settings.setValue(c.key, c.value);
        EXPECT_EQ(store.value(AppSettings::keyName(c.key)), DefaultsStore::normalized(c.stored));
        // A zero for files at once is written and held as 0 here, even though a stored 0 reads
        // back as 5 on the next start.
        EXPECT_TRUE(settings.value(c.key) == c.value);
        // changed is emitted once, with the key's stored name.
        EXPECT_EQ(announced, QStringList{AppSettings::keyName(c.key)});
    }
}

// Setting the same value again is not skipped: both writes reach the store and both are announced.
TEST(AppSettings, WritesAndAnnouncesAnUnchangedValueAgain)
{
    MemoryDefaultsStore store;
    AppSettings settings(store);
    WriteLog log(store);
    int announced = 0;
    QObject::connect(&settings, &AppSettings::changed, [&] { ++announced; });
    settings.set(settingkeys::afterCopyEject, true);
    settings.set(settingkeys::afterCopyEject, true);
    EXPECT_EQ(log.keys, QStringList(2, "afterCopyEject"));
    EXPECT_EQ(announced, 2);
    EXPECT_EQ(store.boolValue("afterCopyEject"), true);
}

// A SettingValue of the wrong alternative for its key is dropped: nothing is written and the
// defaults, 5 and no name, remain.
TEST(AppSettings, RefusesAValueOfAnotherType)
{
    MemoryDefaultsStore store;
    AppSettings settings(store);
    WriteLog log(store);
    settings.setValue(SettingKey::concurrentFiles, QString("8"));
    settings.setValue(SettingKey::activePresetName, QString("Studio"));
    EXPECT_EQ(settings.get(settingkeys::concurrentFiles), 5);
    EXPECT_EQ(settings.get(settingkeys::activePresetName), std::nullopt);
    EXPECT_TRUE(log.keys.isEmpty());
}

namespace {

// Serves record types with no specialization below, giving a default record; the two
// specializations fill fields so their record differs from a default one.
template <typename R> R sampleRecord()
{
    return R();
}

template <> SettingsPreset sampleRecord<SettingsPreset>()
{
    // Built with feeds so the back-fill on reload leaves it alone and the reload writes nothing.
    SettingsPreset preset = withFeeds(presetNamed("Sample"));
    preset.mirrorKinds = MirrorKinds{{"/media/m", {"jpg"}}};
    return preset;
}

template <> BackupJob sampleRecord<BackupJob>()
{
    BackupJob job;
    job.name = "Nightly";
    job.lastCompleted = QDateTime(QDate(2026, 3, 21), QTime(22, 0), Qt::UTC);
    job.mode = "twoway";
    return job;
}

// A value of the key's type that differs from its default.
SettingValue sampleValue(SettingKey key)
{
    const QString name = AppSettings::keyName(key);
    return std::visit(
        [&](const auto &fallback) -> SettingValue {
            using T = std::decay_t<decltype(fallback)>;
            if constexpr (std::is_same_v<T, bool>)
                return !fallback;
            else if constexpr (std::is_same_v<T, qint64>)
                return fallback + 7;
            else if constexpr (std::is_same_v<T, QString>)
                return "value of " + name;
            else if constexpr (std::is_same_v<T, QStringList>)
                return QStringList{"first", name};
            else if constexpr (std::is_same_v<T, VerifyMode>)
                return VerifyMode::checksum;
            else if constexpr (std::is_same_v<T, NamingEngine>)
                return NamingEngine::claude;
            else if constexpr (std::is_same_v<T, std::optional<QString>>)
                return std::optional<QString>("Studio");
            else if constexpr (std::is_same_v<T, MirrorKinds>)
                return MirrorKinds{{"/media/m", {"raw", "video"}}};
            else if constexpr (std::is_same_v<T, ShareURLMap>)
                return ShareURLMap{{"/mnt/nas", "smb://nas/share"}};
            else
                return T{sampleRecord<typename T::value_type>()};
        },
        AppSettings::defaultValue(key));
}

} // namespace

TEST(AppSettings, EveryKeySurvivesARestartThroughTheDefaultsFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    std::vector<SettingValue> samples; // once: each sample record has a new id
    for (int i = 0; i < settingKeyCount; ++i)
        samples.push_back(sampleValue(static_cast<SettingKey>(i)));
    {
        // This inner scope ends the store and settings before the file is reopened, so the second
        // store reads what the first saved.
        JsonDefaultsStore store(path);
        AppSettings settings(store);
        for (int i = 0; i < settingKeyCount; ++i)
            settings.setValue(static_cast<SettingKey>(i), samples[size_t(i)]);
    }
    JsonDefaultsStore store(path);
    WriteLog log(store);
    AppSettings settings(store);
    // Each value must differ from its default and equal its sample, showing it came from the file
    // and not from the code.
    for (int i = 0; i < settingKeyCount; ++i) {
        const auto key = static_cast<SettingKey>(i);
        EXPECT_FALSE(settings.value(key) == AppSettings::defaultValue(key))
            << qPrintable(AppSettings::keyName(key));
        EXPECT_TRUE(settings.value(key) == samples[size_t(i)])
            << qPrintable(AppSettings::keyName(key));
    }
    // Reopening wrote nothing; this also relies on the sample preset already holding feeds, so no
    // back-fill runs.
    EXPECT_TRUE(log.keys.isEmpty());
}

// Assigning a value obtained through migration writes it under the new keys; the legacy keys stay
// in the store as they were.
TEST(AppSettings, AMigratedValueIsWrittenUnderTheNewKeyWhenAssigned)
{
    MemoryDefaultsStore store;
    fill(store, {{"backupEnabled", true}, {"backupPath", "/b"}, {"activeProfileName", "Studio"}});
    AppSettings settings(store);
    settings.set(settingkeys::extraDestinations, settings.get(settingkeys::extraDestinations));
    settings.set(settingkeys::activePresetName, settings.get(settingkeys::activePresetName));
    EXPECT_EQ(store.stringListValue("extraDestinations"), QStringList{"/b"});
    EXPECT_EQ(store.stringValue("activePresetName"), QString("Studio"));
    EXPECT_EQ(store.stringValue("activeProfileName"), QString("Studio"));
    EXPECT_EQ(store.stringValue("backupPath"), QString("/b"));
}

// shared() returns the same instance each time, and a JsonDefaultsStore built with no path reads
// the file that instance wrote to.
TEST(AppSettings, SharedInstanceUsesTheDefaultsFile)
{
    AppSettings &shared = AppSettings::shared();
    EXPECT_EQ(&shared, &AppSettings::shared());
    shared.set(settingkeys::destinationPath, "/media/photos");
    JsonDefaultsStore reopened;
    EXPECT_EQ(reopened.stringValue("destinationPath"), QString("/media/photos"));
}

// The damaged bytes no longer decode, so the list reads as empty with nothing written. The first
// savePreset copies those bytes to presets.unreadable before storing a list holding only the new
// preset; once the stored data is readable, a later save replaces it without setting anything
// aside.
TEST(AppSettings, KeepsUndecodableListDataAsideBeforeOverwritingIt)
{
    MemoryDefaultsStore store;
    // Two good presets and one that lacks required fields: the whole list reads as empty.
    QByteArray damaged = presetsData({withFeeds(presetNamed("A")), withFeeds(presetNamed("B"))});
    damaged.replace("]", ",{\"name\":\"broken\"}]");
    store.setData("presets", damaged);
    AppSettings settings(store);
    ASSERT_TRUE(settings.get(settingkeys::presets).isEmpty());
    EXPECT_FALSE(store.contains("presets.unreadable")) << "loading alone writes nothing";

    settings.savePreset("New");

    EXPECT_EQ(store.dataValue("presets.unreadable"), damaged);
    ASSERT_EQ(settings.get(settingkeys::presets).size(), 1);
    // Readable data is simply replaced; nothing is set aside for it.
    store.remove("presets.unreadable");
    settings.savePreset("Newer");
    EXPECT_FALSE(store.contains("presets.unreadable"));
}
