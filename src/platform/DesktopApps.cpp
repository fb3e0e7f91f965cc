/*
 * Resolves a desktop id to the .desktop file that the standard applications folders provide, and
 * can launch it through gio as a detached process. Ids that could leave the folder are refused,
 * and so are entries whose main group sets Hidden=true. launchApplication starts only what
 * findApplication returns.
 */
#include "platform/DesktopApps.h"

#include "platform/Text.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace desktopapps {

namespace {

bool isValidId(const QString &desktopId)
{
    // A slash would reach into another folder, and "." or ".." name folders, not entries: "../x"
    // and ".." are both refused.
    return !desktopId.isEmpty() && !desktopId.contains(QLatin1Char('/')) &&
           desktopId != QLatin1String(".") && desktopId != QLatin1String("..");
}

// Hidden is read from the [Desktop Entry] group only; other groups (actions) do not hide the
// application.
bool isHidden(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return true; // an entry nobody can read cannot be launched either
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = text::trimWhitespaceAndNewlines(QString::fromUtf8(file.readLine()));
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header resets the flag, so a Hidden key under "[Desktop Action New]"
            // after the main group is skipped.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0 || text::trimWhitespace(line.left(equals)) != QLatin1String("Hidden"))
            continue;
        // The first Hidden key in the main group decides. "Hidden = true" counts because both
        // sides are trimmed; "True" does not.
        return text::trimWhitespace(line.mid(equals + 1)) == QLatin1String("true");
    }
    return false;
}

} // namespace

std::optional<QString> findApplication(const QString &desktopId)
{
    if (!isValidId(desktopId))
        return std::nullopt;
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                desktopId + QLatin1String(".desktop"));
    // A hidden first match ends the search; a later entry with the same id is not tried.
    if (path.isEmpty() || isHidden(path))
        return std::nullopt;
    return path;
}

void launchApplication(const QString &desktopId)
{
    const std::optional<QString> path = findApplication(desktopId);
    if (!path)
        return;
    QProcess::startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), *path});
}

} // namespace desktopapps
