/*
 * Sorts files by lower-cased extension into jpg, video or raw, and tests whether a set of kinds
 * takes a kind or a file. An empty set takes everything.
 */
#include "model/FileKinds.h"

namespace filekinds {

const QSet<QString> &jpegExtensions()
{
    static const QSet<QString> extensions = {QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                             QStringLiteral("jpe"), QStringLiteral("heic"),
                                             QStringLiteral("heif")};
    return extensions;
}

QString extensionOf(const QString &fileNameOrPath)
{
    // Only the last "/"-separated part is searched, so "a.b/file" gives no extension.
    const QString name = fileNameOrPath.mid(fileNameOrPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot marks a hidden file, not an extension.
    if (dot <= 0)
        return QString();
    return name.mid(dot + 1).toLower();
}

QString kindOf(const QString &fileNameOrPath, const QSet<QString> &videoExtensions)
{
    const QString extension = extensionOf(fileNameOrPath);
    if (jpegExtensions().contains(extension))
        return jpg;
    if (videoExtensions.contains(extension))
        return video;
    // Anything neither JPEG nor video counts as raw, including a name with no extension:
    // "notes.txt" and "README" both give raw.
    return raw;
}

bool takesKind(const QSet<QString> &kinds, const QString &kind)
{
    return kinds.isEmpty() || kinds.contains(kind);
}

bool takesFile(const QSet<QString> &kinds, const QString &fileNameOrPath,
               const QSet<QString> &videoExtensions)
{
    return kinds.isEmpty() || kinds.contains(kindOf(fileNameOrPath, videoExtensions));
}

} // namespace filekinds
