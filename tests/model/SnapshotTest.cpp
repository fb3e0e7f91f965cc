/*
 * Tests how AppSettings turns stored settings into a CopySettingsSnapshot value: concurrency is
 * clamped, run settings and fixed limits are copied, mirrors and rename patterns are filtered,
 * type subfolder names are cleaned, and cloud destinations are armed only with a keyring secret.
 * It also tests the remembered-destination list and main destination, the share URL found for a
 * path through its nearest remembered folder, and remountURL reading a mount table. Most tests
 * build a fresh SnapshotWorld per row, so no setting carries from one row to the next. The world's
 * write log lets a test check that a step wrote nothing, or wrote exactly one key.
 */
#include "model/AppSettings.h"
#include "model/CopySettingsSnapshotBuilder.h"
#include "platform/DefaultsStore.h"
#include "platform/Keychain.h"
#include "platform/SecretStore.h"
#include "platform/Text.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <limits>

namespace sk = settingkeys;

namespace {

// Settings over a store in memory, with a log of every key the store was asked to write.
struct SnapshotWorld {
    // Declared before settings because members are built in declaration order, and settings is
    // constructed over this store.
    MemoryDefaultsStore store;
    AppSettings settings{store};
    // Filled from the store's changed signal; tests clear it after setup so that it holds only the
    // writes made by the step under test.
    QStringList writes;

    SnapshotWorld()
    {
        // The lambda captures this, so the world must stay where it is while the store can still
        // emit; each test keeps it as a local.
        QObject::connect(&store, &DefaultsStore::changed,
                         [this](const QString &key) { writes.append(key); });
    }
    // A snapshot that finds no secret for any cloud destination.
    CopySettingsSnapshot snapshot() const
    {
        // Every secret lookup returns nothing, so every cloud destination comes out unarmed; the
        // keyring test calls snapshot() without a lookup instead.
        return settings.snapshot([](const QString &) { return std::nullopt; });
    }
};

QSet<QString> setOf(const QStringList &list)
{
    // Comparing as a set ignores both order and duplicates.
    return QSet<QString>(list.cbegin(), list.cend());
}

std::optional<QString> urlText(const std::optional<QUrl> &url)
{
    // Fully encoded, so expected strings can be written with escapes such as %20; an absent URL
    // stays absent, so rows can expect nothing.
    return url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt;
}

CloudDestination cloud(const QString &name)
{
    // A new UUID on each call gives each destination its own keyring item name.
    return CloudDestination{QUuid::createUuid(), name,          "https://s3.test",
                            "eu-west-1",         "shoots",      "offload/",
                            "AKIDEXAMPLE",       {"raw", "jpg"}};
}

} // namespace

TEST(Snapshot, ClampsConcurrentFiles)
{
    // Pairs of stored and expected values: the result is kept within 1 to 16, so 0 and -3 give 1,
    // while 17 and 40 give 16.
    const std::vector<std::pair<qint64, int>> rows{{0, 1},   {-3, 1},  {1, 1},  {5, 5},
                                                   {16, 16}, {17, 16}, {40, 16}};
    for (const auto &[stored, expected] : rows) {
        SnapshotWorld world;
        world.settings.set(sk::concurrentFiles, stored);
        EXPECT_EQ(world.snapshot().concurrentFiles, expected) << stored;
    }
}

TEST(Snapshot, CopiesTheRunSettingsAndFixedLimits)
{
    SnapshotWorld world;
    world.settings.set(sk::concurrentFilesAutomatic, false);
    world.settings.set(sk::verifyMode, VerifyMode::checksum);
    world.settings.set(sk::afterCopyDeleteOriginals, true);
    world.settings.set(sk::primaryKinds, QStringList{"raw", "video", "raw"});
    world.settings.set(sk::timeShiftHours, 2);
    // Setup writes are dropped here so the check below sees only what taking the snapshot wrote.
    world.writes.clear();

    const CopySettingsSnapshot snap = world.snapshot();
    EXPECT_FALSE(snap.concurrentFilesAutomatic);
    EXPECT_EQ(snap.verifyMode, QStringLiteral("checksum"));
    EXPECT_TRUE(snap.deleteOriginals);
    // The duplicate "raw" collapses in the set.
    EXPECT_EQ(snap.primaryKinds, (QSet<QString>{"raw", "video"}));
    EXPECT_EQ(snap.videoExtensions, (QSet<QString>{"mp4", "mov", "mxf", "avi", "mts", "m2ts",
                                                   "braw", "r3d", "insv", "360"}));
    // Two hours times 3600 seconds gives 7200.
    EXPECT_EQ(snap.dateShift, 7200.0);
    // These limits are never set in this test; they come out the same whatever is stored.
    EXPECT_EQ(snap.maxReconnectAttempts, 10);
    EXPECT_EQ(snap.maxPasses, 6);
    EXPECT_TRUE(snap.extraDestinations.isEmpty());
    EXPECT_TRUE(snap.cloudTargets.isEmpty());
    EXPECT_TRUE(snap.unarmedCloudNames.isEmpty());
    EXPECT_TRUE(world.writes.isEmpty()) << "taking a snapshot changes nothing";

    // A value: later edits do not reach it.
    world.settings.set(sk::verifyMode, VerifyMode::size);
    // The snapshot was copied out before the edit, so it still says checksum.
    EXPECT_EQ(snap.verifyMode, QStringLiteral("checksum"));
}

TEST(Snapshot, MirrorsSkipEmptyPathsAndTakeTheirOwnKinds)
{
    SnapshotWorld world;
    // The two empty entries are dropped and the other two keep their order.
    world.settings.set(sk::extraDestinations,
                       QStringList{"", "/media/mirror", "", "/media/Backup Drive/shoots"});
    // A key that differs only in case is another folder.
    world.settings.set(sk::mirrorKinds, MirrorKinds{{"/media/Backup Drive/shoots", {"raw", "raw"}},
                                                    {"/MEDIA/MIRROR", {"jpg"}}});

    const CopySettingsSnapshot snap = world.snapshot();
    ASSERT_EQ(snap.extraDestinations.size(), 2);
    EXPECT_EQ(snap.extraDestinations[0].url, QUrl::fromLocalFile("/media/mirror"));
    // No kinds for this mirror, because the mirrorKinds key "/MEDIA/MIRROR" differs in case.
    EXPECT_TRUE(snap.extraDestinations[0].kinds.isEmpty());
    EXPECT_EQ(snap.extraDestinations[1].url.toLocalFile(), "/media/Backup Drive/shoots");
    // The stored "raw", "raw" collapses to a single kind.
    EXPECT_EQ(snap.extraDestinations[1].kinds, QSet<QString>{"raw"});
    for (const MirrorTarget &mirror : snap.extraDestinations)
        EXPECT_EQ(mirror.videoExtensions, defaultVideoExtensions());
}

TEST(Snapshot, RenamePatternOnlyWhenEnabledAndNotBlank)
{
    struct Row {
        bool enabled;
        QString pattern;
        std::optional<QString> expected;
    };
    // Each row holds the enabled flag, the stored pattern and the pattern the snapshot should
    // carry.
    const std::vector<Row> rows{
        {true, "{folder}_{seq}", "{folder}_{seq}"},
        {true, "{seq} ", "{seq} "}, // kept as stored, not trimmed
        {true, "   ", std::nullopt},
        {true, " \t ", std::nullopt},
        {true, "", std::nullopt},
        {true, "\n", "\n"}, // only spaces and tabs count as blank
        {false, "{folder}_{seq}", std::nullopt},
    };
    for (const Row &row : rows) {
        SnapshotWorld world;
        world.settings.set(sk::renameEnabled, row.enabled);
        world.settings.set(sk::renamePattern, row.pattern);
        EXPECT_EQ(world.snapshot().renamePattern, row.expected) << qPrintable(row.pattern);
    }
}

TEST(Snapshot, TypeSubfolderNamesAreCleanedWhenEnabled)
{
    SnapshotWorld world;
    world.settings.set(sk::jpegSubfolderName, QStringLiteral("  JPEG: \"best\" "));
    world.settings.set(sk::rawSubfolderName, QStringLiteral("..."));
    world.settings.set(sk::videoSubfolderName, QStringLiteral("Video/4K"));
    // While typeSubfoldersEnabled is unset, the names are ignored and no subfolders are passed on.
    EXPECT_FALSE(world.snapshot().typeSubfolders);

    world.settings.set(sk::typeSubfoldersEnabled, true);
    const auto folders = world.snapshot().typeSubfolders;
    ASSERT_TRUE(folders);
    // Outer spaces are trimmed, the colon becomes a hyphen and the quotes drop, which turns "
    // JPEG: \"best\" " into "JPEG- best".
    EXPECT_EQ(folders->jpeg, QStringLiteral("JPEG- best"));
    EXPECT_EQ(folders->raw, QString()); // cleans to nothing and is passed on as it is
    // The slash becomes a hyphen, so the name cannot open a nested folder.
    EXPECT_EQ(folders->video, QStringLiteral("Video-4K"));
    EXPECT_EQ(folders->videoExtensions, defaultVideoExtensions());
}

TEST(Snapshot, CloudDestinationsWithoutASecretStayUnarmed)
{
    TARNWICK_REQUIRE_KEYRING();
    const CloudDestination noItem = cloud("No item");
    const CloudDestination armed = cloud("Armed");
    const CloudDestination emptySecret = cloud("Empty secret");
    ASSERT_FALSE(
        setKeychainString(QStringLiteral("wJiejBTlvKCXP/J8GAMUQ"), text::uuidText(armed.id)));
    // The keyring itself can hold an empty secret; it counts as none.
    ASSERT_FALSE(SecretStore().store(text::uuidText(emptySecret.id), QString()));

    SnapshotWorld world;
    world.settings.set(sk::cloudDestinations, QList<CloudDestination>{noItem, armed, emptySecret});
    // With no lookup given, secrets are read from the real keyring, which is why only the armed
    // destination finds one.
    const CopySettingsSnapshot snap = world.settings.snapshot();

    // Of the three destinations, one has no item and one has an empty secret, which leaves one
    // target.
    ASSERT_EQ(snap.cloudTargets.size(), 1);
    const CloudUploadTarget &target = snap.cloudTargets.first();
    EXPECT_EQ(target.name, armed.name);
    EXPECT_EQ(target.endpoint, armed.endpoint);
    EXPECT_EQ(target.region, armed.region);
    EXPECT_EQ(target.bucket, armed.bucket);
    EXPECT_EQ(target.prefix, armed.prefix);
    EXPECT_EQ(target.accessKeyID, armed.accessKeyID);
    EXPECT_EQ(target.secretKey, QStringLiteral("wJiejBTlvKCXP/J8GAMUQ"));
    EXPECT_EQ(target.kinds, setOf(armed.kinds));
    EXPECT_EQ(target.videoExtensions, defaultVideoExtensions());
    // Unarmed names keep the order of the stored list.
    EXPECT_EQ(snap.unarmedCloudNames, (QStringList{"No item", "Empty secret"}));

    // The secret never reaches the settings store.
    for (const QString &key : world.store.keys())
        EXPECT_FALSE(world.store.value(key).toString().contains("wJalrXUtnFEMI"))
            << qPrintable(key);

    // The keyring items are removed so that later runs start without them.
    setKeychainString(std::nullopt, text::uuidText(armed.id));
    SecretStore().remove(text::uuidText(emptySecret.id));
}

TEST(Snapshot, TimeShiftAddsSignedParts)
{
    struct Row {
        qint64 days, hours, minutes;
        double seconds;
    };
    // Parts are added with their signs: 1 day, -2 h and +30 min give 86400 - 7200 + 1800 = 81000;
    // 2 days and 5 h give 172800 + 18000 = 190800.
    const std::vector<Row> rows{
        {0, 0, 0, 0},       {1, -2, 30, 81000}, // 22 h 30 min
        {-1, 0, 0, -86400}, {0, 0, -90, -5400}, {2, 5, 0, 190800},
    };
    for (const Row &row : rows) {
        SnapshotWorld world;
        world.settings.set(sk::timeShiftDays, row.days);
        world.settings.set(sk::timeShiftHours, row.hours);
        world.settings.set(sk::timeShiftMinutes, row.minutes);
        EXPECT_EQ(world.settings.timeShiftSeconds(), row.seconds)
            << row.days << " " << row.hours << " " << row.minutes;
        // The snapshot carries the same total in its dateShift field.
        EXPECT_EQ(world.snapshot().dateShift, row.seconds);
    }
}

TEST(Snapshot, TimeShiftBeyondSixtyFourBitsDoesNotWrapAround)
{
    SnapshotWorld world;
    // The maximum number of days times 86400 would overflow qint64, so the expected value is
    // computed in double precision.
    world.settings.set(sk::timeShiftDays, std::numeric_limits<qint64>::max());
    world.settings.set(sk::timeShiftMinutes, std::numeric_limits<qint64>::min());
    const double seconds = world.settings.timeShiftSeconds();
    // Compared with a tolerance, because the product cannot be held exactly in a double.
    EXPECT_DOUBLE_EQ(seconds, 9223372036854775807.0 * 86400.0 - 9223372036854775808.0 * 60.0);
}

TEST(Snapshot, RememberDestinationKeepsEightNewestFirst)
{
    // Eight entries, the number the recent list keeps.
    const QStringList eight{"/m/1", "/m/2", "/m/3", "/m/4", "/m/5", "/m/6", "/m/7", "/m/8"};
    struct Row {
        const char *what;
        QStringList before;
        QString path;
        QStringList after;
    };
    // An existing path moves to the front without a second copy, a ninth path drops the oldest
    // (/m/8), and paths that differ only in case are kept as separate entries.
    const std::vector<Row> rows{
        {"third moves to the front", {"/a", "/b", "/c", "/d"}, "/c", {"/c", "/a", "/b", "/d"}},
        {"ninth drops the oldest",
         eight,
         "/m/9",
         {"/m/9", "/m/1", "/m/2", "/m/3", "/m/4", "/m/5", "/m/6", "/m/7"}},
        {"same path again", {"/a"}, "/a", {"/a"}},
        {"case counts", {"/media/Card"}, "/media/card", {"/media/card", "/media/Card"}},
        {"first ever", {}, "/a", {"/a"}},
    };
    for (const Row &row : rows) {
        SnapshotWorld world;
        // A non-empty main destination, so rememberDestination must leave it alone, as the last
        // check confirms.
        world.settings.set(sk::destinationPath, QStringLiteral("/main"));
        world.settings.set(sk::recentDestinations, row.before);
        world.writes.clear();
        world.settings.rememberDestination(row.path);
        EXPECT_EQ(world.settings.get(sk::recentDestinations), row.after) << row.what;
        EXPECT_EQ(world.store.stringListValue("recentDestinations"), row.after) << row.what;
        // Exactly one write to recentDestinations, even in the row where the list comes out
        // unchanged.
        EXPECT_EQ(world.writes, QStringList{"recentDestinations"}) << row.what;
        EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/main")) << row.what;
    }
}

TEST(Snapshot, RemembersDestinationOnlyWhenRememberingWouldChangeNothing)
{
    struct Row {
        const char *what;
        QString main;
        QStringList recent;
        bool remembered;
    };
    // Nine entries with /a first: more than are kept, so remembering /a would trim the list.
    const QStringList nine{"/a", "/m/1", "/m/2", "/m/3", "/m/4", "/m/5", "/m/6", "/m/7", "/m/8"};
    // Only a set main destination with /a first, not repeated and within eight entries counts as
    // already remembered.
    const std::vector<Row> rows{
        {"first already", "/main", {"/a", "/b"}, true},
        {"the only one", "/main", {"/a"}, true},
        {"not first", "/main", {"/b", "/a"}, false},
        {"absent", "/main", {"/b"}, false},
        {"case counts", "/main", {"/A"}, false},
        {"no main destination yet", "", {"/a"}, false},
        {"again further down", "/main", {"/a", "/b", "/a"}, false},
        {"more than are kept", "/main", nine, false},
    };
    for (const Row &row : rows) {
        SnapshotWorld world;
        world.settings.set(sk::destinationPath, row.main);
        world.settings.set(sk::recentDestinations, row.recent);
        EXPECT_EQ(world.settings.remembersDestination("/a"), row.remembered) << row.what;
        // Remembering it changes nothing exactly when it says so.
        world.settings.rememberDestination("/a");
        const bool unchanged = world.settings.get(sk::recentDestinations) == row.recent &&
                               world.settings.get(sk::destinationPath) == row.main;
        EXPECT_EQ(unchanged, row.remembered) << row.what;
    }
}

TEST(Snapshot, RememberDestinationFillsAnEmptyMainDestination)
{
    SnapshotWorld world;
    // The first call fills the empty main destination; the second leaves it, because it is no
    // longer empty.
    world.settings.rememberDestination(QStringLiteral("/media/first"));
    world.settings.rememberDestination(QStringLiteral("/media/second"));
    EXPECT_EQ(world.settings.get(sk::destinationPath), QStringLiteral("/media/first"));
    EXPECT_EQ(world.store.stringValue("destinationPath"), QStringLiteral("/media/first"));
    EXPECT_EQ(world.settings.get(sk::recentDestinations),
              (QStringList{"/media/second", "/media/first"}));
}

TEST(Snapshot, ShareURLOfTheNearestRememberedFolder)
{
    SnapshotWorld world;
    // Folder prefixes mapped to share URLs; the "/mnt/broken" URL contains a space.
    world.settings.set(sk::destinationShareURLs,
                       ShareURLMap{{"/mnt/nas", "smb://nas/photos"},
                                   {"/mnt/nas/2024", "smb://nas/archive%202024"},
                                   {"/mnt/broken", "smb://nas/a b"}});
    struct Row {
        QString path;
        std::optional<QString> url;
    };
    // The longest remembered folder wins, matched at a slash: "/mnt/nas/2024/June/..." takes
    // /mnt/nas/2024 over /mnt/nas, while "/mnt/nasty" and "/mnt/nas2024" match neither.
    const std::vector<Row> rows{
        {"/mnt/nas/2024/June/IMG_1.CR3", "smb://nas/archive%202024"},
        {"/mnt/nas/2024", "smb://nas/archive%202024"},
        {"/mnt/nas/2023/x", "smb://nas/photos"},
        {"/mnt/nas", "smb://nas/photos"},
        {"/mnt/nasty/x", std::nullopt},
        {"/mnt/nas2024", std::nullopt},
        {"/elsewhere", std::nullopt},
        {"/mnt/broken/x", std::nullopt}, // does not parse; stays in the map
    };
    for (const Row &row : rows) {
        EXPECT_EQ(urlText(world.settings.shareURL(row.path)), row.url) << qPrintable(row.path);
    }
    // An entry whose URL fails to parse is left in the map by the lookup.
    EXPECT_TRUE(world.settings.get(sk::destinationShareURLs).contains("/mnt/broken"));
}

TEST(Snapshot, RememberShareURLWritesOnlyWhatChanged)
{
    SnapshotWorld world;
    world.settings.set(sk::destinationShareURLs, ShareURLMap{{"/mnt/other", "nfs://srv/x"}});
    std::optional<QUrl> share = QUrl("smb://nas/photos");
    // Checks that the lookup receives the folder as a file URL, and returns whatever the current
    // step has set.
    const auto lookup = [&share](const QUrl &fileURL) {
        EXPECT_EQ(fileURL, QUrl::fromLocalFile("/mnt/nas/shoots"));
        return share;
    };
    struct Step {
        std::optional<QUrl> share;
        int writes;
        QString stored;
    };
    // Each step gives the share the lookup finds, the number of writes expected and the value then
    // stored.
    const std::vector<Step> steps{
        {QUrl("smb://nas/photos"), 1, "smb://nas/photos"},
        {QUrl("smb://nas/photos"), 0, "smb://nas/photos"}, // the same: nothing written
        {QUrl("smb://nas2/photos"), 1, "smb://nas2/photos"},
        {std::nullopt, 0, "smb://nas2/photos"}, // local now: the earlier entry stays
    };
    for (const Step &step : steps) {
        // Set before the call, so the lookup returns this step's share.
        share = step.share;
        world.writes.clear();
        world.settings.rememberShareURL(QStringLiteral("/mnt/nas/shoots"), lookup);
        EXPECT_EQ(world.writes.size(), step.writes);
        const ShareURLMap &map = world.settings.get(sk::destinationShareURLs);
        EXPECT_EQ(map.value("/mnt/nas/shoots"), step.stored);
        // Entries for other folders are never touched.
        EXPECT_EQ(map.value("/mnt/other"), QStringLiteral("nfs://srv/x"));
    }
}

TEST(Snapshot, RememberShareURLOfALocalFolderWritesNothing)
{
    QTemporaryDir local;
    ASSERT_TRUE(local.isValid());
    // A local folder, and a path that does not exist, both give no remount URL.
    EXPECT_FALSE(remountURL(QUrl::fromLocalFile(local.path())));
    EXPECT_FALSE(remountURL(QUrl::fromLocalFile(local.path() + "/not-there")));

    SnapshotWorld world;
    // Called with no lookup: for a local folder nothing is written and the key is never created.
    world.settings.rememberShareURL(local.path());
    EXPECT_TRUE(world.writes.isEmpty());
    EXPECT_FALSE(world.store.contains("destinationShareURLs"));
}

TEST(Snapshot, RemountURLNamesTheShareOfTheMountHoldingThePath)
{
    const auto mount = [](const QString &point, const QString &type, const QString &source) {
        MountEntry entry;
        entry.mountPoint = point;
        entry.fileSystemType = type;
        entry.source = source;
        return entry;
    };
    // A fixed mount table, so the test does not depend on what is mounted on the machine.
    const MountTable table(QList<MountEntry>{
        mount("/", "ext4", "/dev/sda1"),
        mount("/mnt/nas", "cifs", "//nas.local/Photos"),
        mount("/mnt/nas/inner", "nfs4", "fileserver:/export/shoots"),
        mount("/mnt/v6", "nfs", "[fd00::1]:/export"),
        mount("/mnt/ssh", "fuse.sshfs", "anna@studio.example:/srv/photos"),
        mount("/mnt/sshhome", "fuse.sshfs", "studio.example:"),
        mount("/run/user/0/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"),
        mount("/media/card", "fuseblk", "/dev/loop0"),
    });
    struct Row {
        QString path;
        std::optional<QString> url;
    };
    // A path belongs to the deepest mount holding it at a slash boundary, so /mnt/nas/inner/a
    // takes the nfs4 mount. cifs //host/share becomes smb, host:/path becomes nfs (IPv6 in
    // brackets), and user@host:path becomes sftp, with an empty path giving "/". gvfs folders are
    // read from their key=value names; local and mtp mounts, and the gvfs root itself, give
    // nothing.
    const std::vector<Row> rows{
        {"/home/anna/Pictures", std::nullopt},
        {"/media/card/DCIM", std::nullopt},
        {"/mnt/nas", "smb://nas.local/Photos"},
        {"/mnt/nas/2024/June", "smb://nas.local/Photos"},
        {"/mnt/nas/inner/a", "nfs://fileserver/export/shoots"},
        {"/mnt/nasty", std::nullopt},
        {"/mnt/v6/a", "nfs://[fd00::1]/export"},
        {"/mnt/ssh/x", "sftp://anna@studio.example/srv/photos"},
        {"/mnt/sshhome/x", "sftp://studio.example/"},
        {"/run/user/0/gvfs/smb-share:server=nas,share=shoots%202024,user=anna/June",
         "smb://anna@nas/shoots%202024"},
        {"/run/user/0/gvfs/sftp:host=studio,port=2222,user=bo", "sftp://bo@studio:2222/"},
        {"/run/user/0/gvfs/nfs:host=srv,prefix=%2Fexport%2Fa", "nfs://srv/export/a"},
        {"/run/user/0/gvfs/mtp:host=Phone/DCIM", std::nullopt},
        {"/run/user/0/gvfs", std::nullopt},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(urlText(remountURL(row.path, table)), row.url) << qPrintable(row.path);
    }
}
