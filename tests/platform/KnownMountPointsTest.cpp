#include "platform/KnownMountPoints.h"

#include "platform/MountTable.h"
#include "support/MountHelper.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::MountHelper;

namespace {

// Fake system files in a temporary folder: what is mounted now, fstab, utab and unit folders.
class FakeMountSources {
public:
    FakeMountSources()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("units")));
        setMounted({QStringLiteral("/")});
        write(QStringLiteral("fstab"),
              "# <file system> <mount point> <type> <options>\n"
              "UUID=1 /               ext4 errors=remount-ro 0 1\n"
              "UUID=2\t/srv/tarnwick-known/drive\texfat\tnoauto,nofail 0 0\n"
              "UUID=3 /srv/tarnwick-known/My\\040Drive ext4 defaults 0 2\n"
              "UUID=4 /srv/tarnwick-known/mounted/ ext4 defaults 0 2\n"
              "UUID=5 /srv/tarnwick-known/mounted/inner ext4 defaults 0 2\n"
              "/swapfile none swap sw 0 0\n");
        write(QStringLiteral("utab"),
              "SRC=/dev/sdc1 TARGET=/srv/tarnwick-known/from\\040utab ROOT=/ OPTS=x-gvfs-show\n");
        write(QStringLiteral("units/srv-tarnwick\\x2dknown-by\\x2dname.mount"),
              "[Mount]\nWhat=/dev/sdd1\n");
        write(
            QStringLiteral("units/nas.mount"),
            "[Unit]\nDescription=NAS\n[Mount]\nWhat=nas:/photos\nWhere=/srv/tarnwick-known/nas\n");
        write(QStringLiteral("units/srv-tarnwick\\x2dknown-masked.mount"), "");
    }

    MountPointSources sources() const
    {
        return {
            m_dir.filePath(QStringLiteral("mountinfo")),
            m_dir.filePath(QStringLiteral("utab")),
            m_dir.filePath(QStringLiteral("fstab")),
            {m_dir.filePath(QStringLiteral("units")), m_dir.filePath(QStringLiteral("absent"))}};
    }

    // The kernel's table with these mount points, escaped as the kernel writes them.
    void setMounted(const QStringList &mountPoints)
    {
        QByteArray text;
        int id = 20;
        for (QString mountPoint : mountPoints) {
            mountPoint.replace(QLatin1Char(' '), QStringLiteral("\\040"));
            text += QStringLiteral("%1 1 0:%1 / %2 rw - tmpfs tmpfs rw\n")
                        .arg(id++)
                        .arg(mountPoint)
                        .toUtf8();
        }
        write(QStringLiteral("mountinfo"), text);
    }

private:
    void write(const QString &name, const QByteArray &text)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_dir;
};

TEST(KnownMountPoints, APathIsOnItsVolumeUnlessAKnownMountPointAboveItIsUnmounted)
{
    FakeMountSources fake;
    fake.setMounted({QStringLiteral("/"), QStringLiteral("/srv/tarnwick-known/mounted"),
                     QStringLiteral("/srv/tarnwick-known/My Disk")});
    KnownMountPoints known(fake.sources());
    using Holder = KnownMountPoints::Holder;
    const QString k = QStringLiteral("/srv/tarnwick-known");
    struct Case {
        const char *name;
        QString path;
        std::optional<Holder> holder;
    };
    const QList<Case> cases = {
        {"below a known, unmounted mount point", k + "/drive/Backups/2024",
         Holder{k + "/drive", false}},
        {"at it", k + "/drive", Holder{k + "/drive", false}},
        {"at it, with a trailing slash and dots", k + "/x/../drive/", Holder{k + "/drive", false}},
        {"mounted", k + "/mounted/Backups", Holder{k + "/mounted", true}},
        {"nested: the inner one is away", k + "/mounted/inner/Photos",
         Holder{k + "/mounted/inner", false}},
        {"nested: a name that only starts like the inner one", k + "/mounted/inner2",
         Holder{k + "/mounted", true}},
        {"unknown path", QStringLiteral("/srv/tarnwick-unknown/Backups"), std::nullopt},
        {"a sibling whose name starts like a mount point", k + "/drive2/Backups", std::nullopt},
        {"fstab's \\040 is a space", k + "/My Drive/Photos", Holder{k + "/My Drive", false}},
        {"mountinfo's \\040 is a space", k + "/My Disk/Photos", Holder{k + "/My Disk", true}},
        {"utab", k + "/from utab", Holder{k + "/from utab", false}},
        {"a unit's Where=", k + "/nas/Photos", Holder{k + "/nas", false}},
        {"a unit named by its path", k + "/by-name", Holder{k + "/by-name", false}},
        {"a masked unit mounts nothing", k + "/masked", std::nullopt},
        {"the root is never away", QStringLiteral("/var"), std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(known.holderOf(c.path), c.holder) << c.name;
        EXPECT_EQ(known.isOnItsVolume(c.path), !c.holder || c.holder->mounted) << c.name;
    }

    // Once seen mounted, a mount point stays known after it has gone from every table.
    fake.setMounted({QStringLiteral("/")});
    EXPECT_EQ(known.holderOf(k + "/My Disk/Photos"), (Holder{k + "/My Disk", false}));
    EXPECT_EQ(known.holderOf(k + "/mounted/Backups"), (Holder{k + "/mounted", false}));
    // Another object never saw it.
    EXPECT_EQ(KnownMountPoints(fake.sources()).holderOf(k + "/My Disk/Photos"), std::nullopt);
}

TEST(KnownMountPoints, MissingSourcesKnowNothing)
{
    const QString absent = QStringLiteral("/nonexistent-tarnwick/absent");
    KnownMountPoints known({absent, absent, absent, {absent}});
    EXPECT_EQ(known.holderOf(QStringLiteral("/srv/tarnwick-known/drive")), std::nullopt);
    EXPECT_TRUE(known.isOnItsVolume(QStringLiteral("/srv/tarnwick-known/drive")));
}

TEST(KnownMountPoints, AnEmptyMountPointIsNoFolderToMakeAnythingIn)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir base;
    const QString mountPoint = base.filePath(QStringLiteral("My Drive"));
    QDir().mkpath(mountPoint);
    const QString fstab = base.filePath(QStringLiteral("fstab"));
    {
        QFile file(fstab);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LABEL=Drive " + QFile::encodeName(mountPoint).replace(" ", "\\040") +
                   " ext4 noauto 0 0\n");
    }
    MountPointSources sources = MountPointSources::system();
    sources.fstab = fstab;
    KnownMountPoints known(sources);

    EXPECT_FALSE(known.isPresentFolder(mountPoint));
    EXPECT_EQ(known.makeFolder(mountPoint + QStringLiteral("/Shoot")),
              std::make_error_code(std::errc::no_such_device));
    EXPECT_TRUE(QDir(mountPoint).isEmpty());

    MountHelper::Options options;
    options.mountPoint = mountPoint;
    MountHelper drive = MountHelper::tmpfs(1024 * 1024, options);
    ASSERT_TRUE(drive.isMounted()) << drive.errorString().toStdString();
    EXPECT_TRUE(known.isPresentFolder(mountPoint));
    EXPECT_EQ(known.makeFolder(mountPoint + QStringLiteral("/Shoot")), std::nullopt);
    EXPECT_EQ(known.makeFolder(mountPoint + QStringLiteral("/Shoot")), std::nullopt)
        << "a folder that is there counts as made";
    EXPECT_EQ(deviceOfPath(mountPoint + QStringLiteral("/Shoot")), deviceOfPath(mountPoint));
    EXPECT_EQ(known.makeFolder(mountPoint + QStringLiteral("/a/b")), std::nullopt)
        << "the drive's root is a place to make folders in";
    EXPECT_TRUE(QFileInfo(mountPoint + QStringLiteral("/a/b")).isDir());

    ASSERT_TRUE(drive.unmount()) << drive.errorString().toStdString();
    EXPECT_FALSE(known.isPresentFolder(mountPoint));
    EXPECT_TRUE(QDir(mountPoint).isEmpty());
}

} // namespace

namespace {

// A destination's missing folders are made where a disk is there to hold them, never in a place
// where volumes are mounted: there a missing folder is a drive that is away.
TEST(KnownMountPoints, MissingFoldersAreMadeOnlyBelowAFolderOfAVolumeThatIsThere)
{
    QTemporaryDir base;
    const QString t = base.path();
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/disk")));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/places/Drive")));
    const QString fstab = t + QStringLiteral("/fstab");
    {
        QFile file(fstab);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LABEL=Drive " + QFile::encodeName(t) + "/places/Drive ext4 noauto 0 0\n");
    }
    MountPointSources sources = MountPointSources::system();
    sources.fstab = fstab;
    KnownMountPoints known(sources);

    struct Case {
        const char *name;
        QString folder;
        bool made;
        QString missing; // the mount point the refusal names
    };
    const Case cases[] = {
        {"three levels below a folder of the disk", t + "/disk/a/b/Shoot", true, {}},
        {"the shoot folder in the folder chosen", t + "/disk/Shoot", true, {}},
        {"below a known mount point with nothing mounted", t + "/places/Drive/Photos/Shoot", false,
         t + "/places/Drive"},
        {"a drive never seen, in a folder that holds mount points", t + "/places/Other/Shoot",
         false, t + "/places/Other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.made) {
            EXPECT_EQ(known.makeFolder(c.folder), std::nullopt);
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
            EXPECT_EQ(known.missingMountPoint(c.folder), std::nullopt);
        } else {
            EXPECT_EQ(known.makeFolder(c.folder), std::make_error_code(std::errc::no_such_device));
            EXPECT_FALSE(QFileInfo::exists(c.folder));
            EXPECT_EQ(known.missingMountPoint(c.folder), std::optional<QString>(c.missing));
        }
    }
    EXPECT_TRUE(QDir(t + QStringLiteral("/places/Drive")).isEmpty());

    for (const QString &place :
         {QStringLiteral("/media"), QStringLiteral("/media/ann"), QStringLiteral("/run/media/ann"),
          QStringLiteral("/mnt"), t + QStringLiteral("/places")})
        EXPECT_TRUE(known.isMountPlace(place)) << place.toStdString();
    for (const QString &folder : {QStringLiteral("/mnt/backup"), t + QStringLiteral("/disk"),
                                  t + QStringLiteral("/places/Drive")})
        EXPECT_FALSE(known.isMountPlace(folder)) << folder.toStdString();
}

} // namespace
