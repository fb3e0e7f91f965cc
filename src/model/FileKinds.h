#pragma once

// The vocabulary of file kinds ("raw", "jpg", "video") that decides which destinations take a file.

#include <QSet>
#include <QString>

namespace filekinds {

inline const QString raw = QStringLiteral("raw");
inline const QString jpg = QStringLiteral("jpg");
inline const QString video = QStringLiteral("video");

// The fixed JPEG extensions; HEIC and HEIF photographs count as "jpg".
const QSet<QString> &jpegExtensions();

// The lower-cased extension of the last path component, without the dot; empty when it has none.
QString extensionOf(const QString &fileNameOrPath);

// "jpg" for a JPEG extension, else "video" when the extension is in the given video set, else
// "raw".
QString kindOf(const QString &fileNameOrPath, const QSet<QString> &videoExtensions);

// An empty set takes every kind; a non-empty set takes the kinds it contains.
bool takesKind(const QSet<QString> &kinds, const QString &kind);

// Whether a destination with these kinds and video extensions takes the file.
bool takesFile(const QSet<QString> &kinds, const QString &fileNameOrPath,
               const QSet<QString> &videoExtensions);

} // namespace filekinds
