/*
 * Tests how AppSettings captures, applies, saves, sorts and deletes settings presets, each over a
 * MemoryDefaultsStore whose change signals are logged. A PresetWorld pairs a store with the
 * settings built on it and records every key written, so tests can check both the resulting values
 * and the exact writes and their order. makePreset snapshots the current settings into a preset
 * with a fresh id, and apply writes a preset's fields back in the fixed applyOrder before setting
 * the active name. savePreset and deletePreset edit the stored preset list. Tests clear the write
 * log right before the call under test so setup writes are not counted.
 */
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"

#include <QMap>

#include <functional>
#include <gtest/gtest.h>

namespace sk = settingkeys;

namespace {

// Settings over a store in memory, with a log of every key the store was asked to write.
struct PresetWorld {
    // Declared before settings so it is constructed first; settings is built over it by reference.
    MemoryDefaultsStore store;
    // Reads its initial values from the empty store, so a fresh world starts at the defaults.
    AppSettings settings{store};
    QStringList writes;

    PresetWorld()
    {
        // Each changed emission appends one entry, so writing a key twice logs it twice and the
        // log keeps the order of writes.
        QObject::connect(&store, &DefaultsStore::changed,
                         [this](const QString &key) { writes.append(key); });
    }
    // count returns a size type; the cast lets tests compare it with plain int literals such as 0
    // and 1.
    int writesOf(const QString &key) const { return static_cast<int>(writes.count(key)); }
};

// Every setting a preset holds, set to something other than its default.
void setNonDefaults(AppSettings &s)
{
    // Values here must all differ from the defaults, so a round trip that dropped a field would
    // show up as a mismatch.
    s.set(sk::destinationPath, QStringLiteral("/media/photos"));
    s.set(sk::concurrentFiles, 9);
    s.set(sk::preserveFolderStructure, true);
    s.set(sk::verifyMode, VerifyMode::checksum);
    s.set(sk::allowedExtensions, QStringList{"cr3", "mp4"});
    s.set(sk::afterCopyOpenFinder, false);
    s.set(sk::afterCopyDeleteOriginals, true);
    s.set(sk::afterCopyEject, false);
    s.set(sk::afterCopyNotify, false);
    s.set(sk::extraDestinations, QStringList{"/media/mirror"});
    s.set(sk::namingEngine, NamingEngine::claude);
    s.set(sk::folderNameTemplate, QStringLiteral("{date} {name}"));
    s.set(sk::renameEnabled, true);
    s.set(sk::renamePattern, QStringLiteral("{seq}"));
    s.set(sk::timeShiftDays, -1);
    s.set(sk::timeShiftHours, 3);
    s.set(sk::timeShiftMinutes, 45);
    s.set(sk::primaryKinds, QStringList{"raw"});
    s.set(sk::mirrorKinds, MirrorKinds{{"/media/mirror", {"jpg", "video"}}});
    s.set(sk::copyOneCardAtATime, false);
    s.set(sk::concurrentFilesAutomatic, false);
    s.set(sk::autoCreateTaskOnInsert, false);
    s.set(sk::autoStartCopy, true);
    s.set(sk::excludedNameCharacters, QStringLiteral("#"));
    s.set(sk::excludedNameWords, QStringLiteral("session"));
    s.set(sk::useEventKit, false);
    s.set(sk::icsFeeds, QList<ICSFeed>{{QUuid::createUuid(), "Bookings", "https://cal/x.ics"}});
    s.set(sk::typeSubfoldersEnabled, true);
    s.set(sk::jpegSubfolderName, QStringLiteral("JPEG"));
    s.set(sk::rawSubfolderName, QStringLiteral("Negatives"));
    s.set(sk::videoSubfolderName, QStringLiteral("Clips"));
}

// The keys apply writes, in the order observers see them.
const QStringList applyOrder{"destinationPath",
                             "concurrentFiles",
                             "preserveFolderStructure",
                             "verifyMode",
                             "allowedExtensions",
                             "afterCopyOpenFinder",
                             "afterCopyDeleteOriginals",
                             "afterCopyEject",
                             "afterCopyNotify",
                             "extraDestinations",
                             "namingEngine",
                             "folderNameTemplate",
                             "renameEnabled",
                             "renamePattern",
                             "timeShiftDays",
                             "timeShiftHours",
                             "timeShiftMinutes",
                             "primaryKinds",
                             "mirrorKinds",
                             "copyOneCardAtATime",
                             "concurrentFilesAutomatic",
                             "autoCreateTaskOnInsert",
                             "autoStartCopy",
                             "excludedNameCharacters",
                             "excludedNameWords",
                             "useEventKit",
                             "icsFeeds",
                             "typeSubfoldersEnabled",
                             "jpegSubfolderName",
                             "rawSubfolderName",
                             "videoSubfolderName",
                             "activePresetName"};

// Only name and the two mode texts are set, so every other field keeps whatever a default
// SettingsPreset holds. The delete test relies on each call producing a distinct id, since two
// "Wedding" presets built here are treated as different.
SettingsPreset namedPreset(const QString &name)
{
    SettingsPreset preset;
    preset.name = name;
    // Valid mode texts, so apply reads them without falling back.
    preset.verifyMode = QStringLiteral("xxhash");
    preset.namingEngine = QStringLiteral("auto");
    return preset;
}

// Keeps list order, so sort and save results can be compared as one list of names.
QStringList presetNames(const QList<SettingsPreset> &presets)
{
    QStringList names;
    for (const SettingsPreset &preset : presets)
        names.append(preset.name);
    return names;
}

} // namespace

// Round trip: settings to preset, preset applied to another store, then read back.
TEST(Presets, MadePresetAppliedElsewhereReproducesEverySetting)
{
    PresetWorld source;
    setNonDefaults(source.settings);
    const SettingsPreset made = source.settings.makePreset(QStringLiteral("Weddings"));
    EXPECT_EQ(made.name, QStringLiteral("Weddings"));
    EXPECT_EQ(made.verifyMode, QStringLiteral("checksum"));
    EXPECT_EQ(made.namingEngine, QStringLiteral("claude"));
    // Each makePreset call draws a new id even for the same name and settings, which is why later
    // comparisons copy the id over first.
    EXPECT_NE(made.id, source.settings.makePreset(QStringLiteral("Weddings")).id);
    // Making a preset changes nothing.
    EXPECT_TRUE(source.settings.get(sk::presets).isEmpty());

    // A separate world whose settings start at the defaults, so every matching field must have
    // come from apply.
    PresetWorld target;
    target.settings.apply(made);
    SettingsPreset again = target.settings.makePreset(made.name);
    // The ids differ by construction; overwriting one leaves a comparison of the settings and name
    // alone.
    again.id = made.id;
    EXPECT_EQ(again, made);
    EXPECT_EQ(target.settings.get(sk::activePresetName), QStringLiteral("Weddings"));
    // Written through: a fresh load of the same store sees the preset's settings.
    AppSettings reloaded(target.store);
    SettingsPreset fromStore = reloaded.makePreset(made.name);
    fromStore.id = made.id;
    EXPECT_EQ(fromStore, made);
}

// A preset missing optional fields must reset each of them to its default, except the two calendar
// fields, which stay untouched.
TEST(Presets, ApplyFallsBackForEachAbsentOptionalField)
{
    PresetWorld source;
    setNonDefaults(source.settings);
    SettingsPreset old = source.settings.makePreset(QStringLiteral("Old"));
    // A preset saved before these fields existed.
    old.typeSubfoldersEnabled.reset();
    old.jpegSubfolderName.reset();
    old.rawSubfolderName.reset();
    old.videoSubfolderName.reset();
    old.timeShiftMinutes.reset();
    old.primaryKinds.reset();
    old.mirrorKinds.reset();
    old.copyOneCardAtATime.reset();
    old.concurrentFilesAutomatic.reset();
    old.useEventKit.reset();
    old.icsFeeds.reset();
    old.excludedNameCharacters.reset();
    old.excludedNameWords.reset();

    PresetWorld world;
    // These values differ from the fallbacks, so a field that was reset can be told from one that
    // was left alone.
    world.settings.set(sk::useEventKit, false);
    const QList<ICSFeed> feeds{{QUuid::createUuid(), "Studio", "https://studio/cal.ics"}};
    world.settings.set(sk::icsFeeds, feeds);
    // For example typeSubfoldersEnabled is true here, and applying the old preset must turn it
    // back to false.
    world.settings.set(sk::typeSubfoldersEnabled, true);
    world.settings.set(sk::timeShiftMinutes, 12);
    world.settings.set(sk::excludedNameWords, QStringLiteral("x"));
    // Drops the setup writes so the counts below cover only apply.
    world.writes.clear();
    world.settings.apply(old);

    struct Row {
        SettingKey key;
        SettingValue expected;
    };
    const std::vector<Row> rows{
        {SettingKey::typeSubfoldersEnabled, false},
        {SettingKey::jpegSubfolderName, QString("Original JPGs")},
        {SettingKey::rawSubfolderName, QString("RAW")},
        {SettingKey::videoSubfolderName, QString("Video")},
        {SettingKey::timeShiftMinutes, qint64(0)},
        {SettingKey::primaryKinds, QStringList()},
        {SettingKey::mirrorKinds, MirrorKinds()},
        {SettingKey::copyOneCardAtATime, true},
        {SettingKey::concurrentFilesAutomatic, true},
        {SettingKey::useEventKit, false}, // left as it was
        {SettingKey::icsFeeds, feeds},    // left as it was
        {SettingKey::excludedNameCharacters, QString("'&-")},
        {SettingKey::excludedNameWords, QString()},
    };
    // For each row the value must match and the key must be written exactly once, or zero times
    // for the two untouched keys.
    for (const Row &row : rows) {
        const QString key = AppSettings::keyName(row.key);
        EXPECT_TRUE(world.settings.value(row.key) == row.expected) << qPrintable(key);
        // useEventKit and icsFeeds are the only absent fields apply skips instead of resetting.
        const bool untouched = key == "useEventKit" || key == "icsFeeds";
        EXPECT_EQ(world.writesOf(key), untouched ? 0 : 1) << qPrintable(key);
    }
    // applyOrder has 32 keys; skipping useEventKit and icsFeeds leaves 30 writes.
    EXPECT_EQ(world.writes.size(), applyOrder.size() - 2);
}

// apply writes every key even when its value is already current, and never adds to the stored
// preset list.
TEST(Presets, ApplyingTwiceWritesEveryKeyTwiceInOrder)
{
    PresetWorld source;
    setNonDefaults(source.settings);
    const SettingsPreset preset = source.settings.makePreset(QStringLiteral("Studio"));

    PresetWorld world;
    world.settings.apply(preset);
    // The second apply writes the same values, yet the log must again hold all 32 keys in the same
    // order.
    EXPECT_EQ(world.writes, applyOrder);
    const SettingsPreset afterOnce = world.settings.makePreset(preset.name);

    world.writes.clear();
    world.settings.apply(preset);
    EXPECT_EQ(world.writes, applyOrder);
    SettingsPreset afterTwice = world.settings.makePreset(preset.name);
    afterTwice.id = afterOnce.id;
    // Applying again changes no value; only the fresh id differs, so it is copied over first.
    EXPECT_EQ(afterTwice, afterOnce);
    EXPECT_TRUE(world.settings.get(sk::presets).isEmpty());
}

// Mode texts are matched case-sensitively; anything else falls back to xxhash for verifying and
// automatic for naming.
TEST(Presets, ApplyReadsModeTextsExactly)
{
    struct Row {
        QString verifyText;
        VerifyMode verify;
        QString engineText;
        NamingEngine engine;
    };
    const std::vector<Row> rows{
        {"size", VerifyMode::size, "onDevice", NamingEngine::onDevice},
        {"checksum", VerifyMode::checksum, "claude", NamingEngine::claude},
        {"xxhash", VerifyMode::xxhash, "off", NamingEngine::off},
        {"SIZE", VerifyMode::xxhash, "OnDevice", NamingEngine::automatic},
        {"Checksum", VerifyMode::xxhash, "Claude", NamingEngine::automatic},
        {"sha256", VerifyMode::xxhash, "ondevice", NamingEngine::automatic},
        {"", VerifyMode::xxhash, "", NamingEngine::automatic},
    };
    for (const Row &row : rows) {
        PresetWorld world;
        // Setup picks size and off, which differ from both fallbacks, so a fallback shows as a
        // change.
        world.settings.set(sk::verifyMode, VerifyMode::size);
        world.settings.set(sk::namingEngine, NamingEngine::off);
        SettingsPreset preset = namedPreset("P");
        preset.verifyMode = row.verifyText;
        preset.namingEngine = row.engineText;
        world.settings.apply(preset);
        EXPECT_EQ(world.settings.get(sk::verifyMode), row.verify) << qPrintable(row.verifyText);
        EXPECT_EQ(world.settings.get(sk::namingEngine), row.engine) << qPrintable(row.engineText);
        // The store must hold the raw text of the resulting mode, fallback included, not the
        // preset's original text.
        EXPECT_EQ(world.store.stringValue("verifyMode"), rawValue(row.verify));
    }
}

// A concurrency of 0 from a preset is stored as is, while reading paths treat it differently.
TEST(Presets, ApplyStoresConcurrentFilesUnclamped)
{
    PresetWorld world;
    SettingsPreset preset = namedPreset("Zero");
    preset.concurrentFiles = 0;
    world.settings.apply(preset);
    EXPECT_EQ(world.settings.get(sk::concurrentFiles), 0);
    EXPECT_EQ(world.store.integerValue("concurrentFiles"), 0);
    // snapshot is given a lookup that always returns nullopt, and reports 1 for the stored 0.
    EXPECT_EQ(world.settings.snapshot([](const QString &) { return std::nullopt; }).concurrentFiles,
              1);
    // The next start reads a stored 0 as the default.
    AppSettings next(world.store);
    // A new AppSettings over the same store reads the stored 0 as the default of 5.
    EXPECT_EQ(next.get(sk::concurrentFiles), 5);
}

// Saving removes every preset whose name equals the new one ignoring case, then inserts the new
// one and keeps the list sorted.
TEST(Presets, SaveReplacesNamesEqualIgnoringCase)
{
    PresetWorld world;
    // Both "Wedding" and "WEDDING" match "wedding" ignoring case, so both are dropped and one
    // entry replaces them.
    const QList<SettingsPreset> before{namedPreset("zebra"), namedPreset("Wedding"),
                                       namedPreset("Alpha"), namedPreset("WEDDING")};
    world.settings.set(sk::presets, before);
    world.settings.set(sk::destinationPath, QStringLiteral("/media/new"));
    world.writes.clear();

    world.settings.savePreset(QStringLiteral("wedding"));

    const QList<SettingsPreset> &after = world.settings.get(sk::presets);
    // Four presets minus two matches plus one new gives three, sorted ignoring case.
    EXPECT_EQ(presetNames(after), (QStringList{"Alpha", "wedding", "zebra"}));
    EXPECT_NE(after[1].id, before[1].id);
    EXPECT_NE(after[1].id, before[3].id);
    EXPECT_EQ(after[1].destinationPath, QStringLiteral("/media/new"));
    // Untouched presets keep their ids: Alpha was before[2] and zebra was before[0].
    EXPECT_EQ(after[0].id, before[2].id);
    EXPECT_EQ(after[2].id, before[0].id);
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("wedding"));
    // Save writes the preset list three times before setting the active name; the test pins that
    // exact sequence.
    EXPECT_EQ(world.writes, (QStringList{"presets", "presets", "presets", "activePresetName"}));
    // Decoding the stored bytes must yield the same list the settings hold, so the in-memory list
    // and the store agree.
    const auto stored = records::decodeList<SettingsPreset>(*world.store.dataValue("presets"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value(), after);
}

// Saving a new name leaves the existing presets as they are.
TEST(Presets, SaveUnderNewNameKeepsTheOthers)
{
    PresetWorld world;
    world.settings.savePreset(QStringLiteral("Studio"));
    const SettingsPreset studio = world.settings.get(sk::presets).first();
    // Applying Studio also makes it the active preset; the later save under another name must not
    // rewrite it.
    world.settings.apply(studio);
    world.settings.set(sk::concurrentFiles, 3);
    world.settings.savePreset(QStringLiteral("Events"));

    const QList<SettingsPreset> &list = world.settings.get(sk::presets);
    // "Events" sorts before "Studio", so the new preset lands at index 0.
    EXPECT_EQ(presetNames(list), (QStringList{"Events", "Studio"}));
    EXPECT_EQ(list[1], studio);
    EXPECT_EQ(list[0].concurrentFiles, 3);
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("Events"));
}

// Rows trace the comparison: "Shoot 10" comes before "Shoot 9" because '1' sorts before '9', and b
// and B compare equal, so they keep their input order.
TEST(Presets, SortIgnoresCaseComparesDigitsAsCharactersAndIsStable)
{
    struct Row {
        QStringList input;
        QStringList sorted;
    };
    const std::vector<Row> rows{
        {{"cherry", "Banana", "apple"}, {"apple", "Banana", "cherry"}},
        {{"Shoot 9", "Shoot 10"}, {"Shoot 10", "Shoot 9"}},
        {{"b", "a", "B"}, {"a", "b", "B"}},
        {{"B", "a", "b"}, {"a", "B", "b"}},
        {{"", "x"}, {"", "x"}},
    };
    for (const Row &row : rows) {
        QList<SettingsPreset> presets;
        for (const QString &name : row.input)
            presets.append(namedPreset(name));
        // Sorts in place; the input order of presets that compare equal is the only tie-breaker.
        AppSettings::sortPresets(presets);
        EXPECT_EQ(presetNames(presets), row.sorted) << qPrintable(row.input.join(','));
    }
}

// Deleting removes every preset sharing the deleted id, and clears the active name only on an
// exact, case-sensitive match.
TEST(Presets, DeleteRemovesByIdAndClearsAnExactlyMatchingActiveName)
{
    const SettingsPreset wedding = namedPreset("Wedding");
    // Shares wedding's id under another name, so deleting wedding removes it too.
    SettingsPreset sameId = namedPreset("Copy of Wedding");
    sameId.id = wedding.id;
    // Same name as wedding but its own id, so it survives.
    const SettingsPreset sameName = namedPreset("Wedding");
    const SettingsPreset other = namedPreset("Studio");

    struct Row {
        const char *what;
        QList<SettingsPreset> list;
        std::optional<QString> active;
        SettingsPreset deleted;
        QList<SettingsPreset> remaining;
        std::optional<QString> activeAfter;
    };
    const std::vector<Row> rows{
        {"active name differs in case", {wedding, other}, "wedding", wedding, {other}, "wedding"},
        {"active name equal", {other, wedding}, "Wedding", wedding, {other}, std::nullopt},
        {"id shared, name shared",
         {wedding, sameName, sameId, other},
         "Studio",
         wedding,
         {sameName, other},
         "Studio"},
        {"unknown id",
         {wedding, other},
         std::nullopt,
         namedPreset("Wedding"),
         {wedding, other},
         std::nullopt},
    };
    // Each row starts from a fresh world so earlier deletions cannot leak into it.
    for (const Row &row : rows) {
        PresetWorld world;
        world.settings.set(sk::presets, row.list);
        world.settings.set(sk::activePresetName, row.active);
        // Drops setup writes so the count below sees only deletePreset's own writes.
        world.writes.clear();

        world.settings.deletePreset(row.deleted);

        EXPECT_EQ(world.settings.get(sk::presets), row.remaining) << row.what;
        EXPECT_EQ(world.settings.get(sk::activePresetName), row.activeAfter) << row.what;
        // The list is written exactly once per delete, even when no id matches and nothing is
        // removed.
        EXPECT_EQ(world.writesOf("presets"), 1) << row.what;
        // A cleared active name removes the key from the store rather than writing an empty value.
        EXPECT_EQ(world.store.contains("activePresetName"), row.activeAfter.has_value())
            << row.what;
    }
}
