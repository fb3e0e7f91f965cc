/*
 * Gives tests a temporary file system, either tmpfs or a loop-mounted ext4 or exFAT image, under a
 * fresh temporary work folder. Each factory runs prepareWorkFolder, then prepareMountPoint, and
 * for images createImage before mountImage. The default mount point lives in the work folder, so
 * the work folder must come first. A failing step records its message through fail and leaves the
 * helper unmounted; the helper is still returned. release, run on destruction and before move
 * assignment, unmounts, removes the folders it created and deletes the work folder.
 */
#include "support/MountHelper.h"

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

namespace testsupport {

namespace {

const QString kMount = QStringLiteral("mount");
const QString kUmount = QStringLiteral("umount");

} // namespace

MountHelper::MountHelper() = default;

// std::exchange leaves the source unmounted, so its destructor does not unmount the mount that has
// moved here.
MountHelper::MountHelper(MountHelper &&other) noexcept
    : m_work(std::move(other.m_work)), m_mountPoint(std::move(other.m_mountPoint)),
      m_imagePath(std::move(other.m_imagePath)),
      m_createdFolders(std::move(other.m_createdFolders)), m_error(std::move(other.m_error)),
      m_mounted(std::exchange(other.m_mounted, false))
{
}

MountHelper &MountHelper::operator=(MountHelper &&other) noexcept
{
    if (this != &other) {
        // This helper's own mount and folders are cleaned up before it takes over the other's.
        release();
        m_work = std::move(other.m_work);
        m_mountPoint = std::move(other.m_mountPoint);
        m_imagePath = std::move(other.m_imagePath);
        m_createdFolders = std::move(other.m_createdFolders);
        m_error = std::move(other.m_error);
        m_mounted = std::exchange(other.m_mounted, false);
    }
    return *this;
}

MountHelper::~MountHelper()
{
    release();
}

bool MountHelper::mayMount()
{
    return isRoot() && inPrivateMountNamespace();
}

MountHelper MountHelper::tmpfs(qint64 sizeBytes, const Options &options)
{
    MountHelper helper;
    if (!helper.prepareWorkFolder() || !helper.prepareMountPoint(options.mountPoint))
        return helper;
    // The size goes to tmpfs in bytes: sizeBytes 1048576 becomes "size=1048576".
    const ProgramResult mounted =
        runProgram(kMount, {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                            QStringLiteral("size=%1").arg(sizeBytes), QStringLiteral("tmpfs"),
                            helper.m_mountPoint});
    if (!mounted.ok) {
        helper.fail(mounted.errorText);
        return helper;
    }
    helper.m_mounted = true;
    if (options.fill)
        options.fill(helper.m_mountPoint);
    return helper;
}

MountHelper MountHelper::ext4(int sizeMiB, const Options &options)
{
    MountHelper helper;
    if (helper.prepareWorkFolder() && helper.prepareMountPoint(options.mountPoint) &&
        helper.createImage(sizeMiB, QStringLiteral("mkfs.ext4"),
                           {QStringLiteral("-q"), QStringLiteral("-F")}))
        helper.mountImage({QStringLiteral("-o"), QStringLiteral("loop")}, options);
    return helper;
}

MountHelper MountHelper::exfatCard(const QString &label, int sizeMiB, const Options &options)
{
    MountHelper helper;
    if (helper.prepareWorkFolder() && helper.prepareMountPoint(options.mountPoint) &&
        helper.createImage(sizeMiB, QStringLiteral("mkfs.exfat"), {QStringLiteral("-L"), label}))
        helper.mountImage({QStringLiteral("-t"), QStringLiteral("exfat-fuse"), QStringLiteral("-o"),
                           QStringLiteral("loop")},
                          options);
    return helper;
}

bool MountHelper::prepareWorkFolder()
{
    // Refusing here keeps a test run outside the namespace from touching the machine's mounts.
    if (!mayMount())
        return fail(QStringLiteral("refused to mount: not root in a private mount namespace"));
    // Owns the image, the staging folder and the default mount point; resetting it deletes them.
    m_work = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                             QStringLiteral("/tarnwick-mount-XXXXXX"));
    if (!m_work->isValid())
        return fail(QStringLiteral("cannot create a temporary folder: ") + m_work->errorString());
    return true;
}

bool MountHelper::prepareMountPoint(const QString &requested)
{
    if (requested.isEmpty()) {
        m_mountPoint = m_work->filePath(QStringLiteral("mnt"));
        // Folders inside the work folder are not listed in m_createdFolders, because deleting the
        // work folder removes them.
        return QDir().mkdir(m_mountPoint) || fail(QStringLiteral("cannot create ") + m_mountPoint);
    }
    m_mountPoint = QDir::cleanPath(QFileInfo(requested).absoluteFilePath());
    // Remember each folder made on the way down so that only those are removed afterwards.
    QStringList missing;
    // Walks up from the mount point until it reaches an existing folder. Example: for /media/a/b
    // where only /media exists, missing becomes /media/a/b then /media/a, so release removes the
    // deepest folder first.
    for (QString folder = m_mountPoint; !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        missing.append(folder);
    if (!QDir().mkpath(m_mountPoint))
        return fail(QStringLiteral("cannot create ") + m_mountPoint);
    m_createdFolders = missing;
    return true;
}

bool MountHelper::createImage(int sizeMiB, const QString &mkfsProgram,
                              const QStringList &mkfsArguments)
{
    m_imagePath = m_work->filePath(QStringLiteral("disk.img"));
    QFile image(m_imagePath);
    // The multiplication is done in qint64: 4096 MiB is 4294967296 bytes, which a 32-bit int
    // cannot hold.
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(sizeMiB) * 1024 * 1024))
        return fail(QStringLiteral("cannot create ") + m_imagePath + QStringLiteral(": ") +
                    image.errorString());
    image.close();
    const ProgramResult made = runProgram(mkfsProgram, mkfsArguments + QStringList{m_imagePath});
    return made.ok || fail(made.errorText);
}

bool MountHelper::mountImage(const QStringList &mountArguments, const Options &options)
{
    // Contents are written through a separate staging mount, which is unmounted before the image
    // is mounted at the real mount point.
    if (options.fill) {
        const QString staging = m_work->filePath(QStringLiteral("staging"));
        QDir().mkdir(staging);
        const ProgramResult staged =
            runProgram(kMount, mountArguments + QStringList{m_imagePath, staging});
        if (!staged.ok)
            return fail(staged.errorText);
        options.fill(staging);
        const ProgramResult unstaged = runProgram(kUmount, {staging});
        if (!unstaged.ok) {
            // A failed unmount falls back to a lazy detach so the staging mount is not left
            // behind.
            runProgram(kUmount, {QStringLiteral("-l"), staging});
            return fail(unstaged.errorText);
        }
    }
    const ProgramResult mounted =
        runProgram(kMount, mountArguments + QStringList{m_imagePath, m_mountPoint});
    if (!mounted.ok)
        return fail(mounted.errorText);
    m_mounted = true;
    return true;
}

QString MountHelper::source() const
{
    if (!m_mounted)
        return {};
    const ProgramResult found =
        runProgram(QStringLiteral("findmnt"),
                   {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("SOURCE"),
                    QStringLiteral("--mountpoint"), m_mountPoint});
    // -n drops findmnt's heading, so the output is just the source, such as a loop device or
    // "tmpfs"; the result is empty if findmnt fails.
    return found.ok ? QString::fromLocal8Bit(found.standardOutput).trimmed() : QString();
}

bool MountHelper::unmount()
{
    if (!m_mounted)
        return true;
    const ProgramResult result = runProgram(kUmount, {m_mountPoint});
    // On failure m_mounted stays true, so a later release still tries a lazy detach.
    if (!result.ok)
        return fail(result.errorText);
    m_mounted = false;
    return true;
}

// Returns false so callers can write `return step() || fail(...)`.
bool MountHelper::fail(const QString &message)
{
    m_error = message;
    return false;
}

void MountHelper::release()
{
    // A busy file system is detached lazily so that no test leaves a mount behind.
    if (!unmount())
        runProgram(kUmount, {QStringLiteral("-l"), m_mountPoint});
    // After the lazy detach the mount counts as gone whatever the result.
    m_mounted = false;
    for (const QString &folder : std::as_const(m_createdFolders))
        QDir().rmdir(folder);
    m_createdFolders.clear();
    m_work.reset();
}

} // namespace testsupport
