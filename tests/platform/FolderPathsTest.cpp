/*
 * Checks the folderpaths helpers. isAtOrBelow compares path text name by name, while overlapOf and
 * sameFolder compare the folders the paths lead to. Those folders are reached through symbolic
 * links, a bind mount, or the nearest existing folder when part of a path does not exist yet.
 * overlapOf(a, b) gives same, inside (a lies below b), holds (a contains b) or apart. Each test
 * makes its own temporary folders, so the cases never share files.
 */
#include "platform/FolderPaths.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folderpaths::Overlap;

namespace {

TEST(FolderPaths, AtOrBelowComparesWholeNames)
{
    struct Case {
        const char *path;
        const char *folder;
        bool below;
    };
    // A folder counts only when the match ends at a separator, so "/a/bc" is not below "/a/b". A
    // trailing slash on either side changes nothing, "/" holds every path, and a path that leaves
    // the folder through ".." is not below it.
    const Case cases[] = {
        {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true},     {"/a/bc", "/a/b", false},
        {"/a/b/", "/a/b", true},  {"/a/b/../x", "/a/b", false}, {"/a", "/a/b", false},
        {"/anything", "/", true}, {"/a/b/c", "/a/b/", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(folderpaths::isAtOrBelow(QString::fromUtf8(c.path), QString::fromUtf8(c.folder)),
                  c.below)
            << c.path << " in " << c.folder;
}

// Real folders, a link and folders still to be made: each pair as the copy's checks meet it.
TEST(FolderPaths, OverlapFollowsLinksAndFoldersStillToBeMade)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Shoots/Harper")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Other")));
    // QFile::link makes a symbolic link, so Link and Shoots are one folder under two names.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Shoots"), root + QStringLiteral("/Link")));

    struct Case {
        QString a;
        QString b;
        Overlap expected;
    };
    // Some of these paths do not exist yet, such as Shoots/New/Deeper, "2026 New" and everything
    // under Missing. They are placed by their existing parents after links are followed, so
    // Link/Harper/2026 New lies inside Shoots/Harper. Shoots/Harp is apart from Shoots/Harper even
    // though one name begins the other.
    const Case cases[] = {
        {root + "/Shoots", root + "/Shoots/", Overlap::same},
        {root + "/Link", root + "/Shoots", Overlap::same},
        {root + "/Shoots/Harper", root + "/Shoots", Overlap::inside},
        {root + "/Link/Harper", root + "/Shoots", Overlap::inside},
        {root + "/Shoots", root + "/Link/Harper", Overlap::holds},
        {root + "/Shoots/New/Deeper", root + "/Link", Overlap::inside},
        {root + "/Link/Harper/2026 New", root + "/Shoots/Harper", Overlap::inside},
        {root + "/Other/New", root + "/Shoots", Overlap::apart},
        {root + "/Shoots/Harp", root + "/Shoots/Harper", Overlap::apart},
        {root + "/Missing/A", root + "/Missing/A", Overlap::same},
    };
    for (const Case &c : cases)
        EXPECT_EQ(folderpaths::overlapOf(c.a, c.b), c.expected)
            << c.a.toStdString() << " / " << c.b.toStdString();
    // sameFolder follows Link and ignores the trailing slash, but a folder below another is not
    // the same folder.
    EXPECT_TRUE(folderpaths::sameFolder(root + "/Link/", root + "/Shoots"));
    EXPECT_FALSE(folderpaths::sameFolder(root + "/Shoots/Harper", root + "/Shoots"));
}

// A bind mount shows one folder under a second name that no text leads back to.
TEST(FolderPaths, ABindMountIsTheFolderItShows)
{
    // mount --bind below needs root privileges.
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.path() + QStringLiteral("/data");
    const QString view = dir.path() + QStringLiteral("/view");
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Shoot")));
    ASSERT_TRUE(QDir().mkpath(view));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), data, view}),
              0);

    // After the bind mount, view and data are one folder, even though neither path's text leads to
    // the other.
    EXPECT_EQ(folderpaths::overlapOf(view, data), Overlap::same);
    EXPECT_EQ(folderpaths::overlapOf(view + QStringLiteral("/Shoot/New"), data), Overlap::inside);
    EXPECT_EQ(folderpaths::overlapOf(data, view + QStringLiteral("/Shoot")), Overlap::holds);
    // Shoot folders still to be made in each.
    EXPECT_EQ(folderpaths::overlapOf(view + QStringLiteral("/2026 New"),
                                     data + QStringLiteral("/2026 New")),
              Overlap::same);
    EXPECT_EQ(
        folderpaths::overlapOf(view + QStringLiteral("/New"), data + QStringLiteral("/Other")),
        Overlap::apart);
    // Once unmounted, view is again its own empty folder, so it no longer matches data.
    EXPECT_EQ(QProcess::execute(QStringLiteral("umount"), {view}), 0);
    EXPECT_EQ(folderpaths::overlapOf(view, data), Overlap::apart);
}

TEST(FolderPaths, ARootIsOnItsDeviceUntilAnotherFileSystemShowsUnderItsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // identityOf gives an optional identity whose device field names the file system holding the
    // folder.
    const auto device = folderpaths::identityOf(dir.path());
    ASSERT_TRUE(device);
    EXPECT_TRUE(folderpaths::isOnDevice(dir.path(), device->device));
    // With no device given, any existing path passes. A different device number fails, and so does
    // a path that does not exist.
    EXPECT_TRUE(folderpaths::isOnDevice(dir.path(), std::nullopt));
    EXPECT_FALSE(folderpaths::isOnDevice(dir.path(), device->device + 1));
    EXPECT_FALSE(folderpaths::isOnDevice(dir.path() + QStringLiteral("/gone"), device->device));
}

} // namespace
