#pragma once

// The maker's addresses and the family's desktop ids, in one place: the shell's Help menu, the
// tray menu and the hand-offs all use these.

#include <QString>
#include <QUrl>

namespace productlinks {

inline QUrl helpPage() { return QUrl(QStringLiteral("https://www.tarnwickcopy.com/help")); }
inline QUrl developerMail() { return QUrl(QStringLiteral("mailto:developer@tarnwickcopy.com")); }
inline QUrl supportMail() { return QUrl(QStringLiteral("mailto:support@tarnwickcopy.com")); }

// Desktop ids (the .desktop file names without the suffix) of the product family.
inline QString copyDesktopId() { return QStringLiteral("tarnwick-copy"); }
inline QString viewDesktopId() { return QStringLiteral("tarnwick-view"); }
inline QString socialDesktopId() { return QStringLiteral("tarnwick-social"); }

// The URL scheme other programs use to hand a folder to this application.
inline QString urlScheme() { return QStringLiteral("tarnwick"); }

} // namespace productlinks
