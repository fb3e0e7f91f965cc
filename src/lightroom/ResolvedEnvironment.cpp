/*
 * Fills each empty member of a writer environment with the application's own: the shared settings,
 * the system Lightroom app, and queue and modules folders under the user's generic data location.
 * Callbacks that were given are used as they are. Without them, choosing a folder yields nothing,
 * alerts become log lines and log lines go to qInfo. It also judges whether a folder under a mount
 * root would be created on the system disk.
 */
#include "lightroom/ResolvedEnvironment.h"

#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/LightroomApp.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dataFolder(const QString &relative)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(relative);
}

bool isLiveMountPoint(const QString &path)
{
    return MountTable::read().table.entryAt(path).has_value();
}

} // namespace

// Keeps a reference to `given`, not a copy, so the environment passed in must outlive this object;
// the callbacks are read from it on each call.
ResolvedEnvironment::ResolvedEnvironment(const LightroomCatalogWriter::Environment &given)
    : settings(given.settings ? *given.settings : AppSettings::shared()),
      app(given.app ? *given.app : *LightroomApp::system()),
      queueFolder(given.queueFolder.isEmpty()
                      ? dataFolder(QStringLiteral("TarnwickCopy/LightroomQueue"))
                      : given.queueFolder),
      modulesFolder(given.modulesFolder.isEmpty()
                        ? dataFolder(QStringLiteral("Adobe/Lightroom/Modules"))
                        : given.modulesFolder),
      m_given(given)
{
}

bool ResolvedEnvironment::featureEnabled() const
{
    return settings.defaults().boolValue(LightroomCatalogWriter::featureKey).value_or(false);
}

std::optional<QUrl> ResolvedEnvironment::chooseFolder() const
{
    return m_given.chooseFolder ? m_given.chooseFolder() : std::nullopt;
}

void ResolvedEnvironment::alert(const QString &text, const QString &informative) const
{
    if (m_given.alert)
        m_given.alert(text, informative);
    else
        log(text + QStringLiteral(" — ") + informative);
}

void ResolvedEnvironment::log(const QString &line) const
{
    if (m_given.log)
        m_given.log(line);
    else
        qInfo("%s", qUtf8Printable(line));
}

bool ResolvedEnvironment::onUnmountedDrive(const QString &folder) const
{
    static const QStringList liveRoots{QStringLiteral("/media/"), QStringLiteral("/run/media/"),
                                       QStringLiteral("/mnt/")};
    const QStringList &roots = m_given.mountRoots.isEmpty() ? liveRoots : m_given.mountRoots;
    // A given `isMountPoint` replaces the real mount table, just as a given `mountRoots` replaces
    // the three standard roots.
    const auto isMountPoint = m_given.isMountPoint ? m_given.isMountPoint : isLiveMountPoint;
    const QString path = QDir::cleanPath(folder);
    // Only the first root that prefixes the path decides. For "/media/usb/photos" under "/media/",
    // the loop tests "/media/usb/photos", then "/media/usb", and stops at "/media", which is
    // shorter than the root. If neither is a mount point, the result is true.
    for (const QString &root : roots) {
        if (!path.startsWith(root))
            continue;
        // Under a mount root the folder is on a drive only when some folder between the root
        // and it is a mount point; otherwise it would be made on the system disk.
        for (QString at = path; at.size() >= root.size(); at = QFileInfo(at).path())
            if (isMountPoint(at))
                return false;
        return true;
    }
    // Paths outside every root, including a bare "/media" without its slash, never count as
    // unmounted.
    return false;
}
