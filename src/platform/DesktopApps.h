#pragma once

// Installed applications by desktop id (the .desktop file name without its suffix), looked up the
// way the desktop does: the user's data folder first, then the system's. A launch goes through
// `gio launch`, so the entry's own Exec line, terminal flag and startup notification apply.

#include <QString>

#include <optional>

namespace desktopapps {

// The path of the application's .desktop file, or none when no such entry exists or the first one
// found is marked Hidden=true (a user's way of removing a system application). Ids holding a
// slash, or naming no file at all, are none.
std::optional<QString> findApplication(const QString &desktopId);

// Starts the application and does not wait for it; an application that is not found, or a launch
// that fails, does nothing.
void launchApplication(const QString &desktopId);

} // namespace desktopapps
