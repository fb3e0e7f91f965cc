// Checks the shared test helpers themselves: mounts and their clean-up.
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <gtest/gtest.h>

using testsupport::MountHelper;

namespace {

// Writes size bytes and reports whether every byte went to disk.
bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        const QByteArray part = chunk.left(int(std::min<qint64>(left, chunk.size())));
        if (file.write(part) != part.size())
            return false;
    }
    return file.flush();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void fillWithNote(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("DCIM/100CANON"));
    QFile note(root + QStringLiteral("/DCIM/100CANON/IMG_0001.CR3"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("raw");
}

} // namespace

TEST(MountHelper, TmpfsRunsOutOfSpaceAtItsSizeAndVanishesAfterwards)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QString mountPoint;
    {
        MountHelper disk = MountHelper::tmpfs(256 * 1024);
        ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
        mountPoint = disk.mountPoint();
        EXPECT_EQ(QStorageInfo(mountPoint).rootPath(), mountPoint);
        EXPECT_EQ(disk.source(), QStringLiteral("tmpfs"));
        EXPECT_FALSE(writeFile(mountPoint + QStringLiteral("/big"), 1024 * 1024));
    }
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
}

TEST(MountHelper, Ext4ImageIsALoopMountThatRunsOutOfSpace)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    MountHelper disk = MountHelper::ext4(8);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    EXPECT_TRUE(disk.source().startsWith(QStringLiteral("/dev/loop")))
        << disk.source().toStdString();
    EXPECT_EQ(QStorageInfo(disk.mountPoint()).fileSystemType(), "ext4");
    EXPECT_FALSE(writeFile(disk.mountPoint() + QStringLiteral("/big"), 16 * 1024 * 1024));
    EXPECT_TRUE(disk.unmount()) << disk.errorString().toStdString();
    EXPECT_NE(QStorageInfo(disk.mountPoint()).rootPath(), disk.mountPoint());
}

TEST(MountHelper, ExfatCardAppearsFilledWithItsLabel)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    MountHelper::Options options;
    options.fill = fillWithNote;
    MountHelper card = MountHelper::exfatCard(QStringLiteral("EOS_DIGITAL"), 16, options);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    EXPECT_EQ(readFile(card.mountPoint() + QStringLiteral("/DCIM/100CANON/IMG_0001.CR3")), "raw");
    EXPECT_EQ(QStorageInfo(card.mountPoint()).fileSystemType(), "fuseblk");
    const testsupport::ProgramResult label = testsupport::runProgram(
        QStringLiteral("blkid"), {QStringLiteral("-o"), QStringLiteral("value"),
                                  QStringLiteral("-s"), QStringLiteral("LABEL"), card.source()});
    ASSERT_TRUE(label.ok) << label.errorText.toStdString();
    EXPECT_EQ(label.standardOutput.trimmed(), "EOS_DIGITAL");
}

TEST(MountHelper, MountsAtAChosenPointAndRemovesOnlyTheFoldersItMade)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir base;
    const QString mountPoint = base.filePath(QStringLiteral("media/CARD"));
    {
        MountHelper::Options options;
        options.mountPoint = mountPoint;
        MountHelper disk = MountHelper::tmpfs(64 * 1024, options);
        ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
        EXPECT_EQ(disk.mountPoint(), mountPoint);
        EXPECT_EQ(QStorageInfo(mountPoint).rootPath(), mountPoint);
    }
    EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("media"))));
    EXPECT_TRUE(QFileInfo::exists(base.path()));
}

TEST(MountHelper, RefusesOutsideAPrivateMountNamespace)
{
    if (MountHelper::mayMount())
        GTEST_SKIP() << "only meaningful where mounting is not allowed";
    MountHelper disk = MountHelper::tmpfs(64 * 1024);
    EXPECT_FALSE(disk.isMounted());
    EXPECT_FALSE(disk.errorString().isEmpty());
}
