#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;

namespace testsupport {

// A small real file system mounted for one test: a size-limited tmpfs, a loop-mounted ext4 image
// or an exFAT memory-card image. It mounts only as root inside the private mount namespace the
// test command makes, and unmounts and removes everything it made when it goes away.
//
//     TARNWICK_REQUIRE_ROOT_NAMESPACE();
//     auto disk = testsupport::MountHelper::tmpfs(64 * 1024);
//     ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
//     writeInto(disk.mountPoint());   // ENOSPC after 64 KiB
class MountHelper {
public:
    struct Options {
        // Where to mount; empty means a fresh folder inside the helper's temporary folder. Folders
        // created for it are removed again (only while empty).
        QString mountPoint;
        // Writes the initial content. Image file systems run it on a staging mount that is
        // unmounted before the final mount, so the mount appears with its content in place; a
        // tmpfs runs it on the mounted file system before the factory returns.
        std::function<void(const QString &root)> fill;
    };

    // A tmpfs of at most sizeBytes (rounded up to whole pages by the kernel).
    static MountHelper tmpfs(qint64 sizeBytes, const Options &options = {});
    // A loop-mounted ext4 image of sizeMiB mebibytes.
    static MountHelper ext4(int sizeMiB, const Options &options = {});
    // An exFAT card image with a volume label, mounted through FUSE (type "fuseblk" in the mount
    // table): this kernel has no exFAT or FAT driver.
    static MountHelper exfatCard(const QString &label, int sizeMiB = 32,
                                 const Options &options = {});

    // Whether this process may mount at all: root in a private mount namespace.
    static bool mayMount();

    MountHelper(MountHelper &&other) noexcept;
    MountHelper &operator=(MountHelper &&other) noexcept;
    MountHelper(const MountHelper &) = delete;
    MountHelper &operator=(const MountHelper &) = delete;
    ~MountHelper();

    bool isMounted() const { return m_mounted; }
    // Why mounting or unmounting failed, with the failing command's own message.
    QString errorString() const { return m_error; }
    QString mountPoint() const { return m_mountPoint; }
    // The image file behind a loop mount; empty for a tmpfs.
    QString imagePath() const { return m_imagePath; }
    // The mount's source as the mount table shows it (for example /dev/loop3 or "tmpfs").
    QString source() const;

    // Unmounts now (the destructor does it otherwise). Returns false and sets errorString() when
    // the file system stays mounted.
    bool unmount();

private:
    MountHelper();
    bool prepareWorkFolder();
    bool prepareMountPoint(const QString &requested);
    bool createImage(int sizeMiB, const QString &mkfsProgram, const QStringList &mkfsArguments);
    bool mountImage(const QStringList &mountArguments, const Options &options);
    bool fail(const QString &message);
    void release();

    std::unique_ptr<QTemporaryDir> m_work;
    QString m_mountPoint;
    QString m_imagePath;
    QStringList m_createdFolders; // deepest first, removed after unmounting
    QString m_error;
    bool m_mounted = false;
};

} // namespace testsupport
