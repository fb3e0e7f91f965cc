/*
 * Checks AppSettings::reload, which rereads one key from the store after another writer has
 * changed it. The fixture builds settings over an in-memory store and logs two signals: the keys
 * the store reports written, and the keys the settings announce as changed. Each test seeds the
 * store, starts the fixture, alters the store behind the settings' back, clears the write log and
 * then calls reload, so the logs show only what reload itself did. The accepted keys are pinned to
 * exactly the 40 names sync mirrors, and any other name must leave everything as it was.
 */
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

namespace {

// Settings over a store, with a log of what the store is asked to write after start-up.
struct Fixture {
    // Declared before settings, so it is destroyed after the settings that read it.
    MemoryDefaultsStore store;
    std::unique_ptr<AppSettings> settings;
    // Keys whose change the store reports; tests clear it just before reload so that earlier
    // writes drop out.
    QStringList written;
    // Keys the settings themselves announce through their own changed signal.
    QStringList announced;

    void start()
    {
        settings = std::make_unique<AppSettings>(store);
        // Connected only after the settings are built, so writes made during construction are not
        // logged.
        QObject::connect(&store, &DefaultsStore::changed,
                         [this](const QString &key) { written.append(key); });
        QObject::connect(settings.get(), &AppSettings::changed,
                         [this](const QString &key) { announced.append(key); });
    }
};

} // namespace

TEST(Reload, AcceptsExactlyTheKeysThatSyncMirrors)
{
    const QStringList mirrored = {"destinationPath",
                                  "concurrentFiles",
                                  "concurrentFilesAutomatic",
                                  "preserveFolderStructure",
                                  "verifyMode",
                                  "autoCreateTaskOnInsert",
                                  "autoStartCopy",
                                  "copyOneCardAtATime",
                                  "typeSubfoldersEnabled",
                                  "jpegSubfolderName",
                                  "rawSubfolderName",
                                  "videoSubfolderName",
                                  "allowedExtensions",
                                  "afterCopyOpenFinder",
                                  "afterCopyDeleteOriginals",
                                  "afterCopyEject",
                                  "afterCopyNotify",
                                  "extraDestinations",
                                  "primaryKinds",
                                  "mirrorKinds",
                                  "renameEnabled",
                                  "renamePattern",
                                  "timeShiftDays",
                                  "timeShiftHours",
                                  "timeShiftMinutes",
                                  "presets",
                                  "activePresetName",
                                  "namingEngine",
                                  "folderNameTemplate",
                                  "shootTypes",
                                  "namingRules",
                                  "namingExamples",
                                  "namingFields",
                                  "namePatternSource",
                                  "namePatternIndex",
                                  "namePatternConfirmed",
                                  "useEventKit",
                                  "icsFeeds",
                                  "excludeKeywords",
                                  "cloudDestinations"};
    QStringList accepted;
    // Collects the name of each key reload accepts, sorted so the comparison ignores order.
    for (SettingKey key : AppSettings::reloadableKeys())
        accepted.append(AppSettings::keyName(key));
    accepted.sort();
    QStringList expected = mirrored;
    expected.sort();
    EXPECT_EQ(accepted, expected);
    // 40 is the same count the sync test pins for its mirrored keys.
    EXPECT_EQ(accepted.size(), 40);
}

TEST(Reload, IgnoresKeysThatSyncDoesNotMirror)
{
    // Keys that stay local, a mirrored name with a different first-letter case, an empty name and
    // an unknown name; reload must treat each one as not accepted.
    for (const char *key : {"iCloudSync", "backupJobs", "recentDestinations",
                            "excludedNameCharacters", "lightroomMode", "destinationShareURLs",
                            "DestinationPath", "backupEnabled", "", "unknown"}) {
        SCOPED_TRACE(key);
        Fixture f;
        f.start();
        // The foreign value is written before the log is cleared, so any later write could only
        // come from reload.
        f.store.setString(key, "changed elsewhere");
        f.written.clear();
        // Snapshot of the sync on/off setting, used to show that reload left the settings
        // untouched.
        const SettingValue before = f.settings->value(SettingKey::iCloudSync);
        f.settings->reload(key);
        EXPECT_TRUE(f.written.isEmpty());
        EXPECT_TRUE(f.announced.isEmpty());
        // The store keeps the foreign value: reload neither overwrites nor removes an ignored key.
        EXPECT_EQ(f.store.stringValue(key), QString("changed elsewhere"));
        EXPECT_TRUE(f.settings->value(SettingKey::iCloudSync) == before);
    }
}

// What the store holds when reload runs, the value the setting takes, and what is then stored.
struct ReloadCase {
    const char *name;
    SettingKey key;
    QVariant stored; // invalid: removed from the store
    // The value the setting must hold after reload, compared with ==.
    SettingValue expected;
    QVariant written; // invalid: the key stays absent
    // Other keys seeded before start, such as legacy names, which reload must leave exactly as
    // they were.
    QList<std::pair<QString, QVariant>> alsoStored = {};
};

TEST(Reload, RereadsOneKeyAndWritesItBack)
{
    const QByteArray mirrorJson = R"({ "/media/m" : [ "raw" ] })";
    const MirrorKinds mirror{{"/media/m", {"raw"}}};
    using K = SettingKey;
    const QList<ReloadCase> cases = {
        {"zero files at once becomes 5", K::concurrentFiles, qint64(0), qint64(5), qint64(5)},
        {"files at once from another device", K::concurrentFiles, qint64(9), qint64(9), qint64(9)},
        {"unknown verify mode becomes xxhash", K::verifyMode, "sha256", VerifyMode::xxhash,
         "xxhash"},
        {"verify mode", K::verifyMode, "size", VerifyMode::size, "size"},
        {"removed O-read Boolean becomes true", K::afterCopyEject, QVariant(), true, true},
        {"B-read Boolean as text becomes false", K::autoStartCopy, "yes", false, false},
        {"removed mirror list ignores the legacy keys",
         K::extraDestinations,
         QVariant(),
         QStringList(),
         QStringList(),
         {{"backupEnabled", true}, {"backupPath", "/b"}}},
        {"removed active preset stays absent",
         K::activePresetName,
         QVariant(),
         std::optional<QString>(),
         QVariant(),
         {{"activeProfileName", "Studio"}}},
        {"active preset from another device", K::activePresetName, "Weddings",
         std::optional<QString>("Weddings"), "Weddings"},
        {"undecodable presets become an empty list", K::presets, QByteArray("{\"a\":1}"),
         QList<SettingsPreset>(), QByteArray("[]")},
        {"mirror kinds re-encoded here", K::mirrorKinds, mirrorJson, mirror,
         records::encodeStringListMap(mirror)},
        {"pattern index as text becomes -1", K::namePatternIndex, "3", qint64(-1), qint64(-1)},
        {"removed list gets its default", K::excludeKeywords, QVariant(),
         QStringList{"pick-up", "pickup", "viewing"}, QStringList{"pick-up", "pickup", "viewing"}},
        {"removed string gets its default", K::renamePattern, QVariant(), QString("{folder}_{seq}"),
         "{folder}_{seq}"},
        {"engine", K::namingEngine, "claude", NamingEngine::claude, "claude"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const QString key = AppSettings::keyName(c.key);
        for (const auto &[otherKey, value] : c.alsoStored)
            f.store.setValue(otherKey, value);
        // A plain text value is present at start-up in every case, so the store always holds
        // something that the case then changes or removes before reload.
        f.store.setString(key, "start-up value");
        f.start();
        if (c.stored.isValid())
            f.store.setValue(key, c.stored);
        else
            f.store.remove(key);
        f.written.clear();

        f.settings->reload(key);
        // Data that no longer decodes is kept beside the key before it is overwritten.
        const QString aside = key + ".unreadable";
        // removeAll returns how many entries it dropped; the aside write is checked and then taken
        // out, so the write log is left holding only the key itself.
        if (f.written.removeAll(aside) > 0) {
            EXPECT_EQ(f.store.value(aside), DefaultsStore::normalized(c.stored));
        }
        EXPECT_TRUE(f.settings->value(c.key) == c.expected);
        // Both sides pass through normalized, the form the store keeps, before they are compared.
        EXPECT_EQ(f.store.value(key), DefaultsStore::normalized(c.written));
        // Removing a key that is already absent changes nothing in the store.
        EXPECT_EQ(f.written, c.written.isValid() ? QStringList{key} : QStringList());
        // Reload announces the key exactly once in every case, even when the value ends as its
        // default.
        EXPECT_EQ(f.announced, QStringList{key});
        for (const auto &[otherKey, value] : c.alsoStored)
            EXPECT_EQ(f.store.value(otherKey), DefaultsStore::normalized(value));
    }
}

TEST(Reload, DoesNotBackfillPresetsOrTouchOtherKeys)
{
    SettingsPreset preset;
    preset.name = "Without feeds";
    Fixture f;
    f.store.setBool("useEventKit", false);
    f.start();
    // The preset is stored after start and has no feeds, while the live settings hold a
    // feeds-related setting of their own.
    f.store.setData("presets", records::encodeList(QList<SettingsPreset>{preset}));
    f.written.clear();

    f.settings->reload("presets");
    ASSERT_EQ(f.settings->get(settingkeys::presets).size(), 1);
    EXPECT_EQ(f.settings->get(settingkeys::presets)[0], preset);
    // Feeds stay absent instead of being filled in from the live settings.
    EXPECT_EQ(f.settings->get(settingkeys::presets)[0].icsFeeds, std::nullopt);
    // Only the reloaded key is written; the stored useEventKit value is not touched.
    EXPECT_EQ(f.written, QStringList{"presets"});
}
