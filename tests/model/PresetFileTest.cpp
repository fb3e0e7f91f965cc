// The preset export file: every field round-trips, an independent property-list reader reads
// what we write, and malformed or hostile files are refused without touching the settings.
#include "model/AppSettings.h"
#include "model/PresetEditing.h"
#include "model/PresetFile.h"
#include "platform/DefaultsStore.h"
#include "platform/Text.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace sk = settingkeys;

namespace {

// A preset holding every field, with texts that need escaping or care.
SettingsPreset fullPreset()
{
    // The values are extreme or awkward, so any field the encoder drops, truncates, re-escapes or
    // normalises shows up as a round-trip mismatch.
    SettingsPreset p;
    p.id = QUuid(QStringLiteral("{6F0C1F2A-9B7E-4C1D-8E55-0A1B2C3D4E5F}"));
    p.name = QStringLiteral("  Weddings & <Portraits> \"2024\" 📷 ");
    p.destinationPath = QStringLiteral("/media/Photo Drive/Jobs ]]> &amp;");
    // The qint64 maximum here and the minimum in timeShiftDays check that integers are written in
    // full decimal and read back without overflow.
    p.concurrentFiles = std::numeric_limits<qint64>::max();
    p.preserveFolderStructure = true;
    p.verifyMode = QStringLiteral("not-a-mode"); // kept as it stands
    // An empty item and a non-ASCII item must both survive inside a list.
    p.allowedExtensions = {QStringLiteral("cr3"), QStringLiteral("ÄRW"), QString()};
    p.afterCopyOpenFinder = true;
    p.afterCopyDeleteOriginals = false;
    p.afterCopyEject = true;
    p.afterCopyNotify = false;
    p.extraDestinations = {QStringLiteral("/media/mirror one"), QStringLiteral("/mnt/b")};
    p.namingEngine = QStringLiteral("claude");
    // Carriage return, line feed and tab check that white space inside a string is kept as
    // written. Python's writer changes the carriage return, so the rewrite test removes it.
    p.folderNameTemplate = QStringLiteral("{date} - {name}\r\n{type}\tx");
    p.renameEnabled = true;
    p.renamePattern = QStringLiteral("{folder}_{seq}");
    p.timeShiftDays = std::numeric_limits<qint64>::min();
    p.timeShiftHours = -23;
    p.autoCreateTaskOnInsert = false;
    p.autoStartCopy = true;
    p.typeSubfoldersEnabled = false;
    p.jpegSubfolderName = QStringLiteral("Original JPGs");
    p.rawSubfolderName = QString(); // present but empty
    p.videoSubfolderName = QStringLiteral("Vidéo");
    p.timeShiftMinutes = -59;
    p.primaryKinds = QStringList{QStringLiteral("raw"), QStringLiteral("jpg")};
    // Map keys are full paths with spaces and a trailing slash. One value is an empty list, which
    // the good file still carries as an empty array.
    p.mirrorKinds = QMap<QString, QStringList>{
        {QStringLiteral("/media/mirror one/sub folder/"), {QStringLiteral("video")}},
        {QStringLiteral("/mnt/b"), {}}};
    p.copyOneCardAtATime = true;
    p.concurrentFilesAutomatic = false;
    p.useEventKit = false;
    // The second feed has an empty name and URL, which covers empty strings inside a nested
    // dictionary.
    p.icsFeeds = QList<ICSFeed>{
        {QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}")), QStringLiteral("Studio"),
         QStringLiteral("https://x/a.ics?a=1&b=2")},
        {QUuid(QStringLiteral("{AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE}")), QString(), QString()}};
    // Characters with meaning in XML check escaping in the optional fields as well.
    p.excludedNameCharacters = QStringLiteral("'&-<");
    p.excludedNameWords = QStringLiteral("pickup, viewing");
    return p;
}

// The same preset without any of the optional fields.
SettingsPreset bare()
{
    // Resetting all thirteen optional fields leaves only the twenty required keys that the
    // key-count test expects.
    SettingsPreset p = fullPreset();
    p.typeSubfoldersEnabled.reset();
    p.jpegSubfolderName.reset();
    p.rawSubfolderName.reset();
    p.videoSubfolderName.reset();
    p.timeShiftMinutes.reset();
    p.primaryKinds.reset();
    p.mirrorKinds.reset();
    p.copyOneCardAtATime.reset();
    p.concurrentFilesAutomatic.reset();
    p.useEventKit.reset();
    p.icsFeeds.reset();
    p.excludedNameCharacters.reset();
    p.excludedNameWords.reset();
    return p;
}

// Uses EXPECT rather than ASSERT because ASSERT only works in functions returning void. On failure
// the caller gets an empty array, and its own checks then fail.
QByteArray encoded(const SettingsPreset &preset)
{
    const auto bytes = presetfile::encode(preset);
    EXPECT_TRUE(bytes.ok()) << bytes.error().message.toStdString();
    return bytes.ok() ? *bytes : QByteArray();
}

// How the independent reader below describes a value: each tagged with its type.
QJsonValue tagged(const QString &s) { return QJsonObject{{"str", s}}; }
// Integers are carried as decimal text, matching str(v) in the Python reader, so 64-bit extremes
// never pass through a JSON number.
QJsonValue tagged(qint64 i) { return QJsonObject{{"int", QString::number(i)}}; }
QJsonValue tagged(bool b) { return QJsonObject{{"bool", b}}; }
QJsonValue tagged(const QStringList &list)
{
    QJsonArray items;
    for (const QString &s : list)
        items.append(tagged(s));
    return QJsonObject{{"array", items}};
}
// Dictionary keys become object keys. QJsonObject comparison does not depend on key order, so the
// order Python reads them in does not matter.
QJsonValue tagged(const QMap<QString, QStringList> &map)
{
    QJsonObject dict;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        dict.insert(it.key(), tagged(it.value()));
    return QJsonObject{{"dict", dict}};
}
// Each feed is expected as a dictionary of exactly id, name and urlString, with the id in the text
// form the encoder uses.
QJsonValue tagged(const QList<ICSFeed> &feeds)
{
    QJsonArray items;
    for (const ICSFeed &feed : feeds)
        items.append(QJsonObject{
            {"dict", QJsonObject{{"id", tagged(text::uuidText(feed.id))},
                                 {"name", tagged(feed.name)},
                                 {"urlString", tagged(feed.urlString)}}}});
    return QJsonObject{{"array", items}};
}

// Matches the file layout: the twenty required keys are always present, and optional ones only
// when set. A value written for an absent field would fail the comparison.
QJsonObject expectedTree(const SettingsPreset &p)
{
    QJsonObject d{{"id", tagged(text::uuidText(p.id))},
                  {"name", tagged(p.name)},
                  {"destinationPath", tagged(p.destinationPath)},
                  {"concurrentFiles", tagged(p.concurrentFiles)},
                  {"preserveFolderStructure", tagged(p.preserveFolderStructure)},
                  {"verifyMode", tagged(p.verifyMode)},
                  {"allowedExtensions", tagged(p.allowedExtensions)},
                  {"afterCopyOpenFinder", tagged(p.afterCopyOpenFinder)},
                  {"afterCopyDeleteOriginals", tagged(p.afterCopyDeleteOriginals)},
                  {"afterCopyEject", tagged(p.afterCopyEject)},
                  {"afterCopyNotify", tagged(p.afterCopyNotify)},
                  {"extraDestinations", tagged(p.extraDestinations)},
                  {"namingEngine", tagged(p.namingEngine)},
                  {"folderNameTemplate", tagged(p.folderNameTemplate)},
                  {"renameEnabled", tagged(p.renameEnabled)},
                  {"renamePattern", tagged(p.renamePattern)},
                  {"timeShiftDays", tagged(p.timeShiftDays)},
                  {"timeShiftHours", tagged(p.timeShiftHours)},
                  {"autoCreateTaskOnInsert", tagged(p.autoCreateTaskOnInsert)},
                  {"autoStartCopy", tagged(p.autoStartCopy)}};
    // Generic lambda over the std::optional fields: it tests for a value and tags the contained
    // type through the matching overload.
    const auto add = [&d](const char *key, const auto &value) {
        if (value)
            d.insert(QLatin1String(key), tagged(*value));
    };
    add("typeSubfoldersEnabled", p.typeSubfoldersEnabled);
    add("jpegSubfolderName", p.jpegSubfolderName);
    add("rawSubfolderName", p.rawSubfolderName);
    add("videoSubfolderName", p.videoSubfolderName);
    add("timeShiftMinutes", p.timeShiftMinutes);
    add("primaryKinds", p.primaryKinds);
    add("mirrorKinds", p.mirrorKinds);
    add("copyOneCardAtATime", p.copyOneCardAtATime);
    add("concurrentFilesAutomatic", p.concurrentFilesAutomatic);
    add("useEventKit", p.useEventKit);
    add("icsFeeds", p.icsFeeds);
    add("excludedNameCharacters", p.excludedNameCharacters);
    add("excludedNameWords", p.excludedNameWords);
    return QJsonObject{{"dict", d}};
}

// Loads the file with plistlib in XML format only and retags every value as the tagged overloads
// do. bool is checked before int because Python's bool is a subclass of int. Any other type, such
// as real, date or data, becomes "other" and can never match.
const char *pythonReader = R"PY(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    root = plistlib.load(f, fmt=plistlib.FMT_XML)
def tag(v):
    if isinstance(v, bool): return {"bool": v}
    if isinstance(v, int): return {"int": str(v)}
    if isinstance(v, str): return {"str": v}
    if isinstance(v, list): return {"array": [tag(x) for x in v]}
    if isinstance(v, dict): return {"dict": {k: tag(x) for k, x in v.items()}}
    return {"other": repr(v)}
sys.stdout.write(json.dumps(tag(root)))
)PY";

// store is declared first, so it is constructed before the settings built on it and destroyed
// after them.
struct World {
    MemoryDefaultsStore store;
    AppSettings settings{store};
};

// Each call gets a fresh random id, which keeps same-named presets apart for the id-based code
// under test.
SettingsPreset named(const QString &name)
{
    SettingsPreset p = bare();
    p.id = QUuid::createUuid();
    p.name = name;
    return p;
}

QStringList namesOf(const QList<SettingsPreset> &presets)
{
    QStringList names;
    for (const SettingsPreset &p : presets)
        names.append(p.name);
    return names;
}

} // namespace

TEST(PresetFile, EveryFieldRoundTrips)
{
    // Both presets must decode to an equal value: an absent optional has to come back absent, not
    // empty.
    for (const SettingsPreset &preset : {fullPreset(), bare()}) {
        const auto decoded = presetfile::decode(encoded(preset));
        ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
        EXPECT_EQ(*decoded, preset);
    }
    // Absent optional keys are left out entirely; an empty list is still written.
    const QByteArray bareFile = encoded(bare());
    EXPECT_FALSE(bareFile.contains("timeShiftMinutes"));
    // No null-like element stands in for an absent field.
    EXPECT_FALSE(bareFile.contains("<null"));
    SettingsPreset empty = bare();
    empty.extraDestinations.clear();
    // The exact tab and newline layout is part of this check, so a change to the writer's
    // indentation breaks it.
    EXPECT_TRUE(encoded(empty).contains("<key>extraDestinations</key>\n\t<array>\n\t</array>"));
}

TEST(PresetFile, AMadePresetWritesAllThirtyThreeKeys)
{
    World world;
    const QByteArray file = encoded(world.settings.makePreset(QStringLiteral("Studio")));
    // A preset made from settings fills all thirteen optional fields. Nested keys sit deeper, so
    // counting newline-tab-key counts only top-level keys: 20 required plus 13 optional.
    EXPECT_EQ(file.count("\n\t<key>"), 33);
    EXPECT_EQ(encoded(bare()).count("\n\t<key>"), 20);
}

TEST(PresetFile, AnIndependentReaderReadsEveryFieldAsWritten)
{
    // Without python3 the test is skipped rather than failed.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the check with Python's plistlib is skipped";
    QTemporaryDir folder;
    for (const SettingsPreset &preset : {fullPreset(), bare()}) {
        const QString path = folder.filePath(QStringLiteral("preset.xml"));
        // write returns no value on success and an error otherwise. The same path is overwritten
        // on the second pass.
        ASSERT_EQ(presetfile::write(preset, path), std::nullopt);
        QProcess reader;
        // The script is passed through -c, and the file path becomes sys.argv[1].
        reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(pythonReader), path});
        // A hung interpreter fails the test after 30 seconds instead of blocking it.
        ASSERT_TRUE(reader.waitForFinished(30000));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        const QJsonDocument read = QJsonDocument::fromJson(reader.readAllStandardOutput());
        // On a mismatch both trees are printed as indented JSON, so the differing field can be
        // found.
        EXPECT_EQ(read.object(), expectedTree(preset))
            << read.toJson().toStdString() << "\nexpected\n"
            << QJsonDocument(expectedTree(preset)).toJson().toStdString();
    }
}

TEST(PresetFile, ReadsWhatAnIndependentWriterWrites)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed: the check with Python's plistlib is skipped";
    // Python's writer turns a carriage return into a line feed, so this preset holds none.
    SettingsPreset preset = fullPreset();
    preset.folderNameTemplate.remove(u'\r');
    QTemporaryDir folder;
    const QString mine = folder.filePath(QStringLiteral("mine.xml"));
    const QString theirs = folder.filePath(QStringLiteral("theirs.xml"));
    ASSERT_EQ(presetfile::write(preset, mine), std::nullopt);
    QProcess rewrite;
    // sort_keys=True and Python's own layout give a different key order and white space, so read
    // must accept both.
    rewrite.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import plistlib,sys\n"
                                          "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                                          "plistlib.dump(d,open(sys.argv[2],'wb'),sort_keys=True)"),
                           mine, theirs});
    ASSERT_TRUE(rewrite.waitForFinished(30000));
    ASSERT_EQ(rewrite.exitCode(), 0) << rewrite.readAllStandardError().toStdString();
    // Goes through read on the rewritten file rather than decode on bytes, which also covers the
    // file-reading path.
    const auto decoded = presetfile::read(theirs);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, preset);
}

TEST(PresetFile, ExportRefusesTextsTheFormatCannotCarry)
{
    struct Case {
        const char *what;
        // spoil puts one text the format cannot carry into an otherwise valid preset.
        std::function<void(SettingsPreset &)> spoil;
        const char *field;
    };
    // Each error message must begin with the path of the bad field. List items carry their index,
    // and feed members carry an index and a member name. A bad map key is reported only as
    // mirrorKinds.
    const Case cases[] = {
        {"NUL in the name", [](SettingsPreset &p) { p.name = QString(QChar(0)) + "x"; }, "name"},
        {"a control character", [](SettingsPreset &p) { p.renamePattern = "a\x01"; },
         "renamePattern"},
        {"U+FFFF", [](SettingsPreset &p) { p.destinationPath = QString(QChar(0xFFFF)); },
         "destinationPath"},
        {"an unpaired surrogate", [](SettingsPreset &p) { p.excludedNameWords = QString(QChar(0xD800)); },
         "excludedNameWords"},
        {"a bad list item",
         [](SettingsPreset &p) { p.allowedExtensions = {"ok", QString(QChar(0x1B))}; },
         "allowedExtensions[1]"},
        {"a bad folder key",
         [](SettingsPreset &p) {
             p.mirrorKinds = QMap<QString, QStringList>{{QString("/a\x02"), {"raw"}}};
         },
         "mirrorKinds"},
        {"a bad feed name",
         [](SettingsPreset &p) {
             p.icsFeeds = QList<ICSFeed>{{QUuid::createUuid(), QString("\x08"), "u"}};
         },
         "icsFeeds[0].name"},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SettingsPreset preset = fullPreset();
        c.spoil(preset);
        // encode alone already refuses, before any file is involved.
        const auto bytes = presetfile::encode(preset);
        ASSERT_FALSE(bytes.ok()) << c.what;
        EXPECT_TRUE(bytes.error().message.startsWith(QLatin1String(c.field)))
            << c.what << ": " << bytes.error().message.toStdString();
        // Nothing is left behind, and an earlier file stays whole.
        const QString path = folder.filePath(QStringLiteral("out.xml"));
        QFile::remove(path);
        EXPECT_NE(presetfile::write(preset, path), std::nullopt) << c.what;
        EXPECT_FALSE(QFile::exists(path)) << c.what;
        // With a good file in place, the refused write must neither truncate nor replace it, and
        // read still returns the full preset.
        ASSERT_EQ(presetfile::write(fullPreset(), path), std::nullopt);
        EXPECT_NE(presetfile::write(preset, path), std::nullopt);
        EXPECT_EQ(*presetfile::read(path), fullPreset()) << c.what;
    }
}

TEST(PresetFile, ExportFailuresAreReportedAndLeaveTheOldFileWhole)
{
    QTemporaryDir folder;
    // Missing parent folders are not created, and the write reports an error.
    EXPECT_NE(presetfile::write(fullPreset(), folder.filePath(QStringLiteral("no/such/x.xml"))),
              std::nullopt);

    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // A full disk: the old export stays readable and the failure is said.
    auto disk = testsupport::MountHelper::tmpfs(8 * 1024);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    const QString path = disk.mountPoint() + QStringLiteral("/preset.xml");
    // The first, bare export must fit and succeed.
    ASSERT_EQ(presetfile::write(bare(), path), std::nullopt);
    QFile filler(disk.mountPoint() + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    // Writes until a write or a flush fails, so no free space is left.
    while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
    }
    filler.close();
    SettingsPreset big = fullPreset();
    // Two thousand list items make the new file larger than the old one, so it cannot be written
    // on the full disk.
    big.allowedExtensions = QStringList(2000, QStringLiteral("extension"));
    const auto error = presetfile::write(big, path);
    EXPECT_NE(error, std::nullopt);
    // After the failed write the old bare export is still complete and decodes to the same preset.
    const auto kept = presetfile::read(path);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, bare());
}

TEST(PresetFile, MalformedAndHostileFilesAreRefused)
{
    const QByteArray good = encoded(fullPreset());
    // Returns the good file with one substitution. The check that the pattern occurs stops a case
    // from quietly testing the unchanged good file.
    const auto replaced = [&good](const char *from, const char *to) {
        QByteArray copy = good;
        EXPECT_TRUE(copy.contains(from)) << from;
        return copy.replace(from, to);
    };
    const auto keyFor = [](const char *key) { return "<key>" + QByteArray(key) + "</key>"; };
    // Five thousand nested arrays, never closed, make a document far deeper than any preset.
    QByteArray deep = "<?xml version=\"1.0\"?><plist><dict><key>x</key>";
    for (int i = 0; i < 5000; ++i)
        deep += "<array>";
    // The cases cover non-plist input, wrong root shapes, missing or duplicate keys, values of the
    // wrong type, integers one past the 64-bit range, bad UUIDs, entity declarations and
    // references, deep nesting, oversized input and trailing content. Most differ from the good
    // file in one place.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not XML", "name = Weddings\n"},
        {"JSON", R"({"id": "x", "name": "Weddings"})"},
        {"binary property list", QByteArray("bplist00") + QByteArray(40, '\0')},
        {"truncated", good.left(good.size() / 2)},
        {"root is an array", "<plist version=\"1.0\"><array/></plist>"},
        {"root is a string", "<plist version=\"1.0\"><string>x</string></plist>"},
        {"not a plist root", replaced("<plist version=\"1.0\">", "<rss>").replace("</plist>", "</rss>")},
        {"two root values", replaced("</dict>\n</plist>", "</dict><dict/></plist>")},
        {"missing required key", replaced("<key>autoStartCopy</key>", "<key>autoStartCopyX</key>")},
        {"bool as string", replaced(keyFor("autoStartCopy") + "\n\t<true/>",
                                    keyFor("autoStartCopy") + "<string>true</string>")},
        {"integer as string",
         replaced("<integer>-23</integer>", "<string>-23</string>")},
        {"integer as real", replaced("<integer>-23</integer>", "<real>-23</real>")},
        {"integer too large",
         replaced("<integer>9223372036854775807</integer>",
                  "<integer>9223372036854775808</integer>")},
        {"integer too small",
         replaced("<integer>-9223372036854775808</integer>",
                  "<integer>-9223372036854775809</integer>")},
        {"integer not decimal", replaced("<integer>-23</integer>", "<integer>0x17</integer>")},
        {"integer empty", replaced("<integer>-23</integer>", "<integer></integer>")},
        {"integer fraction", replaced("<integer>-23</integer>", "<integer>-23.5</integer>")},
        {"optional of wrong type", replaced("<integer>-59</integer>", "<string>-59</string>")},
        {"list holding a number",
         replaced("<string>cr3</string>", "<integer>3</integer>")},
        {"id not a UUID", replaced(text::uuidText(fullPreset().id).toUtf8(), "not-a-uuid")},
        {"feed id not a UUID",
         replaced("11111111-2222-4333-8444-555555555555", "11111111-2222-4333-8444-55555555555")},
        {"feed missing its URL", replaced("<key>urlString</key>", "<key>url</key>")},
        {"feed not a dictionary",
         replaced("<key>icsFeeds</key>\n\t<array>", "<key>icsFeeds</key>\n\t<array><string/>")},
        {"mirror kinds not lists",
         replaced("<key>/mnt/b</key>\n\t\t<array>\n\t\t</array>", "<key>/mnt/b</key><string/>")},
        {"duplicate key", replaced("<key>renameEnabled</key>",
                                   "<key>renameEnabled</key><false/><key>renameEnabled</key>")},
        {"key without value", replaced("</dict>\n</plist>", "<key>x</key></dict>\n</plist>")},
        {"value without key", replaced("</dict>\n</plist>", "<true/></dict>\n</plist>")},
        {"unknown element", replaced("<true/>", "<maybe/>")},
        {"text inside a Boolean", replaced("<true/>", "<true>no</true>")},
        {"markup inside a string", replaced("<string>claude</string>", "<string>c<b/></string>")},
        {"entity declarations",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>") +
             good.mid(good.indexOf("<plist"))},
        {"undeclared entity", replaced("<string>claude</string>", "<string>&ext;</string>")},
        {"external entity",
         QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM "
                    "\"file:///etc/passwd\">]>") +
             good.mid(good.indexOf("<plist")).replace("<string>claude</string>",
                                                      "<string>&x;</string>")},
        {"invalid character reference", replaced("<string>claude</string>", "<string>&#0;</string>")},
        {"deep nesting", deep},
        {"oversized", good + QByteArray(presetfile::maxFileBytes, ' ')},
        {"content after the list", good + "<plist/>"},
    };
    for (const auto &c : cases) {
        const auto decoded = presetfile::decode(c.bytes);
        EXPECT_FALSE(decoded.ok()) << c.what;
        // Every refusal must also carry a non-empty message. The ternary avoids reading error()
        // from a result that wrongly succeeded, which the line above already reports.
        EXPECT_FALSE(decoded.ok() ? false : decoded.error().message.isEmpty()) << c.what;
    }
}

TEST(PresetFile, WhatTheFormatAllowsIsAccepted)
{
    QByteArray file = encoded(fullPreset());
    // Unknown keys of any shape are ignored; comments, white space and CDATA are fine.
    file.replace(file.indexOf("<dict>\n"), 7, "<dict>\n<!-- exported by hand -->\n<key>future</key>"
                             "<dict><key>a</key><array><real>1.5</real><date>2024-01-01T00:00:00Z"
                             "</date><data>AAAA</data></array></dict>\n");
    // CDATA content must read back exactly as the escaped text did.
    file.replace("<string>claude</string>", "<string><![CDATA[claude]]></string>");
    const auto decoded = presetfile::decode(file);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
    EXPECT_EQ(*decoded, fullPreset());
    // Keeps only the plist element and adds an XML declaration in front.
    EXPECT_TRUE(presetfile::decode(
                    file.mid(file.indexOf("<plist")).prepend("<?xml version=\"1.0\"?>"))
                    .ok()); // no doctype
    // A lower-case UUID is read.
    const QString id = text::uuidText(fullPreset().id);
    EXPECT_TRUE(presetfile::decode(QByteArray(file).replace(id.toUtf8(), id.toLower().toUtf8())).ok());
}

TEST(PresetFile, ReadRefusesUnreadableAndOversizedFiles)
{
    QTemporaryDir folder;
    EXPECT_FALSE(presetfile::read(folder.filePath(QStringLiteral("absent.xml"))).ok());
    // A folder path must fail as a read rather than be taken as an empty file.
    EXPECT_FALSE(presetfile::read(folder.path()).ok()); // a folder
    QFile big(folder.filePath(QStringLiteral("big.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(encoded(fullPreset()));
    // Padding by maxFileBytes makes the file oversized whatever the length of the preset itself.
    big.write(QByteArray(presetfile::maxFileBytes, ' '));
    big.close();
    EXPECT_FALSE(presetfile::read(big.fileName()).ok());
}

TEST(PresetImport, GetsANewIdAFreeNameAndGoesLast)
{
    World world;
    // The list holds case variants and a numbered name. Zoo is active, and a live destination is
    // set, so the end of the test can show that import changes neither.
    world.settings.set(sk::presets, {named("wedding"), named("Wedding"), named("Wedding 2"),
                                     named("Zoo")});
    world.settings.set(sk::activePresetName, std::optional<QString>(QStringLiteral("Zoo")));
    world.store.setString(QStringLiteral("destinationPath"), QStringLiteral("/live"));
    const QString live = world.settings.get(sk::destinationPath);

    struct Case {
        QString fileName;
        QString name;
        QString stored;
    };
    // The cases run in order against the same settings, so each import sees the ones before it.
    // Wedding becomes Wedding 3 because Wedding and Wedding 2 are taken, and the second Portraits
    // becomes Portraits 2.
    const Case cases[] = {
        {"a.xml", "Wedding", "Wedding 3"},         // the suffix goes on the base
        {"a.xml", "  Zoo\t", "Zoo 2"},             // trimmed first
        {"Portraits.xml", " \t ", "Portraits"},    // blank: the file's name
        {"Family.v2.xml", "", "Family.v2"},        // only the last extension goes
        {"Portraits.xml", "", "Portraits 2"},      // and made free too
        {"b.xml", "WEDDING", "WEDDING"},           // names compare exactly
        {"c.xml", "Line\nbreak ", "Line\nbreak"}, // line breaks are not trimmed
    };
    for (const Case &c : cases) {
        SettingsPreset preset = fullPreset();
        preset.name = c.name;
        // The file name is passed for the blank-name fallback.
        const SettingsPreset stored = presetfile::addImported(world.settings, preset, c.fileName);
        EXPECT_EQ(stored.name, c.stored);
        EXPECT_NE(stored.id, preset.id);
        EXPECT_EQ(stored.icsFeeds, preset.icsFeeds); // feeds keep their ids
        // Apart from id and name, the stored preset equals the imported one field for field.
        SettingsPreset expected = preset;
        expected.id = stored.id;
        expected.name = stored.name;
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(world.settings.get(sk::presets).last(), stored);
    }
    // Not sorted, not applied, not the default.
    EXPECT_EQ(namesOf(world.settings.get(sk::presets)).mid(0, 4),
              (QStringList{"wedding", "Wedding", "Wedding 2", "Zoo"}));
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("Zoo"));
    EXPECT_EQ(world.settings.get(sk::destinationPath), live);
}

TEST(PresetImport, ExportThenImportGivesASecondPresetWithEqualValues)
{
    World world;
    // savePreset stores the current settings under Weddings as the only preset.
    world.settings.savePreset(QStringLiteral("Weddings"));
    const SettingsPreset original = world.settings.get(sk::presets).first();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Weddings.xml"));
    ASSERT_EQ(presetfile::write(original, path), std::nullopt);
    const auto read = presetfile::read(path);
    ASSERT_TRUE(read.ok());
    // The preset in the file is still named Weddings, which is taken, so the import gets the next
    // free name.
    const SettingsPreset added = presetfile::addImported(world.settings, *read, path);
    EXPECT_EQ(added.name, QStringLiteral("Weddings 2"));
    EXPECT_NE(added.id, original.id);
    SettingsPreset same = added;
    same.id = original.id;
    same.name = original.name;
    EXPECT_EQ(same, original);
    // Stored: it survives a reload of the settings from the store.
    AppSettings reloaded(world.store);
    EXPECT_EQ(reloaded.get(sk::presets).size(), 2);
    EXPECT_EQ(reloaded.get(sk::presets).last(), added);
}

TEST(PresetEditing, CreatePresetTrimsAndFindsAFreeName)
{
    World world;
    world.settings.set(sk::presets, {named("Wedding"), named("Wedding 2"), named("portrait")});
    // A blank name is refused: no name is returned, and the list keeps its three presets.
    EXPECT_EQ(presetediting::createPreset(world.settings, QStringLiteral("  \t")), std::nullopt);
    EXPECT_EQ(world.settings.get(sk::presets).size(), 3);

    EXPECT_EQ(presetediting::createPreset(world.settings, QStringLiteral(" Wedding ")),
              QStringLiteral("Wedding 3"));
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("Wedding 3"));
    // A name that another preset holds in another case is taken too: the save would replace it.
    EXPECT_EQ(presetediting::createPreset(world.settings, QStringLiteral("Portrait")),
              QStringLiteral("Portrait 2"));
    // After a create the list comes back ordered by name regardless of case. After an import the
    // new preset is only appended.
    EXPECT_EQ(namesOf(world.settings.get(sk::presets)),
              (QStringList{"portrait", "Portrait 2", "Wedding", "Wedding 2", "Wedding 3"}));
}

TEST(PresetEditing, SaveBackReplacesByIdAndSparesACaseTwin)
{
    World world;
    SettingsPreset lower = named("wedding");
    SettingsPreset upper = named("Wedding");
    // Zoo is put first and the two case twins after it, so the order after saving can be checked.
    world.settings.set(sk::presets, {named("Zoo"), upper, lower});
    world.settings.set(sk::destinationPath, QStringLiteral("/edited"));
    // Saves the current settings, including the edited destination, back over the preset with
    // upper's id and name.
    presetediting::saveBack(world.settings, upper.id, upper.name);

    const QList<SettingsPreset> &list = world.settings.get(sk::presets);
    ASSERT_EQ(list.size(), 3);
    // Zoo ends up last, so the list is re-sorted after the save.
    EXPECT_EQ(namesOf(list).last(), QStringLiteral("Zoo"));
    EXPECT_TRUE(list.contains(lower)); // untouched
    const auto saved = std::find_if(list.cbegin(), list.cend(), [](const SettingsPreset &p) {
        return p.name == QStringLiteral("Wedding");
    });
    ASSERT_NE(saved, list.cend());
    // The saved entry gets a fresh id but carries the name and the edited destination.
    EXPECT_NE(saved->id, upper.id);
    EXPECT_EQ(saved->destinationPath, QStringLiteral("/edited"));
    EXPECT_EQ(world.settings.get(sk::activePresetName), QStringLiteral("Wedding"));
    AppSettings reloaded(world.store);
    // A reload from the store gives the same names in the same order.
    EXPECT_EQ(namesOf(reloaded.get(sk::presets)), namesOf(list));
}
