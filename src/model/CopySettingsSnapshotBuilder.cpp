// The snapshot a card copy takes when it starts, and the values derived from the settings:
// the capture-time shift, the recent destinations and the network shares of destination folders.

#include "model/CopySettingsSnapshotBuilder.h"

#include "model/AppSettings.h"
#include "model/FolderNameCleaner.h"
#include "platform/FolderPaths.h"
#include "platform/Keychain.h"
#include "platform/LiveMountTable.h"
#include "platform/Text.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace sk = settingkeys;

namespace {

// How many recently used destinations are remembered.
constexpr qsizetype maxRecentDestinations = 8;

QSet<QString> toSet(const QStringList &list)
{
    return QSet<QString>(list.cbegin(), list.cend());
}

// The mount on top that holds the path: the longest mount point above it, the later of two at
// the same place.
std::optional<MountEntry> mountHolding(const QString &path, const MountTable &table)
{
    std::optional<MountEntry> best;
    for (const MountEntry &entry : table.entries()) {
        const QString &point = entry.mountPoint;
        if (folderpaths::isAtOrBelow(path, point) &&
            (!best || point.size() >= best->mountPoint.size()))
            best = entry;
    }
    return best;
}

// "[user@]host" with an optional IPv6 host in brackets, and what follows the host's colon.
struct HostAndPath {
    QString user;
    QString host;
    QString path;
};

// Splits "host:/path" (NFS) or "[user@]host:path" (sshfs) at the colon that ends the host.
std::optional<HostAndPath> splitRemoteSource(const QString &source)
{
    qsizetype hostStart = source.lastIndexOf(QLatin1Char('@'), source.indexOf(QLatin1Char(':')));
    hostStart = hostStart < 0 ? 0 : hostStart + 1;
    qsizetype colon = -1;
    if (source.mid(hostStart).startsWith(QLatin1Char('['))) {
        const qsizetype close = source.indexOf(QLatin1Char(']'), hostStart);
        if (close >= 0 && source.mid(close + 1).startsWith(QLatin1Char(':')))
            colon = close + 1;
    } else {
        colon = source.indexOf(QLatin1Char(':'), hostStart);
    }
    if (colon <= hostStart)
        return std::nullopt;
    HostAndPath split;
    split.user = hostStart > 0 ? source.left(hostStart - 1) : QString();
    split.host = source.mid(hostStart, colon - hostStart);
    split.path = source.mid(colon + 1);
    return split;
}

std::optional<QUrl> makeURL(const QString &scheme, const QString &user, const QString &host,
                            const QString &path, int port = -1)
{
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(scheme);
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// A kernel SMB mount: "//server/share[/folder]".
std::optional<QUrl> smbMountURL(const QString &source)
{
    QString unc = source;
    unc.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!unc.startsWith(QLatin1String("//")))
        return std::nullopt;
    const QString rest = unc.mid(2);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    return makeURL(QStringLiteral("smb"), QString(), rest.left(slash), rest.mid(slash));
}

std::optional<QUrl> nfsMountURL(const QString &source)
{
    const auto split = splitRemoteSource(source);
    if (!split)
        return std::nullopt;
    return makeURL(QStringLiteral("nfs"), QString(), split->host, split->path);
}

std::optional<QUrl> sshfsMountURL(const QString &source)
{
    const auto split = splitRemoteSource(source);
    if (!split)
        return std::nullopt;
    // A path relative to the remote home cannot be written in the URL; the server is what a
    // remount needs.
    const QString path = split->path.startsWith(QLatin1Char('/')) ? split->path : QString();
    return makeURL(QStringLiteral("sftp"), split->user, split->host, path);
}

// A share that the desktop's virtual file system mounted below its FUSE folder, named by the
// first folder below it: "smb-share:server=nas,share=photos", "sftp:host=h,user=u,port=22",
// "nfs:host=h,prefix=%2Fexport". Values are percent-escaped.
std::optional<QUrl> desktopShareURL(const QString &shareFolder)
{
    const qsizetype colon = shareFolder.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    const QString type = shareFolder.left(colon);
    QMap<QString, QString> fields;
    for (const QString &pair : shareFolder.mid(colon + 1).split(QLatin1Char(','))) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        if (equals > 0)
            fields.insert(pair.left(equals),
                          QUrl::fromPercentEncoding(pair.mid(equals + 1).toUtf8()));
    }
    bool portOk = false;
    const int port = fields.value(QStringLiteral("port")).toInt(&portOk);
    const QString user = fields.value(QStringLiteral("user"));
    if (type == QLatin1String("smb-share"))
        return makeURL(QStringLiteral("smb"), user, fields.value(QStringLiteral("server")),
                       fields.value(QStringLiteral("share")), portOk ? port : -1);
    if (type == QLatin1String("sftp"))
        return makeURL(QStringLiteral("sftp"), user, fields.value(QStringLiteral("host")),
                       QString(), portOk ? port : -1);
    if (type == QLatin1String("nfs"))
        return makeURL(QStringLiteral("nfs"), QString(), fields.value(QStringLiteral("host")),
                       fields.value(QStringLiteral("prefix")), portOk ? port : -1);
    return std::nullopt;
}

std::optional<QUrl> shareURLOfMount(const QString &path, const MountEntry &mount)
{
    const QString &type = mount.fileSystemType;
    if (type == QLatin1String("cifs") || type == QLatin1String("smb3"))
        return smbMountURL(mount.source);
    if (type == QLatin1String("nfs") || type == QLatin1String("nfs4"))
        return nfsMountURL(mount.source);
    if (type == QLatin1String("fuse.sshfs"))
        return sshfsMountURL(mount.source);
    if (type == QLatin1String("fuse.gvfsd-fuse")) {
        const QString below = path.mid(mount.mountPoint.size() + 1);
        return desktopShareURL(below.section(QLatin1Char('/'), 0, 0));
    }
    return std::nullopt;
}

// (a × b) + c in 64 bits; none when it does not fit.
std::optional<qint64> multiplyAdd(qint64 a, qint64 b, qint64 c)
{
    qint64 product = 0;
    qint64 sum = 0;
    if (__builtin_mul_overflow(a, b, &product) || __builtin_add_overflow(product, c, &sum))
        return std::nullopt;
    return sum;
}

} // namespace

const QStringList &defaultVideoExtensionList()
{
    static const QStringList extensions{QStringLiteral("mp4"),  QStringLiteral("mov"),
                                        QStringLiteral("mxf"),  QStringLiteral("avi"),
                                        QStringLiteral("mts"),  QStringLiteral("m2ts"),
                                        QStringLiteral("braw"), QStringLiteral("r3d"),
                                        QStringLiteral("insv"), QStringLiteral("360")};
    return extensions;
}

const QSet<QString> &defaultVideoExtensions()
{
    static const QSet<QString> extensions(defaultVideoExtensionList().begin(),
                                          defaultVideoExtensionList().end());
    return extensions;
}

int clampedConcurrentFiles(qint64 files)
{
    return static_cast<int>(std::clamp<qint64>(files, 1, 16));
}

std::optional<QUrl> remountURL(const QString &canonicalPath, const MountTable &table)
{
    const auto mount = mountHolding(canonicalPath, table);
    if (!mount)
        return std::nullopt;
    auto url = shareURLOfMount(canonicalPath, *mount);
    if (url)
        url = url->adjusted(QUrl::RemovePassword);
    return url;
}

std::optional<QUrl> remountURL(const QUrl &fileURL)
{
    if (!fileURL.isLocalFile())
        return std::nullopt;
    const QString path = QFileInfo(fileURL.toLocalFile()).canonicalFilePath();
    if (path.isEmpty())
        return std::nullopt; // gone, or unreadable: no details to read
    const MountTableRead read = currentMountTable();
    if (read.error)
        return std::nullopt;
    return remountURL(path, read.table);
}

CopySettingsSnapshot AppSettings::snapshot() const
{
    return snapshot(keychainString);
}

CopySettingsSnapshot AppSettings::snapshot(const KeychainLookup &secretOf) const
{
    const QSet<QString> &video = defaultVideoExtensions();
    CopySettingsSnapshot snap; // carries the fixed retry limits
    snap.concurrentFiles = clampedConcurrentFiles(get(sk::concurrentFiles));
    snap.concurrentFilesAutomatic = get(sk::concurrentFilesAutomatic);
    snap.verifyMode = rawValue(get(sk::verifyMode));
    snap.deleteOriginals = get(sk::afterCopyDeleteOriginals);

    const MirrorKinds &mirrorKinds = get(sk::mirrorKinds);
    for (const QString &path : get(sk::extraDestinations)) {
        if (path.isEmpty())
            continue;
        snap.extraDestinations.append(
            MirrorTarget{QUrl::fromLocalFile(path), toSet(mirrorKinds.value(path)), video});
    }

    // One keyring read per destination decides both lists, so a destination is either armed or
    // named as unarmed, never both or neither.
    for (const CloudDestination &cloud : get(sk::cloudDestinations)) {
        const std::optional<QString> secret = secretOf(cloudSecretAccount(cloud.id));
        if (!secret || secret->isEmpty()) {
            snap.unarmedCloudNames.append(cloud.name);
            continue;
        }
        snap.cloudTargets.append(CloudUploadTarget{cloud.name, cloud.endpoint, cloud.region,
                                                   cloud.bucket, cloud.prefix, cloud.accessKeyID,
                                                   *secret, toSet(cloud.kinds), video});
    }

    snap.primaryKinds = toSet(get(sk::primaryKinds));
    snap.videoExtensions = video;
    snap.dateShift = timeShiftSeconds();

    const QString &pattern = get(sk::renamePattern);
    if (get(sk::renameEnabled) && !text::trimWhitespace(pattern).isEmpty())
        snap.renamePattern = pattern; // as stored: a trailing space is part of the names

    if (get(sk::typeSubfoldersEnabled)) {
        snap.typeSubfolders = TypeSubfolders{cleanFolderName(get(sk::jpegSubfolderName)),
                                             cleanFolderName(get(sk::rawSubfolderName)),
                                             cleanFolderName(get(sk::videoSubfolderName)), video};
    }
    return snap;
}

double AppSettings::timeShiftSeconds() const
{
    const qint64 days = get(sk::timeShiftDays);
    const qint64 hours = get(sk::timeShiftHours);
    const qint64 minutes = get(sk::timeShiftMinutes);
    // The parts may have different signs and are added as they are.
    const auto totalHours = multiplyAdd(days, 24, hours);
    const auto minuteSeconds = multiplyAdd(minutes, 60, 0);
    const auto seconds =
        totalHours && minuteSeconds ? multiplyAdd(*totalHours, 3600, *minuteSeconds) : std::nullopt;
    if (seconds)
        return static_cast<double>(*seconds);
    // Far beyond any real shift: the same sum without 64-bit wrap-around.
    return (static_cast<double>(days) * 24 + static_cast<double>(hours)) * 3600 +
           static_cast<double>(minutes) * 60;
}

namespace {

// The recent destinations with the path put first.
QStringList recentWith(const QStringList &recentDestinations, const QString &path)
{
    QStringList recent{path};
    for (const QString &entry : recentDestinations) {
        if (entry != path) // exact: paths differing in case are different folders
            recent.append(entry);
    }
    if (recent.size() > maxRecentDestinations)
        recent.resize(maxRecentDestinations);
    return recent;
}

} // namespace

void AppSettings::rememberDestination(const QString &path)
{
    if (get(sk::destinationPath).isEmpty())
        set(sk::destinationPath, path);
    // Written also when nothing changed; over the list as stored now, so a destination another
    // process remembered meanwhile stays in it.
    update<QStringList>(sk::recentDestinations,
                        [&path](const QStringList &stored) { return recentWith(stored, path); });
}

bool AppSettings::remembersDestination(const QString &path) const
{
    return !get(sk::destinationPath).isEmpty() &&
           recentWith(get(sk::recentDestinations), path) == get(sk::recentDestinations);
}

void AppSettings::rememberShareURL(const QString &folderPath)
{
    rememberShareURL(folderPath, [](const QUrl &fileURL) { return remountURL(fileURL); });
}

void AppSettings::rememberShareURL(const QString &folderPath, const RemountLookup &shareOf)
{
    const std::optional<QUrl> share = shareOf(QUrl::fromLocalFile(folderPath));
    if (!share)
        return; // a local volume: an earlier entry for the path stays
    const QString text = share->toString(QUrl::FullyEncoded);
    const ShareURLMap &shares = get(sk::destinationShareURLs);
    const auto known = shares.constFind(folderPath);
    if (known != shares.cend() && *known == text)
        return;
    update<ShareURLMap>(sk::destinationShareURLs, [&](const ShareURLMap &stored) {
        ShareURLMap updated = stored;
        updated.insert(folderPath, text);
        return updated;
    });
}

std::optional<QUrl> AppSettings::shareURL(const QString &path) const
{
    // The nearest remembered folder at or above the path: the longest matching key.
    const ShareURLMap &shares = get(sk::destinationShareURLs);
    const QString *bestKey = nullptr;
    const QString *bestValue = nullptr;
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        const QString &key = it.key();
        if (folderpaths::isAtOrBelow(path, key) && (!bestKey || key.size() > bestKey->size())) {
            bestKey = &key;
            bestValue = &it.value();
        }
    }
    if (!bestValue)
        return std::nullopt;
    const QUrl url(*bestValue, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}
