#include "copy/SourceScanner.h"

#include "model/FileKinds.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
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
        char lowered[32];
        if (!isAscii(extension) || extension.size() > qsizetype(sizeof lowered))
            return m_allowed.contains(filekinds::extensionOf(QString::fromUtf8(name)));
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

// The walk runs in two steps. The listing reads each folder once, in one thread, keeping the
// entries that may be taken in path order; the type comes from the directory entry, so it costs
// no stat unless the file system leaves it out. The second step reads size and date of the
// listed files, spread over a few threads because each read waits on the file system.
class Walk {
public:
    Walk(QByteArray root, const ExtensionFilter &filter, const SourceScanner::Progress &progress,
         std::stop_token stop)
        : m_root(std::move(root)), m_rootText(QFile::decodeName(m_root) + QLatin1Char('/')),
          m_filter(filter), m_progress(progress), m_stop(std::move(stop))
    {
    }

    SourceScanResult run()
    {
        m_folders.push_back(Folder{std::string(), QString(), true, {}});
        list(0);
        std::vector<Entry *> order;
        order.reserve(m_fileCount);
        collect(0, order);
        return readFiles(order);
    }

private:
    struct Entry {
        std::string key;       // path order: NFC as UTF-8 (code point order), "/" after a folder
        std::string name;      // the bytes the file system gave
        qsizetype folder = -1; // a folder's own index; -1 for a file
        qsizetype parent = 0;  // the index of the folder that holds it
        bool haveInfo = false; // set when the listing had to stat it already
        qint64 size = 0;
        qint64 modifiedMs = 0;
    };
    struct Folder {
        std::string relative; // below the root, with a trailing "/"; empty for the root
        QString relativeText; // the same as text
        bool decodable;       // every name on the way is valid UTF-8
        std::vector<Entry> entries;
    };

    static std::string sortKey(QByteArrayView name, bool decodable, bool isFolder)
    {
        std::string key;
        if (decodable && !isAscii(name)) {
            const QByteArray normalised =
                QString::fromUtf8(name).normalized(QString::NormalizationForm_C).toUtf8();
            key.assign(normalised.constData(), size_t(normalised.size()));
        } else {
            key.assign(name.data(), size_t(name.size()));
        }
        if (isFolder)
            key.push_back('/');
        return key;
    }

    static void setInfo(Entry &entry, const struct stat &info)
    {
        entry.haveInfo = true;
        entry.size = std::max<qint64>(0, info.st_size);
        entry.modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    }

    void list(qsizetype index)
    {
        if (m_stop.stop_requested())
            return;
        const std::string path = m_root.toStdString() + '/' + m_folders[index].relative;
        // The root may be reached through a link; folders below it are entered only as folders.
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (index == 0 ? 0 : O_NOFOLLOW);
        const int fd = ::open(path.c_str(), flags);
        if (fd < 0) {
            noteUnreadable(index, errno);
            return;
        }
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            noteUnreadable(index, errno);
            ::close(fd);
            return;
        }
        const bool folderDecodable = m_folders[index].decodable;
        std::vector<Entry> entries;
        for (;;) {
            errno = 0;
            const dirent *item = ::readdir(dir);
            if (!item) {
                // An I/O error ends the listing early: what it held is not all of the folder.
                if (errno != 0)
                    noteUnreadable(index, errno);
                break;
            }
            const char *name = item->d_name;
            if (name[0] == '.')
                continue; // hidden entries, and "." and ".."
            const QByteArrayView nameBytes(name);
            unsigned char type = item->d_type;
            struct stat info;
            bool statted = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                statted = true;
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type != DT_DIR && type != DT_REG)
                continue; // links, devices, sockets and pipes are never taken
            if (type == DT_REG && !m_filter.takes(nameBytes))
                continue;
            const bool decodable = folderDecodable && nameBytes.isValidUtf8();
            if (type == DT_REG && !decodable) {
                const std::string shown = m_folders[index].relative + name;
                m_failed.append(SourceScanner::undecodableNameText(
                    QString::fromUtf8(shown.data(), qsizetype(shown.size()))));
                continue;
            }
            Entry entry{sortKey(nameBytes, decodable, type == DT_DIR),
                        std::string(name),
                        type == DT_DIR ? -2 : -1,
                        index,
                        false,
                        0,
                        0};
            if (statted)
                setInfo(entry, info);
            entries.push_back(std::move(entry));
        }
        ::closedir(dir);

        // A stable sort keeps equivalent names in the order the folder gave them.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry &a, const Entry &b) { return a.key < b.key; });
        for (Entry &entry : entries) {
            if (entry.folder == -1) {
                ++m_fileCount;
                continue;
            }
            entry.folder = qsizetype(m_folders.size());
            const bool decodable = folderDecodable && QByteArrayView(entry.name).isValidUtf8();
            const std::string relative = m_folders[index].relative + entry.name + '/';
            m_folders.push_back(
                Folder{relative,
                       QString::fromUtf8(relative.data(), qsizetype(relative.size())),
                       decodable,
                       {}});
        }
        m_folders[index].entries = std::move(entries);
        for (qsizetype i = 0; i < qsizetype(m_folders[index].entries.size()); ++i)
            if (const qsizetype child = m_folders[index].entries[i].folder; child >= 0)
                list(child);
    }

    // A folder that could not be listed fails the scan with its reason, unless it is the
    // lost+found of a file system's root, which only root may read: a backup of a whole data
    // drive passes it over and says so. A folder gone since it was listed held nothing to lose.
    void noteUnreadable(qsizetype index, int code)
    {
        if (code == ENOENT)
            return;
        const Folder &folder = m_folders[size_t(index)];
        const QString shown = index == 0 ? QStringLiteral("./") : folder.relativeText;
        if (isFileSystemsLostAndFound(folder))
            m_skipped.append(SourceScanner::skippedFolderText(shown, code));
        else
            m_failed.append(SourceScanner::unreadableFolderText(shown, code));
    }

    bool isFileSystemsLostAndFound(const Folder &folder) const
    {
        const std::string &relative = folder.relative; // ends in "/"
        static constexpr std::string_view name = "lost+found/";
        if (relative.size() < name.size() ||
            relative.compare(relative.size() - name.size(), name.size(), name) != 0)
            return false;
        const size_t end = relative.size() - name.size();
        if (end != 0 && relative[end - 1] != '/')
            return false;
        // Its parent is the root of a file system: a different device, or the very top.
        const std::string parent = m_root.toStdString() + '/' + relative.substr(0, end);
        struct stat here {};
        struct stat above {};
        if (::stat(parent.c_str(), &here) != 0 || ::stat((parent + "..").c_str(), &above) != 0)
            return false;
        return here.st_dev != above.st_dev || here.st_ino == above.st_ino;
    }

    // Files in path order: each folder's entries are sorted and a folder's key ends in "/", so a
    // walk in that order gives the order of the whole paths.
    void collect(qsizetype index, std::vector<Entry *> &order)
    {
        for (Entry &entry : m_folders[index].entries) {
            if (entry.folder >= 0)
                collect(entry.folder, order);
            else
                order.push_back(&entry);
        }
    }

    // The folder of the files a worker is reading, opened once for a run of its files so that
    // each read looks up one name rather than the whole path.
    class FolderHandle {
    public:
        ~FolderHandle() { reset(); }
        int open(const Walk &walk, qsizetype folder)
        {
            if (folder == m_folder)
                return m_fd;
            reset();
            m_path.assign(walk.m_root.constData(), size_t(walk.m_root.size()));
            m_path.push_back('/');
            m_path.append(walk.m_folders[size_t(folder)].relative);
            m_fd = ::open(m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            m_folder = folder;
            return m_fd;
        }

    private:
        void reset()
        {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
            m_folder = -1;
        }
        std::string m_path;
        qsizetype m_folder = -1;
        int m_fd = -1;
    };

    // Builds the file at `entry` into `file`; false when it cannot be read or is no longer a
    // regular file.
    bool readFile(Entry &entry, SourceFile &file, FolderHandle &handle) const
    {
        const Folder &folder = m_folders[size_t(entry.parent)];
        if (!entry.haveInfo) {
            const int fd = handle.open(*this, entry.parent);
            struct stat info;
            if (fd < 0 || ::fstatat(fd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(info.st_mode))
                return false;
            setInfo(entry, info);
        }
        file.id = QUuid::createUuid();
        file.relativePath = folder.relativeText +
                            QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
        file.url = QUrl::fromLocalFile(m_rootText + file.relativePath);
        file.size = entry.size;
        // In UTC: the same instant as local time, without a time-zone look-up per file.
        file.modified = QDateTime::fromMSecsSinceEpoch(entry.modifiedMs, Qt::UTC);
        return true;
    }

    SourceScanResult readFiles(const std::vector<Entry *> &order)
    {
        SourceScanResult result;
        result.files.resize(qsizetype(order.size()));
        SourceFile *files = result.files.data();
        std::vector<char> taken(order.size(), 0);
        std::atomic<size_t> next{0};
        std::mutex progressLock;
        int count = 0;
        qint64 bytes = 0;
        constexpr size_t chunk = 64;

        const auto work = [&] {
            FolderHandle handle;
            for (;;) {
                const size_t begin = next.fetch_add(chunk);
                if (begin >= order.size())
                    return;
                for (size_t i = begin; i < std::min(order.size(), begin + chunk); ++i) {
                    if (m_stop.stop_requested())
                        return;
                    if (!readFile(*order[i], files[i], handle))
                        continue;
                    taken[i] = 1;
                    // Reports go out one at a time, with counts that only grow.
                    const std::lock_guard lock(progressLock);
                    ++count;
                    bytes += files[i].size;
                    if (m_progress)
                        m_progress(count, bytes);
                }
            }
        };
        const size_t helpers =
            order.size() < parallelFrom
                ? 0
                : std::min<size_t>(maxHelpers,
                                   std::max(1u, std::thread::hardware_concurrency()) - 1);
        {
            std::vector<std::jthread> threads;
            try {
                for (size_t i = 0; i < helpers; ++i)
                    threads.emplace_back(work);
            } catch (const std::system_error &) {
                // No thread to spare: the ones started, and this one, read everything.
            }
            work();
        }

        if (count < result.files.size()) {
            qsizetype index = 0;
            result.files.removeIf([&](const SourceFile &) { return !taken[size_t(index++)]; });
        }
        result.failedFiles = std::move(m_failed);
        result.failedFiles.sort();
        result.skippedFolders = std::move(m_skipped);
        return result;
    }

    // Below this many files the threads cost more than they save.
    static constexpr size_t parallelFrom = 256;
    // With the walking thread, at most six read at once: enough to keep a card reader busy, few
    // enough for several scans at a time.
    static constexpr size_t maxHelpers = 5;

    const QByteArray m_root; // without a trailing "/"; empty for the file system's root
    const QString m_rootText;
    const ExtensionFilter &m_filter;
    const SourceScanner::Progress &m_progress;
    const std::stop_token m_stop;
    std::vector<Folder> m_folders;
    size_t m_fileCount = 0;
    QStringList m_failed;
    QStringList m_skipped;
};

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
    return Walk(root, filter, progress, std::move(stop)).run();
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

QString SourceScanner::unreadableFolderText(const QString &shownPath, int code)
{
    return shownPath + QStringLiteral(" — folder not read: ") +
           QString::fromStdString(std::generic_category().message(code));
}

QString SourceScanner::failureCountText(const QStringList &failedFiles)
{
    static const QString folderMark = QStringLiteral("/ — folder not read: ");
    qsizetype folders = 0;
    for (const QString &line : failedFiles)
        if (line.contains(folderMark))
            ++folders;
    const qsizetype files = failedFiles.size() - folders;
    const auto counted = [](qsizetype count, const char *one, const char *many) {
        return QString::number(count) + QLatin1Char(' ') +
               QLatin1String(count == 1 ? one : many);
    };
    QString text;
    if (folders > 0)
        text = counted(folders, "folder", "folders");
    if (files > 0 || folders == 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(" and ")) +
                counted(files, "file", "files");
    return text + QStringLiteral(" could not be copied");
}

QString SourceScanner::skippedFolderText(const QString &shownPath, int code)
{
    return shownPath + QStringLiteral(" — skipped, the file system's own recovery folder: ") +
           QString::fromStdString(std::generic_category().message(code));
}

QString SourceScanner::undecodableNameText(const QString &shownPath)
{
    return shownPath +
           QStringLiteral(
               " — not copied: its name is not valid UTF-8, and it would have to be altered");
}
