/*
 * Counts the files and bytes a backup job's next run would copy, reading only the file system.
 * countPendingFiles picks the directions from the job's mode and builds the lower-cased extension
 * filter. listFiles opens the source folder and walk descends it through directory descriptors,
 * collecting relative paths and sizes. pendingFiles then stats each path under a destination and
 * keeps the ones that are missing there or differ in size. For a two-way job, a second listing of
 * the destination adds the files the source lacks. No state is shared between calls.
 */
#include "backup/PendingFiles.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace pendingfiles {

namespace {

// The size of a regular file at `path`; none when it cannot be read or is not a regular file.
std::optional<qint64> sizeAt(const QByteArray &path)
{
    // stat follows symbolic links, so a link at the destination pointing to a file of equal size
    // counts as already copied.
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

bool existsAt(const QByteArray &path)
{
    struct stat info {};
    // lstat does not follow links, so even a dangling link at the source makes the reverse file
    // count as present.
    return ::lstat(path.constData(), &info) == 0;
}

// Walks one open folder: directory entries carry their type, so only regular files are asked
// for their size. Hidden entries are skipped and never entered.
void walk(int folderFd, const QString &prefix, const QSet<QString> &filter, QList<Listed> &out)
{
    // fdopendir takes over the descriptor and closedir closes it later, so the descriptor is
    // closed by hand only when fdopendir fails.
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        // This skips ".", ".." and every hidden file or folder.
        if (entry->d_name[0] == '.')
            continue;
        unsigned char type = entry->d_type;
        struct stat info {};
        bool statted = false;
        // Some file systems report no type; a link examined without following it is neither a
        // folder nor a regular file, so it is dropped.
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            statted = true;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (type == DT_DIR) {
            // O_NOFOLLOW keeps a link from being entered. Each nested prefix grows by one folder,
            // for example "a/" then "a/b/".
            const int child = ::openat(::dirfd(dir), entry->d_name,
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                walk(child, prefix + name + u'/', filter, out);
            continue;
        }
        if (type != DT_REG || !admits(filter, name))
            continue;
        // The size is read only when the type came from the directory entry. A failing fstatat
        // records the file as 0 bytes.
        if (!statted && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            info.st_size = 0;
        out.append({prefix + name, qint64(info.st_size)});
    }
    ::closedir(dir);
}

QByteArray joined(const QString &folder, const QString &relativePath)
{
    return QFile::encodeName(folder + u'/' + relativePath);
}

} // namespace

QSet<QString> extensionFilter(const BackupJob &job)
{
    QSet<QString> filter;
    for (const QString &extension : job.fileExtensions.value_or(QStringList()))
        filter.insert(extension.toLower());
    return filter;
}

bool admits(const QSet<QString> &filter, const QString &fileName)
{
    if (filter.isEmpty())
        return true;
    // For example, "IMG.CR2" checks "cr2", "photo." checks "", and "README" checks the empty
    // string, which passes only if the filter holds it.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return filter.contains(dot < 0 ? QString() : fileName.mid(dot + 1).toLower());
}

QList<Listed> listFiles(const QString &folder, const QSet<QString> &filter)
{
    QList<Listed> listed;
    // The root is opened without O_NOFOLLOW, so a source given as a link is followed.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        walk(fd, QString(), filter, listed);
    return listed;
}

Count pendingFiles(const QList<Listed> &source, const QString &destination)
{
    Count pending;
    for (const Listed &file : source) {
        // For example, a 100-byte source file that is 100 bytes at the destination is skipped; if
        // it is missing or 90 bytes, it adds 1 file and 100 bytes.
        const std::optional<qint64> there = sizeAt(joined(destination, file.relativePath));
        if (there && *there == file.size)
            continue;
        ++pending.count;
        pending.bytes += file.size;
    }
    return pending;
}

Count countPendingFiles(const BackupJob &job)
{
    const QSet<QString> filter = extensionFilter(job);
    // cleanPath drops a trailing "/", so "/Photos/Shoot/" still yields the folder name "Shoot".
    const QString source = QDir::cleanPath(job.sourcePath);
    if (job.destinationPaths.isEmpty())
        return {};
    const bool twoWay = job.mode == QStringLiteral("twoway");
    if (twoWay || job.mode == QStringLiteral("oneway")) {
        const QString other = QDir::cleanPath(job.destinationPaths.first());
        Count total = pendingFiles(listFiles(source, filter), other);
        if (!twoWay)
            return total;
        // The reverse pass counts by existence only, since differing sizes were already counted in
        // the forward pass.
        for (const Listed &file : listFiles(other, filter)) {
            if (existsAt(joined(source, file.relativePath)))
                continue;
            ++total.count;
            total.bytes += file.size;
        }
        return total;
    }
    // Any mode other than "oneway" and "twoway" copies into a folder named like the source inside
    // each destination.
    const QString name = QFileInfo(source).fileName();
    Count total;
    for (const QString &destination : job.destinationPaths) {
        const Count one =
            pendingFiles(listFiles(source, filter), QDir::cleanPath(destination) + u'/' + name);
        total.count += one.count;
        total.bytes += one.bytes;
    }
    return total;
}

} // namespace pendingfiles
