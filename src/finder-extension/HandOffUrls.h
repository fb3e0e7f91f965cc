#pragma once

// The URLs the file-manager menus open: to Tarnwick Copy ("tarnwick://copy-from?path=…",
// "tarnwick://copy-to?path=…"), to Tarnwick View ("tarnwickview://new-folio?path=…") and to
// Tarnwick Social ("tarnwicksocial://add?section=…&path=…", "tarnwicksocial://edit?path=…").
// Paths come as bytes, the way the file system names them; one that is not valid UTF-8 gives no
// URL at all, since any repair would hand off a different folder.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace finder {

// The path as text, or none when the bytes are not valid UTF-8.
std::optional<QString> decodePath(const QByteArray &path);

// The encoding of the first two forms: Unicode letters, marks and digits stay as they are, every
// other character becomes "%" and two upper-case hex digits per byte of its UTF-8 form.
QString encodePath(const QString &path);

// host is "copy-from" or "copy-to".
std::optional<QString> mainAppUrl(const QString &host, const QByteArray &path);
std::optional<QString> viewerUrl(const QByteArray &path);
// host is "add" (with a section) or "edit" (without); one "path" item per entry, in order.
std::optional<QString> socialUrl(const QString &host, const std::optional<QString> &section,
                                 const QList<QByteArray> &paths);

} // namespace finder
