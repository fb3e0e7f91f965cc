#include "platform/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace folderpaths {

namespace {

// `path` and every folder above it, nearest first, as far as each can be read.
bool anyAbove(const QString &path, const Identity &wanted)
{
    QString at = QDir::cleanPath(path);
    for (;;) {
        if (identityOf(at) == wanted)
            return true;
        if (at == QLatin1String("/") || at.isEmpty())
            return false;
        at = QFileInfo(at).path();
    }
}

// The deepest folder at or above `path` that exists.
QString existingPart(const QString &path)
{
    QString at = resolved(path);
    while (at != QLatin1String("/") && !QFileInfo::exists(at))
        at = QFileInfo(at).path();
    return at;
}

} // namespace

bool isAtOrBelow(const QString &path, const QString &folder)
{
    const QString inner = QDir::cleanPath(path);
    const QString outer = QDir::cleanPath(folder);
    if (inner == outer)
        return true;
    return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

QString resolved(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) {
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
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
    const QString first = resolved(a);
    const QString second = resolved(b);
    const std::optional<Identity> firstId = identityOf(first);
    const std::optional<Identity> secondId = identityOf(second);
    if (first == second || (firstId && firstId == secondId))
        return Overlap::same;
    if (isAtOrBelow(first, second))
        return Overlap::inside;
    if (isAtOrBelow(second, first))
        return Overlap::holds;
    // Two names that no text shows to meet (a bind mount): the folders above each, by identity.
    if (secondId && anyAbove(existingPart(first), *secondId))
        return Overlap::inside;
    if (firstId && anyAbove(existingPart(second), *firstId))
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
    return now && now->device == *device;
}

} // namespace folderpaths
