#include "copy/FileCopier.h"

#include "copy/StreamHasher.h"
#include "metadata/CaptureDates.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FileCopier {

namespace {

using namespace std::chrono_literals;

constexpr auto pausePoll = 200ms;
constexpr auto slowCopyDelay = 700ms;

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads until `capacity` bytes are in or the file ends, so every chunk but the last is whole.
// Returns the count, or −1 with errno set.
ssize_t readChunk(int fd, std::uint8_t *buffer, std::size_t capacity)
{
    std::size_t filled = 0;
    while (filled < capacity) {
        const ssize_t n = ::read(fd, buffer + filled, capacity - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(filled);
}

// Writes all of the chunk; returns 0, or the errno of the write that failed.
int writeChunk(int fd, const std::uint8_t *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}

HashResult hashWithBuffer(const QString &path, VerifyMode mode, std::uint8_t *buffer,
                          std::size_t capacity)
{
    if (mode == VerifyMode::size)
        return {};
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {std::nullopt, CopyError::system(errno, path)};
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    StreamHasher hasher(mode);
    for (;;) {
        const ssize_t n = readChunk(fd, buffer, capacity);
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return {std::nullopt, CopyError::system(code, path)};
        }
        if (n == 0)
            break;
        hasher.update(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {hasher.finalize(), std::nullopt};
}

// Makes the folders between `root` and `folder`, never `root` itself or anything above it: when
// the root has gone, the first mkdir fails and so does the copy.
void makeFoldersBelow(const QString &root, const QString &folder)
{
    // Most copies go to a folder an earlier copy made: a look needs no lock on the folder above,
    // a mkdir that finds it there does.
    struct stat info {};
    if (::stat(nativePath(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    const QString relative = QDir(root).relativeFilePath(folder);
    if (relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")) ||
        QDir::isAbsolutePath(relative))
        return;
    QString path = QDir::cleanPath(root);
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (::mkdir(nativePath(path).constData(), 0777) != 0 && errno != EEXIST)
            return;
    }
}

// Creates the empty file `name` for writing, failing with EEXIST when anything is there (a link
// is never followed). Where the file system can, the file is made nameless in its folder and then
// given the name: making a file takes the folder's lock for as long as the file system looks for
// a free inode, which on a disk with many files deleted a moment ago is most of a small file's
// copy, and copies to one folder would wait for each other. Giving the name takes the lock
// briefly. Returns the descriptor, or −1 with errno set.
int createUnderName(const QByteArray &name)
{
    const auto plainly = [&] {
        return ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    };
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/")
                                                                       : name.left(slash);
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return plainly(); // not on this file system, or the folder's error, told by the plain way
    // The descriptor's own path: linking by AT_EMPTY_PATH needs a privilege the copier lacks.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return fd;
    const int code = errno;
    ::close(fd);
    if (code == EEXIST) {
        errno = code;
        return -1;
    }
    return plainly();
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A chunk buffer lent to one copy or hash on this thread. Each copy thread keeps its buffer for
// the next file: a fresh 8 MiB buffer per file means mapping it, faulting its pages in and
// unmapping it again, and each unmap holds up every thread of the process, the window's too.
// A nested loan on the same thread gets a buffer of its own.
class ChunkBuffer {
public:
    ChunkBuffer() : m_data(std::move(spare()))
    {
        if (!m_data)
            m_data = std::make_unique_for_overwrite<std::uint8_t[]>(chunkSize);
    }
    ~ChunkBuffer()
    {
        if (!spare())
            spare() = std::move(m_data);
    }
    ChunkBuffer(const ChunkBuffer &) = delete;
    ChunkBuffer &operator=(const ChunkBuffer &) = delete;
    std::uint8_t *get() const { return m_data.get(); }

private:
    static std::unique_ptr<std::uint8_t[]> &spare()
    {
        thread_local std::unique_ptr<std::uint8_t[]> kept;
        return kept;
    }
    std::unique_ptr<std::uint8_t[]> m_data;
};

timespec shifted(const timespec &time, double seconds)
{
    constexpr std::int64_t perSecond = 1'000'000'000;
    const std::int64_t total = std::int64_t{time.tv_sec} * perSecond + time.tv_nsec +
                               static_cast<std::int64_t>(std::llround(seconds * 1e9));
    std::int64_t whole = total / perSecond;
    std::int64_t rest = total % perSecond;
    if (rest < 0) {
        rest += perSecond;
        --whole;
    }
    return timespec{static_cast<time_t>(whole), static_cast<long>(rest)};
}

// One call of copyFile: the open targets with their counted bytes, and what has been decided.
class CopyJob {
public:
    CopyJob(const QString &source, VerifyMode mode, double dateShift, const PauseQuery &pauseQuery,
            const TaskLink &task, const CopyHooks &hooks)
        : m_source(source), m_mode(mode), m_dateShift(dateShift), m_pauseQuery(pauseQuery),
          m_task(task), m_hooks(hooks)
    {
    }

    CopyResult run(const QStringList &targets);

    // The stages of run, for a group of copies on one thread: every copy of the group is
    // written before the first is flushed, so the file system puts them on the device together.
    // Returns whether a copy is left to flush.
    bool write(const QStringList &targets);
    void flush() { flushTargets(); }
    void verify() { verifyTargets(); }
    bool cancelled() const { return m_task.cancellation.stop_requested(); }
    // Fails every copy still open with `error`.
    void abort(const CopyError &error);
    // Fails `targets` as cancelled without opening them: what is there stays as it was.
    void leave(const QStringList &targets)
    {
        for (const QString &target : targets)
            m_result.failed.insert(target, CopyError::cancelled());
    }
    CopyResult take() { return std::move(m_result); }

private:
    struct Target {
        QString path;
        QString written; // the temporary name until the copy is verified
        int fd = -1;
        qint64 bytesWritten = 0; // written and already reported as progress
        qsizetype index = 0;     // in the caller's targets, roots and root devices
    };

    void openTarget(qsizetype index, const QString &path);
    // Whether the root of target `index` still lies on the file system it was found on.
    bool onItsDevice(qsizetype index) const;
    bool waitWhilePaused();
    void sleep(std::chrono::milliseconds duration) const;
    void report(qint64 delta) const;
    bool copyChunks(int sourceFd);
    void flushTargets();
    void verifyTargets();
    void verify(Target &target, qint64 expectedSize, const struct stat *sourceInfo);
    void setDates(const QString &path, const struct stat &sourceInfo) const;
    // Closes and deletes the target's file, withdraws its counted bytes and records the error.
    void fail(Target &target, const CopyError &error);

    const QString m_source;
    const VerifyMode m_mode;
    const double m_dateShift;
    const PauseQuery &m_pauseQuery;
    const TaskLink &m_task;
    const CopyHooks &m_hooks;

    std::vector<Target> m_open;
    std::optional<ChunkBuffer> m_buffer;
    std::optional<StreamHasher> m_hasher;
    CopyResult m_result;
};

CopyResult CopyJob::run(const QStringList &targets)
{
    if (write(targets)) {
        flushTargets();
        verifyTargets();
    }
    return take();
}

bool CopyJob::write(const QStringList &targets)
{
    for (qsizetype i = 0; i < targets.size(); ++i)
        openTarget(i, targets[i]);
    if (m_open.empty())
        return false;

    m_hasher.emplace(m_mode);
    const int sourceFd = ::open(nativePath(m_source).constData(), O_RDONLY | O_CLOEXEC);
    if (sourceFd < 0) {
        abort(CopyError::system(errno, m_source));
        return false;
    }
    ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat before {};
    ::fstat(sourceFd, &before);

    m_buffer.emplace();
    const bool reachedEnd = copyChunks(sourceFd);
    // Lent back until the read-back: the next copy of a group writes with the same buffer.
    m_buffer.reset();
    struct stat after {};
    const bool unchanged = ::fstat(sourceFd, &after) == 0 && sameFile(before, after) &&
                           m_result.size == qint64{after.st_size};
    ::close(sourceFd);
    if (!reachedEnd)
        return false;
    // A file still being written (or replaced in place) gives bytes that belong to no version
    // of it: none of them may pass as a verified copy.
    if (!unchanged) {
        abort(CopyError::sourceChanged());
        return false;
    }

    m_result.digest = m_hasher->finalize();
    return true;
}

bool CopyJob::onItsDevice(qsizetype index) const
{
    const QString root = m_task.roots.value(index);
    const std::optional<quint64> device = m_task.rootDevices.value(index);
    return root.isEmpty() || folderpaths::isOnDevice(root, device);
}

void CopyJob::openTarget(qsizetype index, const QString &path)
{
    const QString root = m_task.roots.value(index);
    const QByteArray native = nativePath(path);
    if (!onItsDevice(index)) {
        m_result.failed.insert(path, CopyError::system(ENODEV, path));
        return;
    }
    // A missing parent shows in the create below.
    if (!root.isEmpty()) {
        makeFoldersBelow(root, QFileInfo(path).path());
    } else {
        std::error_code ignored;
        std::filesystem::create_directories(
            std::filesystem::path(native.toStdString()).parent_path(), ignored);
    }

    // Only a file is ever replaced: unlink() refuses a folder and removes a link, not what it
    // points to. ENOENT and ENOTDIR mean nothing is there. Asked first with a look, which takes
    // no lock on the folder: most targets are new.
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0 || (errno != ENOENT && errno != ENOTDIR)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT && errno != ENOTDIR) {
            m_result.failed.insert(path, CopyError::system(errno, path));
            return;
        }
    }
    // A temporary left by a killed copy of this same file is started afresh. O_EXCL with
    // O_NOFOLLOW: a link or file that appeared since is never written through.
    const QString written = temporaryPath(path);
    const QByteArray writtenNative = nativePath(written);
    int fd = createUnderName(writtenNative);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(writtenNative.constData());
        fd = createUnderName(writtenNative);
    }
    if (fd < 0) {
        m_result.failed.insert(path, CopyError::couldNotCreate(errno, path));
        return;
    }
    m_open.push_back(Target{path, written, fd, 0, index});
}

void CopyJob::sleep(std::chrono::milliseconds duration) const
{
    if (m_hooks.sleep)
        m_hooks.sleep(duration);
    else
        std::this_thread::sleep_for(duration);
}

void CopyJob::report(qint64 delta) const
{
    if (m_task.copiedBytes)
        m_task.copiedBytes(delta);
}

bool CopyJob::waitWhilePaused()
{
    if (cancelled())
        return false;
    while (m_pauseQuery && m_pauseQuery()) {
        sleep(pausePoll);
        if (cancelled())
            return false;
    }
    return true;
}

// Returns true once the whole source has been copied to the targets still open.
bool CopyJob::copyChunks(int sourceFd)
{
    const bool slow = slowCopyRequested();
    for (;;) {
        if (!waitWhilePaused()) {
            abort(CopyError::cancelled());
            return false;
        }
        const ssize_t length = readChunk(sourceFd, m_buffer->get(), chunkSize);
        if (length < 0) {
            abort(CopyError::system(errno, m_source));
            return false;
        }
        if (length == 0)
            return true;
        if (slow)
            sleep(slowCopyDelay);

        const auto size = static_cast<std::size_t>(length);
        m_hasher->update(m_buffer->get(), size);
        m_result.size += length;
        for (auto it = m_open.begin(); it != m_open.end();) {
            if (const int code = writeChunk(it->fd, m_buffer->get(), size); code != 0) {
                fail(*it, CopyError::system(code, it->path));
                it = m_open.erase(it);
                continue;
            }
            // Start the device write now, while the next chunk is read, so the flush before
            // verification finds little left to do.
            ::sync_file_range(it->fd, it->bytesWritten, length, SYNC_FILE_RANGE_WRITE);
            it->bytesWritten += length;
            report(length);
            if (m_hooks.afterWrite)
                m_hooks.afterWrite(it->path, it->bytesWritten);
            ++it;
        }
        if (m_open.empty())
            return false;
    }
}

// Puts each copy on its device and drops its cached pages, so the check that follows reads what
// the medium holds rather than what the copier just wrote into memory.
void CopyJob::flushTargets()
{
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (::fsync(it->fd) != 0) {
            fail(*it, CopyError::system(errno, it->path));
            it = m_open.erase(it);
            continue;
        }
        ::posix_fadvise(it->fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(it->fd);
        it->fd = -1;
        if (m_hooks.afterFlush)
            m_hooks.afterFlush(it->written);
        ++it;
    }
}

void CopyJob::verifyTargets()
{
    if (!m_buffer)
        m_buffer.emplace();
    struct stat sourceInfo {};
    const bool sourceKnown = ::stat(nativePath(m_source).constData(), &sourceInfo) == 0;
    const qint64 expectedSize = sourceKnown ? qint64{sourceInfo.st_size} : -1;
    for (Target &target : m_open)
        verify(target, expectedSize, sourceKnown ? &sourceInfo : nullptr);
    m_open.clear();
    m_buffer.reset();
}

void CopyJob::verify(Target &target, qint64 expectedSize, const struct stat *sourceInfo)
{
    struct stat info {};
    if (::stat(nativePath(target.written).constData(), &info) != 0)
        return fail(target, CopyError::system(errno, target.path));
    if (const qint64 actual = info.st_size; actual != expectedSize)
        return fail(target, CopyError::sizeMismatch(expectedSize, actual));

    if (m_mode != VerifyMode::size) {
        // A source digest that could not be made never lets a copy pass.
        const HashResult copy =
            hashWithBuffer(target.written, m_mode, m_buffer->get(), chunkSize);
        if (copy.error)
            return fail(target, *copy.error);
        if (!m_result.digest || copy.digest != m_result.digest)
            return fail(target, CopyError::checksumMismatch());
    }

    if (m_dateShift != 0)
        retime(target.written, m_dateShift);
    if (sourceInfo)
        setDates(target.written, *sourceInfo);
    if (m_hooks.beforeRename)
        m_hooks.beforeRename(target.path);
    if (!onItsDevice(target.index))
        return fail(target, CopyError::system(ENODEV, target.path));
    if (::rename(nativePath(target.written).constData(), nativePath(target.path).constData()) != 0)
        return fail(target, CopyError::system(errno, target.path));
    // The new name must survive a power cut as surely as the bytes did.
    if (m_hooks.deferFolderSync)
        m_hooks.deferFolderSync(QFileInfo(target.path).path());
    else
        syncFolder(QFileInfo(target.path).path());
    m_result.copied.append(target.path);
}

// Linux keeps no settable creation date, so the modification date is the one carried over.
void CopyJob::setDates(const QString &path, const struct stat &sourceInfo) const
{
    const timespec times[2] = {{0, UTIME_OMIT}, shifted(sourceInfo.st_mtim, m_dateShift)};
    ::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void CopyJob::fail(Target &target, const CopyError &error)
{
    if (target.fd >= 0) {
        ::close(target.fd);
        target.fd = -1;
    }
    ::unlink(nativePath(target.written).constData());
    if (target.bytesWritten > 0)
        report(-target.bytesWritten);
    target.bytesWritten = 0;
    m_result.failed.insert(target.path, error);
}

void CopyJob::abort(const CopyError &error)
{
    for (Target &target : m_open)
        fail(target, error);
    m_open.clear();
}

} // namespace

CopyError CopyError::sizeMismatch(qint64 expected, qint64 actual)
{
    CopyError error;
    error.kind = Kind::sizeMismatch;
    error.expected = expected;
    error.actual = actual;
    return error;
}

CopyError CopyError::checksumMismatch()
{
    CopyError error;
    error.kind = Kind::checksumMismatch;
    return error;
}

CopyError CopyError::system(int code, const QString &path)
{
    CopyError error;
    error.kind = Kind::system;
    error.code = code;
    error.path = path;
    return error;
}

CopyError CopyError::couldNotCreate(int code, const QString &path)
{
    CopyError error = system(code, path);
    error.kind = Kind::couldNotCreate;
    return error;
}

CopyError CopyError::cancelled()
{
    CopyError error;
    error.kind = Kind::cancelled;
    return error;
}

CopyError CopyError::sourceChanged()
{
    CopyError error;
    error.kind = Kind::sourceChanged;
    return error;
}

QString CopyError::description() const
{
    const auto reason = [this] {
        return QString::fromStdString(std::generic_category().message(code));
    };
    switch (kind) {
    case Kind::sizeMismatch:
        return QStringLiteral("Size mismatch (expected %1, got %2)").arg(expected).arg(actual);
    case Kind::checksumMismatch:
        return QStringLiteral("Checksum mismatch");
    case Kind::system:
        return reason();
    case Kind::couldNotCreate:
        return QStringLiteral("Couldn't create the file “%1”: %2").arg(path, reason());
    case Kind::cancelled:
        return QStringLiteral("Cancelled");
    case Kind::sourceChanged:
        return QStringLiteral("The file changed while it was being copied");
    }
    return {};
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

CopyResult copyFile(const QString &source, const QStringList &targets, VerifyMode mode,
                    double dateShift, const PauseQuery &pauseQuery, const TaskLink &task,
                    const CopyHooks &hooks)
{
    return CopyJob(source, mode, dateShift, pauseQuery, task, hooks).run(targets);
}

std::vector<CopyResult> copyFiles(const std::vector<GroupFile> &files, VerifyMode mode,
                                  double dateShift, const PauseQuery &pauseQuery,
                                  const CopyHooks &hooks)
{
    QStringList folders;
    CopyHooks groupHooks = hooks;
    if (!groupHooks.deferFolderSync)
        groupHooks.deferFolderSync = [&folders](const QString &folder) {
            if (!folders.contains(folder))
                folders.append(folder);
        };
    std::vector<std::unique_ptr<CopyJob>> jobs;
    std::vector<bool> toFlush;
    jobs.reserve(files.size());
    for (const GroupFile &file : files) {
        jobs.push_back(std::make_unique<CopyJob>(file.source, mode, dateShift, pauseQuery,
                                                 file.task, groupHooks));
        // Opening a target replaces what is there; the copies after a cancel never start.
        if (jobs.back()->cancelled()) {
            jobs.back()->leave(file.targets);
            toFlush.push_back(false);
        } else {
            toFlush.push_back(jobs.back()->write(file.targets));
        }
    }
    // A cancel stops the group before its flush: what is not on the device yet is dropped.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!toFlush[i])
            continue;
        if (jobs[i]->cancelled()) {
            jobs[i]->abort(CopyError::cancelled());
            toFlush[i] = false;
        } else {
            jobs[i]->flush();
        }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (toFlush[i])
            jobs[i]->verify();
    // Each folder once for the group, before any of its copies is reported as safe.
    for (const QString &folder : std::as_const(folders))
        syncFolder(folder);
    std::vector<CopyResult> results;
    results.reserve(jobs.size());
    for (const auto &job : jobs)
        results.push_back(job->take());
    return results;
}

QString temporaryPath(const QString &target)
{
    const QFileInfo info(target);
    QString name = QLatin1String(temporaryPrefix) + info.fileName();
    // A name near the file system's limit gets a shorter one that keeps its extension, which
    // decides how the copy is re-timed.
    if (QFile::encodeName(name).size() > NAME_MAX) {
        const QByteArray hash = QCryptographicHash::hash(info.fileName().toUtf8(),
                                                         QCryptographicHash::Sha256)
                                    .toHex();
        name = QLatin1String(temporaryPrefix) + QString::fromLatin1(hash);
        if (const QString suffix = info.suffix(); !suffix.isEmpty() && suffix.size() < 32)
            name += QLatin1Char('.') + suffix;
    }
    return info.path() + QLatin1Char('/') + name;
}

int removeLeftovers(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    const std::size_t prefixLength = sizeof temporaryPrefix - 1;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, temporaryPrefix, prefixLength) != 0)
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

HashResult hashFile(const QString &path, VerifyMode mode)
{
    if (mode == VerifyMode::size)
        return {};
    const ChunkBuffer buffer;
    return hashWithBuffer(path, mode, buffer.get(), chunkSize);
}

bool slowCopyRequested()
{
    static const bool requested = [] {
        std::ifstream file("/proc/self/cmdline", std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = std::min(all.find('\0', start), all.size());
            if (all.compare(start, end - start, "-slowCopy") == 0)
                return true;
            start = end + 1;
        }
        return false;
    }();
    return requested;
}

} // namespace FileCopier
