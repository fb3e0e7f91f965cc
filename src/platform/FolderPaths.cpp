/*
 * Tells how two paths lie to each other, by device and inode where they exist, so that links and
 * bind mounts still count as one folder. split separates the existing part of a resolved path from
 * the names still to be made. reaches walks up from one existing folder, comparing identities with
 * the other's existing folder, then checks the remaining names. overlapOf asks reaches in both
 * directions before falling back to the resolved texts.
 */
#include "platform/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace folderpaths {

namespace {

// A path as the folder that exists at or above it and the names still to be made below that.
struct Split {
    QString existing;
    QStringList rest;
};

Split split(const QString &path)
{
    // Example: "/home/u/new/sub" where only /home/u exists gives existing "/home/u" and rest
    // ["new", "sub"].
    Split parts{resolved(path), {}};
    while (parts.existing != QLatin1String("/") && !QFileInfo::exists(parts.existing)) {
        parts.rest.prepend(QFileInfo(parts.existing).fileName());
        parts.existing = QFileInfo(parts.existing).path();
    }
    return parts;
}

// Whether `inner` is `outer` (`orSame`) or lies below it, told by the identity of the folders
// above `inner`: two names that no text shows to meet (a bind mount) lead to one inode.
bool reaches(const Split &inner, const Split &outer, bool orSame)
{
    const std::optional<Identity> target = identityOf(outer.existing);
    if (!target)
        return false;
    QString at = inner.existing;
    QStringList below = inner.rest;
    for (;;) {
        if (identityOf(at) == target) {
            // Example: outer existing "/data" with rest ["a"], inner reaching "/data" with names
            // ["a", "b"]: the prefix matches and inner has more names, so it lies below.
            const bool under =
                below.size() > outer.rest.size() && below.mid(0, outer.rest.size()) == outer.rest;
            return under || (orSame && below == outer.rest);
        }
        // Both "/" and an empty parent end the walk without a match.
        if (at == QLatin1String("/") || at.isEmpty())
            return false;
        below.prepend(QFileInfo(at).fileName());
        at = QFileInfo(at).path();
    }
}

} // namespace

bool isAtOrBelow(const QString &path, const QString &folder)
{
    const QString inner = QDir::cleanPath(path);
    const QString outer = QDir::cleanPath(folder);
    if (inner == outer)
        return true;
    // The added slash keeps "/a/bc" out of "/a/b"; only "/" already ends with one.
    return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

QString resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    // canonicalFilePath gives nothing for a missing path, so the walk first climbs to the deepest
    // part that exists.
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // An existing part that cannot be canonicalized falls back to its cleaned text with the
    // missing names appended.
    if (canonical.isEmpty())
        return QDir::cleanPath(existing + rest);
    return QDir::cleanPath(canonical + rest);
}

std::optional<Identity> identityOf(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity{quint64(info.st_dev), quint64(info.st_ino)};
}

Overlap overlapOf(const QString &a, const QString &b)
{
    const Split first = split(a);
    const Split second = split(b);
    // Both directions hold with orSame only when the identities match and the names below are
    // equal.
    if (reaches(first, second, true) && reaches(second, first, true))
        return Overlap::same;
    if (reaches(first, second, false))
        return Overlap::inside;
    if (reaches(second, first, false))
        return Overlap::holds;
    // Neither part can be read: the texts alone.
    const QString left = resolved(a);
    const QString right = resolved(b);
    if (left == right)
        return Overlap::same;
    if (isAtOrBelow(left, right))
        return Overlap::inside;
    if (isAtOrBelow(right, left))
        return Overlap::holds;
    return Overlap::apart;
}

bool sameFolder(const QString &a, const QString &b)
{
    return overlapOf(a, b) == Overlap::same;
}

bool isOnDevice(const QString &root, std::optional<quint64> device)
{
    if (!device)
        return true;
    const std::optional<Identity> now = identityOf(root);
    // A root that can no longer be read counts as off the device.
    return now && now->device == *device;
}

} // namespace folderpaths
