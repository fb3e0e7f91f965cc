/*
 * Exercises the settings stores behind one DefaultsStore interface: an in-memory store and a JSON
 * file store that keeps a typed value per key. Tests cover round trips of every supported type,
 * strict typed reads, change signals, refusal of values with no stored type, the default file
 * location, byte-stable output, recovery from damaged files by moving them aside, failed writes,
 * and several stores or processes sharing one file, where each write merges only its own changes
 * over the file as it stands. Shared cases run against both kinds through storeKinds. The last
 * pair of tests re-runs this binary as child processes.
 */
#include "platform/DefaultsStore.h"

#include "support/FileFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// Lists what was moved aside for path: siblings named after its file with a .unreadable- suffix,
// system entries included.
QStringList asideFiles(const QString &path)
{
    const QFileInfo info(path);
    return QDir(info.absolutePath())
        .entryList({info.fileName() + ".unreadable-*"}, QDir::AllEntries | QDir::System);
}

// One value with the stored type it must report.
struct TypedCase {
    const char *name;
    QVariant value;
    DefaultsType type;
};

// Edge values per type: both bools, an int widened to integer, the qint64 limits, 2^53+1 which a
// double cannot hold, whole and huge doubles, empty and awkward strings, a list with an empty
// entry, binary data with NUL and JSON punctuation, a date with milliseconds, and a nested
// dictionary.
QList<TypedCase> typedCases()
{
    // A nested map holding a date, so dictionary entries must keep their own types.
    QVariantMap inner{{"flag", true}, {"when", QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)}};
    return {
        {"boolTrue", true, DefaultsType::Bool},
        {"boolFalse", false, DefaultsType::Bool},
        {"integerZero", qint64(0), DefaultsType::Integer},
        {"integerFromInt", int(-7), DefaultsType::Integer},
        {"integerMax", std::numeric_limits<qint64>::max(), DefaultsType::Integer},
        {"integerMin", std::numeric_limits<qint64>::min(), DefaultsType::Integer},
        {"integerBeyondDouble", qint64(9007199254740993LL), DefaultsType::Integer},
        {"double", 0.1, DefaultsType::Double},
        {"doubleWhole", 5.0, DefaultsType::Double},
        {"doubleHuge", -1e300, DefaultsType::Double},
        {"stringEmpty", QString(), DefaultsType::String},
        {"stringText", QString::fromUtf8("Café \"quoted\"\n\t✓ \u0001"), DefaultsType::String},
        {"stringLooksLikeBool", QString("true"), DefaultsType::String},
        {"stringListEmpty", QStringList(), DefaultsType::StringList},
        {"stringList", QStringList{"arw", "", "jpg"}, DefaultsType::StringList},
        {"dataEmpty", QByteArray(), DefaultsType::Data},
        {"dataBinary", QByteArray("\x00\xff[]{}\"", 7), DefaultsType::Data},
        {"date", QDateTime(QDate(2026, 3, 21), QTime(22, 15, 3, 250), Qt::UTC), DefaultsType::Date},
        {"dictionary", QVariantMap{{"n", qint64(3)}, {"list", QStringList{"a"}}, {"inner", inner}},
         DefaultsType::Dictionary},
    };
}

using StoreFactory = std::function<std::unique_ptr<DefaultsStore>(const QString &dir)>;

// A named factory, so shared tests run once per store kind; the memory store ignores the folder.
struct StoreKind {
    const char *name;
    StoreFactory make;
};

const StoreKind storeKinds[] = {
    {"memory", [](const QString &) { return std::make_unique<MemoryDefaultsStore>(); }},
    {"json",
     [](const QString &dir) { return std::make_unique<JsonDefaultsStore>(dir + "/d.json"); }},
};

} // namespace

TEST(DefaultsStore, KeepsEveryTypeAcrossReopening)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    {
        JsonDefaultsStore store(path);
        for (const auto &c : typedCases())
            store.setValue(c.name, c.value);
    }
    JsonDefaultsStore reopened(path);
    // A file the store wrote itself reads in full, so nothing is moved aside.
    EXPECT_TRUE(reopened.movedAsidePath().isEmpty());
    for (const auto &c : typedCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reopened.typeOf(c.name), c.type);
        // Compares with normalized, the form the store reports back, rather than the value given.
        EXPECT_EQ(reopened.value(c.name), DefaultsStore::normalized(c.value));
    }
    // Typed getters work on the reopened file too, and the extreme and look-alike values survive
    // as written.
    EXPECT_EQ(reopened.integerValue("integerMin"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(reopened.stringValue("stringLooksLikeBool"), QString("true"));
    EXPECT_EQ(reopened.dataValue("dataBinary"), QByteArray("\x00\xff[]{}\"", 7));
}

TEST(DefaultsStore, ReadsAreStrictAboutTypes)
{
    for (const auto &kind : storeKinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        auto store = kind.make(dir.path());
        // Four keys of different types, each then read with matching and mismatching getters.
        store->setBool("b", true);
        store->setInteger("i", 1);
        store->setString("s", "1");
        store->setDouble("d", 1.0);

        EXPECT_EQ(store->boolValue("b"), true);
        // No conversion: a bool is not an integer, an integer not a double, the string "1" neither
        // a number nor a bool.
        EXPECT_EQ(store->integerValue("b"), std::nullopt);
        EXPECT_EQ(store->stringValue("b"), std::nullopt);
        EXPECT_EQ(store->boolValue("i"), std::nullopt);
        EXPECT_EQ(store->integerValue("i"), 1);
        EXPECT_EQ(store->doubleValue("i"), std::nullopt);
        EXPECT_EQ(store->integerValue("s"), std::nullopt);
        EXPECT_EQ(store->boolValue("s"), std::nullopt);
        EXPECT_EQ(store->integerValue("d"), std::nullopt);
        EXPECT_EQ(store->stringListValue("s"), std::nullopt);
        EXPECT_EQ(store->boolValue("absent"), std::nullopt);
        EXPECT_FALSE(store->contains("absent"));
        // Keys come back sorted, not in insertion order.
        EXPECT_EQ(store->keys(), (QStringList{"b", "d", "i", "s"}));

        store->remove("b");
        EXPECT_FALSE(store->contains("b"));
        // Removing a key clears its type too.
        EXPECT_EQ(store->typeOf("b"), std::nullopt);
    }
}

TEST(DefaultsStore, SignalsEveryWriteAndEveryRealRemoval)
{
    for (const auto &kind : storeKinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        auto store = kind.make(dir.path());
        QStringList seen;
        QObject::connect(store.get(), &DefaultsStore::changed,
                         [&](const QString &key) { seen.append(key); });
        store->setBool("a", true);
        store->setBool("a", true); // unchanged values are written and announced again
        store->remove("a");
        store->remove("a"); // nothing to remove: no signal
        store->remove("never");
        // Two writes and one real removal give three signals.
        EXPECT_EQ(seen, (QStringList{"a", "a", "a"}));
    }
}

TEST(DefaultsStore, RefusesValuesItCannotKeep)
{
    // Values with no stored type: a point, a mixed list, NaN, infinity, an invalid date, a quint64
    // above the qint64 range, a map holding a bad value, and a null variant.
    const QVariant refused[] = {
        QVariant(QPointF(1, 2)),
        QVariant(QVariantList{1, "a"}),
        QVariant(std::numeric_limits<double>::quiet_NaN()),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(QDateTime()),
        QVariant(std::numeric_limits<quint64>::max()),
        QVariant(QVariantMap{{"bad", QVariant(QPointF())}}),
        QVariant(),
    };
    for (const auto &kind : storeKinds) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        auto store = kind.make(dir.path());
        store->setString("k", "kept");
        int signals = 0;
        QObject::connect(store.get(), &DefaultsStore::changed, [&] { ++signals; });
        for (const QVariant &value : refused) {
            // Each refused value is tried over an existing key and a new one.
            store->setValue("k", value);
            store->setValue("other", value);
        }
        // A refusal neither signals nor changes or creates a key.
        EXPECT_EQ(signals, 0);
        EXPECT_EQ(store->stringValue("k"), QString("kept"));
        EXPECT_FALSE(store->contains("other"));
    }
}

TEST(DefaultsStore, LivesInTheConfigFolderAndCreatesItOnFirstWrite)
{
    // The default path is an app folder under XDG_CONFIG_HOME.
    const QString expected =
        qEnvironmentVariable("XDG_CONFIG_HOME") + "/TarnwickCopy/defaults.json";
    EXPECT_EQ(JsonDefaultsStore::defaultFilePath(), expected);
    // Start with no file, so creation on first write can be seen.
    QFile::remove(expected);
    JsonDefaultsStore store;
    EXPECT_EQ(store.filePath(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected)); // opening writes nothing
    store.setString("destinationPath", "/media/card");
    EXPECT_TRUE(QFileInfo::exists(expected));
    // A fresh store on the default path reads what the first one wrote.
    EXPECT_EQ(JsonDefaultsStore().stringValue("destinationPath"), QString("/media/card"));
}

TEST(DefaultsStore, WritesTheSameBytesForTheSameValues)
{
    QTemporaryDir dir;
    // Two files filled with the same values in opposite orders must match byte for byte, so output
    // does not depend on insertion order.
    JsonDefaultsStore first(dir.path() + "/a.json");
    JsonDefaultsStore second(dir.path() + "/b.json");
    const auto cases = typedCases();
    for (const auto &c : cases)
        first.setValue(c.name, c.value);
    for (auto it = cases.crbegin(); it != cases.crend(); ++it)
        second.setValue(it->name, it->value);
    EXPECT_EQ(readFile(first.filePath()), readFile(second.filePath()));
    // Each entry is written as an object holding its type name and value.
    EXPECT_TRUE(readFile(first.filePath()).contains(R"("boolTrue": {
            "type": "bool",
            "value": true
        })"));
}

// Each case is a defaults file as it might be found on disk. Whatever it holds, opening it must
// not crash; a file that is not read in full is moved aside unchanged, and the values that could
// be read are kept.
struct BrokenFileCase {
    const char *name;
    QByteArray bytes;
    QStringList keptKeys;
};

// Whole-file failures keep no keys; one bad entry inside a valid version 1 document loses only
// that entry and keeps a.
QList<BrokenFileCase> brokenFileCases()
{
    // A valid entry, so per-entry cases can show what survives.
    const QByteArray good = R"({"type": "string", "value": "kept"})";
    // Wraps an entries object in the version 1 envelope the store reads.
    auto document = [](const QByteArray &values) {
        return QByteArray(R"({"version": 1, "values": )") + values + "}";
    };
    QByteArray binary;
    // 512 bytes from a fixed formula, so the input is the same on every run.
    for (int i = 0; i < 512; ++i)
        binary.append(char((i * 131 + 7) & 0xff));
    return {
        {"empty", "", {}},
        {"whitespace", " \n\t ", {}},
        {"openBrace", "{", {}},
        {"null", "null", {}},
        {"array", "[]", {}},
        {"string", "\"defaults\"", {}},
        {"number", "42", {}},
        {"binary", binary, {}},
        {"nulBytes", QByteArray("{\"version\": 1,\0\0\0 \"values\": {}}", 32), {}},
        {"utf16", QByteArray("\xff\xfe{\0}\0", 6), {}},
        {"invalidUtf8InString",
         document("{\"k\": {\"type\": \"string\", \"value\": \"\xc3\x28\"}}"),
         {}},
        {"truncated", document("{\"a\": " + good + ", \"b\": {\"type\": \"bo"), {}},
        {"deepNesting", QByteArray(100000, '[') + QByteArray(100000, ']'), {}},
        {"noVersion", R"({"values": {}})", {}},
        {"otherVersion", R"({"version": 2, "values": {}})", {}},
        {"versionAsText", R"({"version": "1", "values": {}})", {}},
        {"valuesNotAnObject", R"({"version": 1, "values": []})", {}},
        {"entryNotAnObject", document("{\"a\": " + good + ", \"b\": true}"), {"a"}},
        {"unknownType",
         document("{\"a\": " + good + R"(, "b": {"type": "url", "value": "x"}})"),
         {"a"}},
        {"missingValue", document("{\"a\": " + good + R"(, "b": {"type": "bool"}})"), {"a"}},
        {"boolAsText",
         document("{\"a\": " + good + R"(, "b": {"type": "bool", "value": "true"}})"),
         {"a"}},
        {"integerWithFraction",
         document("{\"a\": " + good + R"(, "b": {"type": "integer", "value": 5.5}})"),
         {"a"}},
        {"integerTooLarge",
         document("{\"a\": " + good + R"(, "b": {"type": "integer", "value": 1e30}})"),
         {"a"}},
        {"stringListWithNumber",
         document("{\"a\": " + good + R"(, "b": {"type": "stringList", "value": ["x", 1]}})"),
         {"a"}},
        {"dataNotBase64",
         document("{\"a\": " + good + R"(, "b": {"type": "data", "value": "%%%"}})"),
         {"a"}},
        {"dateNotADate",
         document("{\"a\": " + good + R"(, "b": {"type": "date", "value": "yesterday"}})"),
         {"a"}},
        {"dictionaryWithBadElement",
         document(
             "{\"a\": " + good +
             R"(, "b": {"type": "dictionary", "value": {"x": {"type": "bool", "value": 1}}}})"),
         {"a"}},
    };
}

TEST(DefaultsStore, MovesAnUnreadableFileAsideAndKeepsWhatItCouldRead)
{
    for (const auto &c : brokenFileCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/defaults.json";
        // The damaged bytes are the whole store file before opening.
        writeFile(path, c.bytes);

        JsonDefaultsStore store(path);
        EXPECT_EQ(store.keys(), c.keptKeys);
        // Every case is moved aside, including those whose good entries were kept.
        ASSERT_FALSE(store.movedAsidePath().isEmpty());
        // The aside copy holds the original bytes, and the original path is freed.
        EXPECT_EQ(readFile(store.movedAsidePath()), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(path));

        // The first write creates a fresh file at the freed path.
        store.setBool("afterCopyEject", false);
        JsonDefaultsStore reopened(path);
        EXPECT_TRUE(reopened.movedAsidePath().isEmpty());
        EXPECT_EQ(reopened.boolValue("afterCopyEject"), false);
        // The kept keys were written back along with the new one.
        EXPECT_EQ(reopened.keys().size(), c.keptKeys.size() + 1);
        // One damaged file leaves exactly one aside copy.
        EXPECT_EQ(asideFiles(path).size(), 1);
    }
}

TEST(DefaultsStore, MovesAsideAFolderInPlaceOfTheFileAndNeverOverwritesEarlierOnes)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    // A directory with content sits where the file should be.
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    {
        JsonDefaultsStore store(path);
        EXPECT_TRUE(store.keys().isEmpty());
        // The whole directory is moved aside.
        EXPECT_TRUE(QFileInfo(store.movedAsidePath()).isDir());
        // A write afterwards creates a normal file in its place.
        store.setInteger("concurrentFiles", 3);
    }
    // A second unreadable file in the same second gets its own name.
    writeFile(path, "garbage");
    JsonDefaultsStore again(path);
    writeFile(path, "more garbage");
    JsonDefaultsStore third(path);
    // Three aside entries, the directory and two garbage files, none overwritten.
    EXPECT_EQ(asideFiles(path).size(), 3);
    EXPECT_EQ(readFile(third.movedAsidePath()), QByteArray("more garbage"));
}

TEST(DefaultsStore, SurvivesMutatedDocuments)
{
    QTemporaryDir dir;
    const QString source = dir.path() + "/source.json";
    {
        JsonDefaultsStore store(source);
        for (const auto &c : typedCases())
            store.setValue(c.name, c.value);
    }
    const QByteArray original = readFile(source);
    ASSERT_FALSE(original.isEmpty());

    // A fixed seed for a xorshift generator keeps the 400 rounds the same on every run.
    quint64 state = 0x9e3779b97f4a7c15ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Bytes that break JSON structure, escapes, numbers or UTF-8.
    const char replacements[] = {'\0', '"', '{', '}', '[', ']', ':', ',', '\\', '1', 'e', '\xff'};
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = original;
        // One to four edits per round.
        const int edits = 1 + int(next() % 4);
        // Stops once the document is empty, which would make the modulo below divide by zero.
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            const qsizetype at = qsizetype(next() % quint64(bytes.size()));
            // Each edit replaces one byte, deletes 1 to 16 bytes, or truncates at the position.
            switch (next() % 3) {
            case 0:
                bytes[at] = replacements[next() % sizeof(replacements)];
                break;
            case 1:
                bytes.remove(at, 1 + qsizetype(next() % 16));
                break;
            default:
                bytes.truncate(at);
                break;
            }
        }
        const QString path = dir.path() + QString("/m%1.json").arg(round);
        writeFile(path, bytes);
        JsonDefaultsStore store(path);
        // Either the file was moved aside with its bytes intact, or it was read in full and left
        // untouched.
        if (!store.movedAsidePath().isEmpty())
            ASSERT_EQ(readFile(store.movedAsidePath()), bytes) << "round " << round;
        else
            ASSERT_EQ(readFile(path), bytes) << "round " << round;
        // Every value kept must still have a supported type.
        for (const QString &key : store.keys())
            ASSERT_TRUE(DefaultsStore::typeOfValue(store.value(key))) << qPrintable(key);
    }
}

TEST(DefaultsStore, KeepsValuesInMemoryWhenTheFileCannotBeWritten)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/not-a-folder", "x"); // a file where the store's folder must go
    // Opening needs no folder; only a write does.
    JsonDefaultsStore store(dir.path() + "/not-a-folder/defaults.json");
    int signals = 0;
    QObject::connect(&store, &DefaultsStore::changed, [&] { ++signals; });
    // The write fails, but the value is still held and announced.
    store.setBool("afterCopyEject", false);
    EXPECT_EQ(store.boolValue("afterCopyEject"), false);
    EXPECT_EQ(signals, 1);
    // The blocking file is left as it was.
    EXPECT_EQ(readFile(dir.path() + "/not-a-folder"), QByteArray("x"));
    // The error text names the path that could not be written.
    EXPECT_TRUE(store.writeError().contains(dir.path() + "/not-a-folder/defaults.json"))
        << qPrintable(store.writeError());

    // Once the folder can be made, the next write stores everything held, the earlier value too.
    ASSERT_TRUE(QFile::remove(dir.path() + "/not-a-folder"));
    // This write also stores afterCopyEject, held since the failed write.
    store.setBool("afterCopyNotify", true);
    EXPECT_TRUE(store.writeError().isEmpty()) << qPrintable(store.writeError());
    JsonDefaultsStore reopened(dir.path() + "/not-a-folder/defaults.json");
    EXPECT_EQ(reopened.boolValue("afterCopyEject"), false);
    EXPECT_EQ(reopened.boolValue("afterCopyNotify"), true);
}

// Stores in several processes share one file: a write puts in only the keys its store changed or
// removed, over the file as it stands then.
TEST(DefaultsStore, WritesOnlyItsOwnChangesOverTheFileAsItStands)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    {
        JsonDefaultsStore seed(path);
        seed.setString("shared", "old");
        seed.setBool("dropped", true);
    }
    // Both stores open the same file after the seed is written.
    JsonDefaultsStore first(path);
    JsonDefaultsStore second(path);
    first.setStringList("recentDestinations", {"/media/a"});
    second.setStringList("transferOrigins", {"/media/b"});
    // second removes a key it only read from the file.
    second.remove("dropped");
    // first writes shared last; second's earlier writes stay, since first writes only its own
    // keys.
    first.setString("shared", "first");
    // A read takes in what another store wrote since.
    EXPECT_EQ(first.stringListValue("transferOrigins"), QStringList{"/media/b"});
    EXPECT_FALSE(first.contains("dropped"));
    // second sees first's later write without reopening.
    EXPECT_EQ(second.stringValue("shared"), QString("first"));
    // So a list that both add to, each reading it first, keeps every entry.
    for (int i = 0; i < 6; ++i) {
        // Stores alternate, each appending after reading, so every append sees the one before.
        JsonDefaultsStore &adding = i % 2 ? first : second;
        adding.setStringList("recentDestinations",
                             adding.stringListValue("recentDestinations").value_or(QStringList()) +
                                 QStringList{QString::number(i)});
    }
    // first's initial entry plus all six, in order.
    EXPECT_EQ(first.stringListValue("recentDestinations"),
              (QStringList{"/media/a", "0", "1", "2", "3", "4", "5"}));
    {
        JsonDefaultsStore reopened(path);
        EXPECT_EQ(reopened.stringListValue("recentDestinations"),
                  (QStringList{"/media/a", "0", "1", "2", "3", "4", "5"}));
        EXPECT_EQ(reopened.stringListValue("transferOrigins"), QStringList{"/media/b"});
        EXPECT_FALSE(reopened.contains("dropped"));
        EXPECT_EQ(reopened.stringValue("shared"), QString("first"));
    }
    // A file damaged since the store read it is moved aside like one found at opening; the write
    // keeps everything the store holds.
    writeFile(path, "garbage");
    // first's own write succeeds despite the damage.
    first.setInteger("concurrentFiles", 3);
    EXPECT_TRUE(first.writeError().isEmpty()) << qPrintable(first.writeError());
    EXPECT_EQ(readFile(first.movedAsidePath()), QByteArray("garbage"));
    JsonDefaultsStore afterDamage(path);
    EXPECT_TRUE(afterDamage.movedAsidePath().isEmpty());
    // Keys written by second survive because first had read them before the damage.
    EXPECT_EQ(afterDamage.integerValue("concurrentFiles"), 3);
    EXPECT_EQ(afterDamage.stringValue("shared"), QString("first"));
    EXPECT_EQ(afterDamage.stringListValue("transferOrigins"), QStringList{"/media/b"});
    EXPECT_FALSE(afterDamage.contains("dropped"));
}

// An update changes the value as stored now, whichever store of the file wrote it last, and
// keeps its change pending while the file cannot be written.
TEST(DefaultsStore, AnUpdateBuildsOnTheValueAsStoredNow)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    JsonDefaultsStore first(path);
    JsonDefaultsStore second(path);
    first.setInteger("untouched", 7);
    // Builds an update function that appends one entry to the stored list; a missing value reads
    // as an empty list.
    const auto appending = [](const QString &entry) {
        return [entry](const QVariant &stored) {
            return QVariant(stored.toStringList() + QStringList{entry});
        };
    };
    int signals = 0;
    // Only second's signals are counted.
    QObject::connect(&second, &DefaultsStore::changed, [&] { ++signals; });
    for (int i = 0; i < 4; ++i)
        (i % 2 ? first : second).update("recentDestinations", appending(QString::number(i)));
    // second made two of the four updates; first's writes do not signal second.
    EXPECT_EQ(signals, 2);
    EXPECT_EQ(JsonDefaultsStore(path).stringListValue("recentDestinations"),
              (QStringList{"0", "1", "2", "3"}));
    // Returning a null QVariant removes the key, and update returns the value it stored.
    EXPECT_EQ(second.update("untouched", [](const QVariant &) { return QVariant(); }), QVariant());
    // The removal reaches first through the file.
    EXPECT_FALSE(first.contains("untouched"));

    MemoryDefaultsStore memory;
    // The memory store's update starts from nothing and returns the new list.
    EXPECT_EQ(memory.update("list", appending("a")), QVariant(QStringList{"a"}));
    EXPECT_EQ(memory.update("list", appending("b")), QVariant(QStringList{"a", "b"}));

    // A file where the store's folder must go: the change is held and written with the next.
    writeFile(dir.path() + "/blocked", "x");
    JsonDefaultsStore blocked(dir.path() + "/blocked/defaults.json");
    blocked.update("recentDestinations", appending("held"));
    // The write fails; the value is held in memory.
    EXPECT_FALSE(blocked.writeError().isEmpty());
    EXPECT_EQ(blocked.stringListValue("recentDestinations"), QStringList{"held"});
    ASSERT_TRUE(QFile::remove(dir.path() + "/blocked"));
    // The next update writes both the held change and the new one.
    blocked.update("recentDestinations", appending("next"));
    EXPECT_TRUE(blocked.writeError().isEmpty()) << qPrintable(blocked.writeError());
    EXPECT_EQ(JsonDefaultsStore(dir.path() + "/blocked/defaults.json")
                  .stringListValue("recentDestinations"),
              (QStringList{"held", "next"}));
}

// Keys each child writes, one write per key.
constexpr int keysPerWriter = 150;

// The child half of the next test: writes its own keys one at a time.
TEST(DefaultsStore, ChildWritesItsKeys)
{
    // The parent passes the path and key prefix joined by '|'.
    const QString where = qEnvironmentVariable("TARNWICK_DEFAULTS_CHILD");
    // Skipped in normal runs, when the variable is unset.
    if (where.isEmpty())
        GTEST_SKIP() << "run by TwoProcessesWritingDifferentKeysKeepEveryKey only";
    const QStringList given = where.split(u'|');
    JsonDefaultsStore store(given[0]);
    for (int i = 0; i < keysPerWriter; ++i) {
        // One write per key, so each write must merge with the other child's writes.
        store.setInteger(given[1] + QString::number(i), i);
        ASSERT_TRUE(store.writeError().isEmpty()) << qPrintable(store.writeError());
    }
}

TEST(DefaultsStore, TwoProcessesWritingDifferentKeysKeepEveryKey)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/defaults.json";
    std::vector<std::unique_ptr<QProcess>> writers;
    // Two children with different prefixes, both started before either is waited on, so they run
    // at once.
    for (const QString prefix : {"first-", "second-"}) {
        auto writer = std::make_unique<QProcess>();
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.insert("TARNWICK_DEFAULTS_CHILD", path + u'|' + prefix);
        writer->setProcessEnvironment(variables);
        writer->setProcessChannelMode(QProcess::ForwardedChannels);
        // Re-runs this binary, filtered to the child test.
        writer->start(QCoreApplication::applicationFilePath(),
                      {"--gtest_filter=DefaultsStore.ChildWritesItsKeys"});
        ASSERT_TRUE(writer->waitForStarted());
        writers.push_back(std::move(writer));
    }
    for (const auto &writer : writers) {
        // Waits up to two minutes per child.
        ASSERT_TRUE(writer->waitForFinished(120000));
        EXPECT_EQ(writer->exitCode(), 0);
    }
    JsonDefaultsStore merged(path);
    EXPECT_TRUE(merged.movedAsidePath().isEmpty());
    // Every key from both children, none lost to the other's writes.
    EXPECT_EQ(merged.keys().size(), 2 * keysPerWriter);
    for (const QString prefix : {"first-", "second-"})
        for (int i = 0; i < keysPerWriter; ++i)
            ASSERT_EQ(merged.integerValue(prefix + QString::number(i)), i)
                << qPrintable(prefix) << i;
    // No write found the file unreadable, so nothing was moved aside.
    EXPECT_TRUE(asideFiles(path).isEmpty());
}
