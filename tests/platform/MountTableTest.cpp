#include "platform/MountTable.h"

#include "platform/LiveMountTable.h"
#include "platform/MountTableWatcher.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::MountHelper;

namespace {

// Lines in the kernel's own shape, taken from real machines, with the escapes it writes.
const QByteArray kTable = QByteArrayLiteral(
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "25 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "36 22 8:17 / /media/ann/My\\040Card rw,nosuid,nodev,relatime shared:20 - fuseblk /dev/sdb1 "
    "rw,user_id=0,group_id=0,allow_other,blksize=4096\n"
    "40 22 0:35 / /mnt/back\\134slash\\011tab\\012line rw - tmpfs tmpfs rw,size=1024k\n"
    "41 22 7:0 /photos/2024 /run/media/ann/Carte\\040\xc3\xa9t\xc3\xa9 ro,noatime master:3 "
    "propagate_from:1 - ext4 /dev/loop0 ro\n"
    "42 22 0:40 / /mnt/none rw unbindable - tmpfs  rw\n"
    "43 22 0:41 / /mnt/merged rw - overlay overlay rw,lowerdir=/a\\054b:/c,upperdir=/u\n"
    "44 22 0:42 / /mnt/odd\\9\\04 rw - tmpfs my\\040source rw\n");

TEST(MountTable, ParsesEveryFieldAndUndoesTheEscapes)
{
    const MountTableRead read = MountTable::parse(kTable);
    ASSERT_FALSE(read.error) << read.error->message.toStdString();
    const QList<MountEntry> &entries = read.table.entries();
    ASSERT_EQ(entries.size(), 8);

    MountEntry root;
    root.mountId = 22;
    root.parentId = 1;
    root.deviceMajor = 8;
    root.deviceMinor = 1;
    root.root = QStringLiteral("/");
    root.mountPoint = QStringLiteral("/");
    root.mountOptions = {QStringLiteral("rw"), QStringLiteral("relatime")};
    root.optionalFields = {QStringLiteral("shared:1")};
    root.fileSystemType = QStringLiteral("ext4");
    root.source = QStringLiteral("/dev/sda1");
    root.superOptions = {QStringLiteral("rw"), QStringLiteral("errors=remount-ro")};
    EXPECT_EQ(entries[0], root);

    EXPECT_EQ(entries[2].mountPoint, QStringLiteral("/media/ann/My Card"));
    EXPECT_EQ(entries[2].fileSystemType, QStringLiteral("fuseblk"));
    EXPECT_EQ(entries[2].deviceMinor, 17u);
    EXPECT_EQ(entries[3].mountPoint, QStringLiteral("/mnt/back\\slash\ttab\nline"));

    EXPECT_EQ(entries[4].root, QStringLiteral("/photos/2024"));
    EXPECT_EQ(entries[4].mountPoint, QStringLiteral("/run/media/ann/Carte \u00e9t\u00e9"));
    EXPECT_EQ(entries[4].mountOptions, QStringList({"ro", "noatime"}));
    EXPECT_EQ(entries[4].optionalFields, QStringList({"master:3", "propagate_from:1"}));

    EXPECT_EQ(entries[5].optionalFields, QStringList({"unbindable"}));
    EXPECT_EQ(entries[5].source, QString()); // an empty source is an empty field
    EXPECT_EQ(entries[5].superOptions, QStringList({"rw"}));

    // An escaped comma stays inside its option's value.
    EXPECT_EQ(entries[6].superOptions, QStringList({"rw", "lowerdir=/a,b:/c", "upperdir=/u"}));

    // A backslash not followed by three octal digits is kept as it is.
    EXPECT_EQ(entries[7].mountPoint, QStringLiteral("/mnt/odd\\9\\04"));
    EXPECT_EQ(entries[7].source, QStringLiteral("my source"));
}

TEST(MountTable, FindsTheMountOnTopAtAPath)
{
    const MountTableRead read =
        MountTable::parse("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "50 22 0:50 / /media/CARD rw - tmpfs first rw\n"
                          "51 50 0:51 / /media/CARD rw - tmpfs second rw\n");
    ASSERT_FALSE(read.error);
    ASSERT_TRUE(read.table.entryAt(QStringLiteral("/media/CARD")));
    EXPECT_EQ(read.table.entryAt(QStringLiteral("/media/CARD"))->source, QStringLiteral("second"));
    EXPECT_FALSE(read.table.entryAt(QStringLiteral("/media")));
}

TEST(MountTable, RefusesATableWithAMalformedLine)
{
    const char *const badLines[] = {
        "22 1 8:1 / / rw shared:1 ext4 /dev/sda1 rw", // no separator
        "22 1 8:1 / / rw - ext4 /dev/sda1",           // no super options
        "x 1 8:1 / / rw - ext4 /dev/sda1 rw",         // mount id not a number
        "22 1 8-1 / / rw - ext4 /dev/sda1 rw",        // device without a colon
        "22 1 8:1 / rw - ext4 /dev/sda1 rw",          // mount point missing
        "22 1 8:1 / / rw -",                          // cut short
    };
    for (const char *bad : badLines) {
        const MountTableRead read =
            MountTable::parse(QByteArray("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n") + bad + "\n");
        ASSERT_TRUE(read.error) << bad;
        EXPECT_TRUE(read.error->message.contains(QStringLiteral("line 2"))) << bad;
        EXPECT_TRUE(read.table.entries().isEmpty()) << bad;
    }
}

TEST(MountTable, ReadsTheLiveTableAndReportsAMissingOne)
{
    const MountTableRead live = MountTable::read();
    ASSERT_FALSE(live.error) << live.error->message.toStdString();
    EXPECT_TRUE(live.table.entryAt(QStringLiteral("/")));

    QTemporaryDir dir;
    const MountTableRead missing = MountTable::read(dir.filePath(QStringLiteral("absent")));
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.table.entries().isEmpty());
}

// The kept table is parsed again only when the kernel marks a change, yet a mount or unmount just
// made is in the very next answer.
TEST(LiveMountTable, AnswersWithEveryMountAndUnmountAlreadyMade)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir base;
    const QString point = QDir::cleanPath(base.filePath(QStringLiteral("Card")));
    const auto shows = [&] { return currentMountTable().table.entryAt(point).has_value(); };
    EXPECT_FALSE(shows());
    EXPECT_EQ(currentMountTable().table.entries(), MountTable::read().table.entries());

    MountHelper::Options options;
    options.mountPoint = point;
    MountHelper disk = MountHelper::tmpfs(1024 * 1024, options);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    EXPECT_TRUE(shows());
    EXPECT_TRUE(shows()); // asked again with nothing changed: still there
    ASSERT_TRUE(disk.unmount()) << disk.errorString().toStdString();
    EXPECT_FALSE(shows());
}

TEST(MountTableWatcher, SignalsMountAndUnmountAndTheTableShowsThem)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    MountTableWatcher watcher;
    ASSERT_TRUE(watcher.isWatching()) << watcher.errorString().toStdString();
    QSignalSpy spy(&watcher, &MountTableWatcher::changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0); // nothing changed yet

    QTemporaryDir base;
    MountHelper::Options options;
    options.mountPoint = base.filePath(QStringLiteral("My Card"));
    MountHelper disk = MountHelper::tmpfs(1024 * 1024, options);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    ASSERT_TRUE(spy.wait(10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1); // a change is reported once, not until the table is read

    std::optional<MountEntry> entry = MountTable::read().table.entryAt(options.mountPoint);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fileSystemType, QStringLiteral("tmpfs"));
    EXPECT_TRUE(entry->superOptions.contains(QStringLiteral("size=1024k")));

    spy.clear();
    ASSERT_TRUE(disk.unmount()) << disk.errorString().toStdString();
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_FALSE(MountTable::read().table.entryAt(options.mountPoint));
}

TEST(MountTableWatcher, ReportsATableItCannotOpen)
{
    QTemporaryDir dir;
    MountTableWatcher watcher(dir.filePath(QStringLiteral("absent")));
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.errorString().isEmpty());
}

} // namespace
