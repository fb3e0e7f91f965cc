#pragma once

// What the menus know of the product family: whether Tarnwick View and Tarnwick Social are
// installed (their desktop entries, looked up the way the desktop does) and the organise sections
// Tarnwick Social keeps in the family's shared settings file.

#include <QString>
#include <QStringList>

#include <optional>

namespace finder {

inline QString viewDesktopId()
{
    return QStringLiteral("tarnwick-view");
}
inline QString socialDesktopId()
{
    return QStringLiteral("tarnwick-social");
}

// Limits past which the shared settings are not trusted: a file that breaks one gives no list.
constexpr qint64 maxSharedSettingsBytes = 64 * 1024;
constexpr qsizetype maxOrganiseSections = 64;
// Bytes of UTF-8: a section also becomes part of a file name (at most 255 bytes).
constexpr qsizetype maxSectionBytes = 200;

// True when a desktop entry of that id exists in the user's or the system's applications folders
// and the first one found is not marked Hidden=true.
bool isApplicationInstalled(const QString &desktopId);

// "$XDG_CONFIG_HOME/TarnwickFamily/defaults.json": the settings every application of the family
// shares, in the same form as each application's own defaults.
QString sharedSettingsPath();

// The string list "organiseSections" of the shared settings, or none when the file is missing,
// unreadable, too large or not of that form, the list is empty or too long, or a section is too
// long or holds a control character or a line or paragraph separator.
std::optional<QStringList> readOrganiseSections(const QString &path);

} // namespace finder
