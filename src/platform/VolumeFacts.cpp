/*
 * Reads facts about the block device behind a mount from sysfs, and a file system's label, UUID
 * and type from udev links or blkid. VolumeFacts::read resolves the mount source to its kernel
 * name, finds its sysfs node, moves from a partition up to its disk and derives the flags from the
 * node's path and its removable attribute. FileSystemFacts runs blkid once per tag, each run
 * limited to blkidTimeoutMs; a timeout or failure leaves that field empty.
 */
#include "platform/VolumeFacts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr int blkidTimeoutMs = 5000;

QString readSysfsText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimmed so the attribute's trailing newline does not spoil comparisons such as removable ==
    // "1".
    return QString::fromLatin1(file.readAll()).trimmed();
}

// One tag of a device as blkid prints it, raw; empty when blkid cannot say.
QString blkidTag(const QString &device, const QString &tag)
{
    QProcess blkid;
    // "-o value" prints the bare value, and "--" keeps a device name from being read as an option.
    blkid.start(QStringLiteral("blkid"), {QStringLiteral("-s"), tag, QStringLiteral("-o"),
                                          QStringLiteral("value"), QStringLiteral("--"), device});
    if (!blkid.waitForFinished(blkidTimeoutMs) || blkid.exitStatus() != QProcess::NormalExit ||
        blkid.exitCode() != 0)
        return {};
    QString value = QString::fromUtf8(blkid.readAllStandardOutput());
    while (value.endsWith(QLatin1Char('\n')))
        value.chop(1);
    return value;
}

// The udev link in `folder` that points at the device, by name; empty when there is none.
QString udevLinkName(const QString &folder, const QString &device)
{
    // Comparing canonical paths matches the link even when the device was named through another
    // link.
    const QString canonicalDevice = QFileInfo(device).canonicalFilePath();
    if (canonicalDevice.isEmpty())
        return {};
    // Device nodes are not regular files, so the System filter is needed for links to them to be
    // listed.
    QDirIterator links(folder, QDir::System | QDir::Files);
    while (links.hasNext()) {
        const QFileInfo link(links.next());
        if (link.canonicalFilePath() == canonicalDevice)
            return link.fileName();
    }
    return {};
}

} // namespace

std::optional<VolumeFacts> VolumeFacts::read(const MountEntry &entry,
                                             const std::optional<MountEntry> &rootEntry)
{
    if (!entry.source.startsWith(QLatin1String("/dev/")))
        return std::nullopt;
    // Example: a source that is a link resolving to /dev/sdb1 gives the name sdb1.
    const QString name = QFileInfo(QFileInfo(entry.source).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return std::nullopt;
    // /sys/class/block/X is a link into the device tree; a partition sits inside its disk.
    QString sysPath = QFileInfo(QStringLiteral("/sys/class/block/") + name).canonicalFilePath();
    if (sysPath.isEmpty())
        return std::nullopt;
    // Only a partition's node has a partition attribute; its parent folder is the whole disk,
    // whose removable attribute and bus path are the ones read below.
    if (QFileInfo::exists(sysPath + QStringLiteral("/partition")))
        sysPath = QFileInfo(sysPath).path();

    VolumeFacts facts;
    if (rootEntry)
        facts.isRootFileSystem = rootEntry->deviceMajor == entry.deviceMajor &&
                                 rootEntry->deviceMinor == entry.deviceMinor;
    // Loop devices (disk images), device mapper, RAM disks and network blocks all live here.
    facts.isDiskImageOrVirtual = sysPath.contains(QLatin1String("/devices/virtual/"));

    const QString removable = readSysfsText(sysPath + QStringLiteral("/removable"));
    // Without the attribute the device is still described, but removability stays unset.
    if (removable.isEmpty())
        return facts;
    const bool onUsb = sysPath.contains(QLatin1String("/usb"));
    const bool onMmc = sysPath.contains(QLatin1String("/mmc"));
    Removability removability;
    // Example: a USB stick reporting removable 0 is not removable, but ejectable and not internal;
    // a built-in SATA disk gets false, false and internal.
    removability.removable = removable == QLatin1String("1") || onMmc;
    removability.ejectable = removability.removable || onUsb;
    removability.internal = !onUsb && !onMmc;
    facts.removability = removability;
    return facts;
}

FileSystemFacts FileSystemFacts::read(const QString &device)
{
    return {uuidOf(device), blkidTag(device, QStringLiteral("LABEL")),
            blkidTag(device, QStringLiteral("TYPE"))};
}

QString FileSystemFacts::uuidOf(const QString &device)
{
    const QString linked = udevLinkName(QStringLiteral("/dev/disk/by-uuid"), device);
    // The by-uuid link's name is the UUID itself; blkid runs only when no link points at the
    // device.
    return linked.isEmpty() ? blkidTag(device, QStringLiteral("UUID")) : linked;
}
