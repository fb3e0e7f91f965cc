/*
 * Pins down the value types of the copy model through table-driven checks. It covers how a file
 * name and a destination's video extension set pick a kind, and how stored raw texts map to verify
 * modes and naming engines. It also checks the label and activity each task phase reports, and
 * which fields take part in equality and hashing. Each table is walked in order with its input
 * streamed into the failure message, so a failing row names itself. Several tests share the
 * one-extension video set defined at the top.
 */
#include "model/CopyTypes.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// A video set holding only lowercase "mov"; rows in both tests use it with an upper-case ".MOV"
// name and still expect video, so the extension comparison ignores case.
const QSet<QString> movOnly = {QStringLiteral("mov")};

} // namespace

TEST(FileKinds, KindRule)
{
    struct Case {
        const char *name;
        QSet<QString> video;
        QString kind;
    };
    // Each row pairs a relative path and a video set with the expected kind. The same name
    // A001.MOV is video with movOnly but raw with an empty set, and mp4 stays raw because only mov
    // is listed, so anything neither JPEG-like nor in the set falls to raw.
    const Case cases[] = {
        {"IMG_0001.HEIC", movOnly, filekinds::jpg},
        {"IMG_0002.heif", {}, filekinds::jpg},
        {"DSC_1.JPG", movOnly, filekinds::jpg},
        {"a.jpeg", {}, filekinds::jpg},
        {"b.JPE", {}, filekinds::jpg},
        {"A001.MOV", movOnly, filekinds::video},
        {"A001.MOV", {}, filekinds::raw},
        {"A001.mp4", movOnly, filekinds::raw},
        {"notes.txt", movOnly, filekinds::raw},
        {"_MG_1.CR3", movOnly, filekinds::raw},
        {"DCIM/100CANON/IMG_1.JPG", {}, filekinds::jpg},
        {"folder.jpg/README", {}, filekinds::raw}, // only the last component has an extension
        {"noextension", {}, filekinds::raw},
        {".jpg", {}, filekinds::raw}, // a hidden file named ".jpg" has no extension
        // A video set cannot turn a JPEG extension into video: the JPEG test comes first.
        {"clip.jpg", {QStringLiteral("jpg")}, filekinds::jpg},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filekinds::kindOf(QString::fromLatin1(c.name), c.video), c.kind) << c.name;
}

TEST(FileKinds, EmptySetTakesEverything)
{
    // An empty wanted-kind set means no filter: every file is accepted, including one without any
    // extension.
    const QStringList files = {QStringLiteral("a.CR3"), QStringLiteral("b.JPG"),
                               QStringLiteral("c.MOV"), QStringLiteral("d")};
    for (const QString &file : files)
        EXPECT_TRUE(filekinds::takesFile({}, file, movOnly)) << file.toStdString();

    // With only raw wanted, the result depends on the kind derived with the destination's own
    // video set: c.MOV is video under movOnly and so refused.
    const QSet<QString> rawOnly = {filekinds::raw};
    EXPECT_TRUE(filekinds::takesFile(rawOnly, QStringLiteral("a.CR3"), movOnly));
    EXPECT_FALSE(filekinds::takesFile(rawOnly, QStringLiteral("b.JPG"), movOnly));
    EXPECT_FALSE(filekinds::takesFile(rawOnly, QStringLiteral("c.MOV"), movOnly));
    // The destination's own video set decides: without "mov" the clip counts as raw.
    EXPECT_TRUE(filekinds::takesFile(rawOnly, QStringLiteral("c.MOV"), {}));
    // takesKind checks a kind directly without a file name; an empty set again accepts anything,
    // and a set without video refuses video.
    EXPECT_TRUE(filekinds::takesKind({}, filekinds::video));
    EXPECT_FALSE(filekinds::takesKind({filekinds::jpg}, filekinds::video));
}

TEST(StoredModes, RawTextsAreExact)
{
    struct Case {
        QString text;
        std::optional<VerifyMode> mode;
    };
    // Matching is exact: a case difference, a leading space, the displayed hash name and the null
    // string all give nullopt rather than a fallback mode.
    const Case cases[] = {
        {QStringLiteral("size"), VerifyMode::size},
        {QStringLiteral("xxhash"), VerifyMode::xxhash},
        {QStringLiteral("checksum"), VerifyMode::checksum},
        {QStringLiteral("Checksum"), std::nullopt},
        {QStringLiteral("SHA-256"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral(" xxhash"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(verifyModeFromRawValue(c.text), c.mode) << c.text.toStdString();

    // Naming engine texts follow the same exact rule; the automatic engine is stored as "auto",
    // not as its enumerator name.
    EXPECT_EQ(namingEngineFromRawValue(QStringLiteral("onDevice")), NamingEngine::onDevice);
    EXPECT_EQ(namingEngineFromRawValue(QStringLiteral("ondevice")), std::nullopt);
    EXPECT_EQ(namingEngineFromRawValue(QStringLiteral("auto")), NamingEngine::automatic);
    EXPECT_EQ(namingEngineFromRawValue(QStringLiteral("Auto")), std::nullopt);
}

TEST(StoredModes, CasesInOrderWithTexts)
{
    QStringList raw, shown;
    // Walking allVerifyModes pins both the order of the list and the round trip from rawValue back
    // through verifyModeFromRawValue, so a mode added without a matching raw text fails here.
    for (VerifyMode mode : allVerifyModes()) {
        raw << rawValue(mode);
        shown << displayName(mode);
        EXPECT_EQ(verifyModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(raw, QStringList({"size", "xxhash", "checksum"}));
    EXPECT_EQ(shown, QStringList({"File size", "xxHash64", "SHA-256"}));

    raw.clear();
    shown.clear();
    // Same check for naming engines: four entries in a fixed order, each raw text parsing back to
    // its own engine.
    for (NamingEngine engine : allNamingEngines()) {
        raw << rawValue(engine);
        shown << displayName(engine);
        EXPECT_EQ(namingEngineFromRawValue(rawValue(engine)), engine);
    }
    EXPECT_EQ(raw, QStringList({"auto", "onDevice", "claude", "off"}));
    EXPECT_EQ(shown, QStringList({"Automatic (best available)", "Apple on-device AI", "Claude API",
                                  "Off (no AI suggestions)"}));
}

TEST(TaskPhase, LabelsAndActivity)
{
    struct Case {
        TaskPhase phase;
        QString label;
        bool active;
    };
    // A default-constructed phase behaves like idle. Only scanning, copying, finishing and
    // reconnecting count as active; a failed phase appends its message after an em dash, so an
    // empty message leaves the dash and a trailing space.
    const Case cases[] = {
        {TaskPhase(), QStringLiteral("Waiting"), false},
        {TaskPhase::idle(), QStringLiteral("Waiting"), false},
        {TaskPhase::scanning(), QStringLiteral("Scanning card"), true},
        {TaskPhase::ready(), QStringLiteral("Ready"), false},
        {TaskPhase::copying(), QStringLiteral("Copying"), true},
        {TaskPhase::finishing(), QStringLiteral("Finishing up"), true},
        {TaskPhase::done(), QStringLiteral("Complete"), false},
        {TaskPhase::cancelled(), QStringLiteral("Cancelled"), false},
        {TaskPhase::reconnecting(3), QStringLiteral("Reconnecting (try 3)"), true},
        {TaskPhase::failed(QStringLiteral("No matching files on this card")),
         QStringLiteral("Failed \u2014 No matching files on this card"), false},
        {TaskPhase::failed(QString()), QStringLiteral("Failed \u2014 "), false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.phase.label(), c.label);
        EXPECT_EQ(c.phase.isActive(), c.active) << c.label.toStdString();
    }
}

TEST(TaskPhase, EqualityIncludesPayload)
{
    // Equality compares the phase kind and its payload: reconnect attempt numbers and failure
    // messages must match, and an empty failure is still distinct from cancelled.
    EXPECT_EQ(TaskPhase::done(), TaskPhase::done());
    EXPECT_NE(TaskPhase::reconnecting(2), TaskPhase::reconnecting(3));
    EXPECT_EQ(TaskPhase::reconnecting(2), TaskPhase::reconnecting(2));
    EXPECT_NE(TaskPhase::failed(QStringLiteral("a")), TaskPhase::failed(QStringLiteral("b")));
    EXPECT_NE(TaskPhase::failed(QString()), TaskPhase::cancelled());
    EXPECT_NE(TaskPhase::idle(), TaskPhase::ready());
}

TEST(SourceFile, EqualityAndHashCoverEveryField)
{
    // A fixed epoch second in UTC keeps the modified time stable; the UUID is fresh each run,
    // which does not matter because only copies of this value are compared.
    const SourceFile file{QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/card/A.CR3")),
                          QStringLiteral("DCIM/A.CR3"), 1234,
                          QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc())};
    SourceFile same = file;
    EXPECT_EQ(file, same);
    EXPECT_EQ(qHash(file), qHash(same));

    // Changing any single field (id, modified or size) breaks equality, so a rescan that hands out
    // a new id yields a different file.
    SourceFile rescanned = file;
    rescanned.id = QUuid::createUuid();
    EXPECT_NE(file, rescanned);
    SourceFile undated = file;
    undated.modified.reset();
    EXPECT_NE(file, undated);
    SourceFile resized = file;
    resized.size = 0;
    EXPECT_NE(file, resized);

    // file and same collapse into one entry because equal values hash equally; the rescanned copy
    // stays separate, giving two entries.
    QSet<SourceFile> set{file, same, rescanned};
    EXPECT_EQ(set.size(), 2);
}

TEST(ShootEvent, OptionalTextsTakePartInEquality)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    // Positional initialiser: title, location, start, an end one hour later, calendar name, a
    // false flag and absent notes.
    const ShootEvent event{QStringLiteral("Smith wedding"),
                           QStringLiteral("Barn"),
                           start,
                           start.addSecs(3600),
                           QStringLiteral("Work"),
                           false,
                           std::nullopt};
    ShootEvent other = event;
    EXPECT_EQ(event, other);
    other.notes = QString();
    EXPECT_NE(event, other); // an empty note is not an absent one
    other.notes.reset();
    EXPECT_NE(event, other);
    other = event;
    // Setting location to an empty string also differs from the original text, so the optional
    // texts compare by presence and by content.
    other.location = QString();
    EXPECT_NE(event, other);
}

TEST(TypeSubfolders, EqualityIncludesVideoSet)
{
    const TypeSubfolders a{QStringLiteral("Original JPGs"),
                           QStringLiteral("RAW"),
                           QStringLiteral("Video"),
                           {QStringLiteral("mov")}};
    // Adding one extension to the copy's video set must break equality, so layouts with the same
    // folder names but different video sets are not interchangeable.
    TypeSubfolders b = a;
    EXPECT_EQ(a, b);
    b.videoExtensions.insert(QStringLiteral("mp4"));
    EXPECT_NE(a, b);
}

TEST(CopySettingsSnapshot, FixedLimitsByDefault)
{
    // A default snapshot carries fixed limits of 10 reconnect attempts and 6 passes, with no
    // rename pattern, no type subfolders and no unarmed cloud names.
    const CopySettingsSnapshot snapshot;
    EXPECT_EQ(snapshot.maxReconnectAttempts, 10);
    EXPECT_EQ(snapshot.maxPasses, 6);
    EXPECT_FALSE(snapshot.renamePattern.has_value());
    EXPECT_FALSE(snapshot.typeSubfolders.has_value());
    EXPECT_TRUE(snapshot.unarmedCloudNames.isEmpty());
}
