#include "copy/SourceScanner.h"

#include "model/FileKinds.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 progressIntervalMs = 400;

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The allowed set in the form the walk tests without building a string per file: ASCII
// extensions (all real ones) as lower-case bytes, anything else through the set itself.
class ExtensionFilter {
public:
    explicit ExtensionFilter(const QSet<QString> &allowed) : m_allowed(allowed)
    {
        for (const QString &extension : allowed)
            m_ascii.push_back(extension.toUtf8().toStdString());
        std::sort(m_ascii.begin(), m_ascii.end());
    }

    // The rule of filekinds::extensionOf, read from the name's bytes: the text after the last
    // dot, lower-cased; a leading dot starts no extension.
    bool takes(QByteArrayView name) const
    {
        if (m_allowed.isEmpty())
            return true;
        const qsizetype dot = name.lastIndexOf('.');
        if (dot <= 0)
            return false;
        const QByteArrayView extension = name.sliced(dot + 1);
        if (extension.isEmpty())
            return false;
        if (!isAscii(extension))
            return m_allowed.contains(filekinds::extensionOf(QString::fromUtf8(name)));
        char lowered[32];
        if (extension.size() > qsizetype(sizeof lowered))
            return false; // longer than any extension the set could hold as ASCII
        for (qsizetype i = 0; i < extension.size(); ++i) {
            const char c = extension[i];
            lowered[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
        return std::binary_search(m_ascii.begin(), m_ascii.end(),
                                  std::string_view(lowered, size_t(extension.size())));
    }

private:
    const QSet<QString> &m_allowed;
    std::vector<std::string> m_ascii;
};

struct Walk {
    QByteArray root;  // the source's path bytes, without a trailing "/"
    QString rootText; // the same with a trailing "/", the front of every file's path
    const ExtensionFilter &filter;
    const SourceScanner::Progress &progress;
    const std::stop_token &stop;
    SourceScanResult &result;
    qint64 totalBytes = 0;

    struct Folder {
        std::string relative; // below the root, without a trailing "/"; empty for the root
        bool decodable;       // the relative path so far is valid UTF-8
    };
    std::vector<Folder> pending;

    void take(std::string_view relative, bool decodable, const struct stat &info)
    {
        const QByteArrayView bytes(relative.data(), qsizetype(relative.size()));
        if (!decodable) {
            result.failedFiles.append(SourceScanner::undecodableNameText(QString::fromUtf8(bytes)));
            return;
        }
        SourceFile file;
        file.id = QUuid::createUuid();
        file.relativePath = QString::fromUtf8(bytes);
        file.url = QUrl::fromLocalFile(rootText + file.relativePath);
        file.size = std::max<qint64>(0, info.st_size);
        file.modified = QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 +
                                                       info.st_mtim.tv_nsec / 1000000);
        totalBytes += file.size;
        result.files.append(std::move(file));
        if (progress)
            progress(int(result.files.size()), totalBytes);
    }

    void list(const Folder &folder)
    {
        std::string path(root.constData(), size_t(root.size()));
        if (!folder.relative.empty())
            path.append(1, '/').append(folder.relative);
        // The root may be reached through a link (a mount point usually is not); folders below
        // it are entered only as folders.
        const int flags =
            O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.relative.empty() ? 0 : O_NOFOLLOW);
        const int fd = ::open(path.empty() ? "/" : path.c_str(), flags);
        if (fd < 0)
            return;
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::string relative = folder.relative;
        const size_t prefix = relative.empty() ? 0 : relative.size() + 1;
        if (prefix)
            relative.append(1, '/');
        while (const dirent *entry = ::readdir(dir)) {
            if (stop.stop_requested())
                break;
            const char *name = entry->d_name;
            if (name[0] == '.')
                continue; // hidden entries, and "." and ".."
            const QByteArrayView nameBytes(name);
            unsigned char type = entry->d_type;
            struct stat info;
            bool haveInfo = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveInfo = true;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type != DT_DIR && type != DT_REG)
                continue; // links, devices, sockets and pipes are never taken
            const bool decodable = folder.decodable && nameBytes.isValidUtf8();
            relative.resize(prefix);
            relative.append(name, size_t(nameBytes.size()));
            if (type == DT_DIR) {
                pending.push_back(Folder{relative, decodable});
                continue;
            }
            if (!filter.takes(nameBytes))
                continue;
            if (!haveInfo && ::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISREG(info.st_mode))
                continue;
            take(relative, decodable, info);
        }
        ::closedir(dir);
    }

    void run()
    {
        pending.push_back(Folder{std::string(), true});
        while (!pending.empty() && !stop.stop_requested()) {
            const Folder folder = std::move(pending.back());
            pending.pop_back();
            list(folder);
        }
    }
};

// -1, 0 or 1 as `a` sorts before, with or after `b` by Unicode scalar value. UTF-16 order differs
// from it only where a surrogate meets a unit from U+E000 up: shift both ranges into place.
int compareCodePoints(const QString &a, const QString &b)
{
    const qsizetype length = std::min(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < length; ++i) {
        char16_t u = x[i].unicode();
        char16_t v = y[i].unicode();
        if (u == v)
            continue;
        if (u >= 0xD800 && v >= 0xD800) {
            u = u >= 0xE000 ? char16_t(u - 0x800) : char16_t(u + 0x2000);
            v = v >= 0xE000 ? char16_t(v - 0x800) : char16_t(v + 0x2000);
        }
        return u < v ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

bool ScanProgressPacer::due(qint64 nowMs)
{
    if (m_lastReportMs && nowMs - *m_lastReportMs <= progressIntervalMs)
        return false;
    m_lastReportMs = nowMs;
    return true;
}

QSet<QString> SourceScanner::allowedExtensions(const std::optional<QSet<QString>> &override,
                                               const QStringList &setting)
{
    if (override)
        return *override;
    QSet<QString> allowed;
    for (const QString &extension : setting)
        allowed.insert(extension.toLower());
    return allowed;
}

SourceScanResult SourceScanner::enumerateSource(const QString &sourcePath,
                                                const QSet<QString> &allowedExtensions,
                                                const Progress &progress, std::stop_token stop)
{
    SourceScanResult result;
    QByteArray root = QFile::encodeName(sourcePath);
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    if (root.isEmpty())
        return result;
    if (root == "/")
        root.clear();
    const ExtensionFilter filter(allowedExtensions);
    Walk walk{root, QFile::decodeName(root) + QLatin1Char('/'), filter, progress, stop, result, 0,
              {}};
    walk.run();
    sortByRelativePath(result.files);
    result.failedFiles.sort();
    return result;
}

SourceScanResult
CopyTaskController::enumerateSource(const QUrl &source, const QSet<QString> &allowedExtensions,
                                    const std::function<void(int, qint64)> &progress,
                                    std::stop_token stop)
{
    return SourceScanner::enumerateSource(source.toLocalFile(), allowedExtensions, progress,
                                          std::move(stop));
}

ScanOutcome SourceScanner::outcome(const SourceScanResult &result, bool isBackgroundJob,
                                   bool isFileTransfer)
{
    // A file that cannot be copied for its name must still reach the run, which lists it as
    // failed: an otherwise empty source is not "nothing to copy".
    if (!result.files.isEmpty() || !result.failedFiles.isEmpty())
        return {TaskPhase::ready(), std::nullopt, false, true};
    if (isBackgroundJob)
        return {TaskPhase::done(), QStringLiteral("Backup completed — nothing new to copy"), true,
                false};
    return {TaskPhase::failed(isFileTransfer ? QStringLiteral("No matching files in this folder")
                                             : QStringLiteral("No matching files on this card")),
            std::nullopt, false, false};
}

QString SourceScanner::undecodableNameText(const QString &shownPath)
{
    return shownPath +
           QStringLiteral(
               " — not copied: its name is not valid UTF-8, and it would have to be altered");
}

void SourceScanner::sortByRelativePath(QList<SourceFile> &files)
{
    // Keys are normalised once; an already normalised path (any ASCII one) shares its text.
    struct Keyed {
        QString key;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        keyed.push_back({files[i].relativePath.normalized(QString::NormalizationForm_C), i});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return compareCodePoints(a.key, b.key) < 0;
    });
    QList<SourceFile> sorted;
    sorted.reserve(files.size());
    for (const Keyed &entry : keyed)
        sorted.append(std::move(files[entry.index]));
    files = std::move(sorted);
}
