#include "copy/FileCopier.h"

#include "copy/CopyPlan.h"
#include "copy/StreamHasher.h"
#include "metadata/CaptureDates.h"
#include "platform/FolderPaths.h"
#include "platform/MountTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FileCopier {

namespace {

using namespace std::chrono_literals;

constexpr auto pausePoll = 200ms;
// A copy whose name and this many numbered names after it are all taken fails with EEXIST.
constexpr int maxNumberedTries = 10'000;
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

// Marks a temporary as written by a live copy: the lock goes with the descriptor, so a run that
// was killed leaves its temporaries unlocked for the next run to clear. A file system without
// locks leaves it unmarked.
void holdAsInUse(int fd)
{
    ::flock(fd, LOCK_EX | LOCK_NB);
}

// Creates the empty file `name` for writing, failing with EEXIST when anything is there (a link
// is never followed), and holds it as in use. Where the file system can, the file is made
// nameless in its folder and then given the name: making a file takes the folder's lock for as
// long as the file system looks for a free inode, which on a disk with many files deleted a
// moment ago is most of a small file's copy, and copies to one folder would wait for each other.
// Giving the name takes the lock briefly. Returns the descriptor, or −1 with errno set.
int createUnderName(const QByteArray &name)
{
    const auto plainly = [&] {
        const int fd =
            ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            holdAsInUse(fd);
        return fd;
    };
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArray(".")
                              : slash == 0 ? QByteArray("/")
                                           : name.left(slash);
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        return plainly(); // not on this file system, or the folder's error, told by the plain way
    holdAsInUse(fd);      // before it has a name that another run could find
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
        // Open from the create to the rename: it holds the temporary as in use.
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
    // Gives the verified copy its name: over an older copy where the caller replaces, else only
    // where nothing is, or at the next free name. Returns 0 or the errno.
    int place(Target &target);
    // Closes and deletes the target's file, withdraws its counted bytes and records the error.
    void fail(Target &target, const CopyError &error);

    const QString m_source;
    const VerifyMode m_mode;
    const double m_dateShift;
    const PauseQuery &m_pauseQuery;
    const TaskLink &m_task;
    const CopyHooks &m_hooks;

    // Tells this copy's temporaries from another's of the same name in the same folder.
    const quint64 m_tag = QRandomGenerator::global()->generate64();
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
            std::filesystem::path(nativePath(path).toStdString()).parent_path(), ignored);
    }

    // What is at the target stays until the verified copy takes its place: a copy that fails,
    // is cancelled or dies with the process costs nothing that was there. O_EXCL with O_NOFOLLOW:
    // a link or file that appeared under the temporary's name is never written through.
    const QString written = temporaryPath(path, m_tag);
    const int fd = createUnderName(nativePath(written));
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
        const HashResult copy = hashWithBuffer(target.written, m_mode, m_buffer->get(), chunkSize);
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
    if (const int code = place(target); code != 0)
        return fail(target, CopyError::system(code, target.path));
    ::close(target.fd);
    target.fd = -1;
    // The new name must survive a power cut as surely as the bytes did.
    if (m_hooks.deferFolderSync)
        m_hooks.deferFolderSync(QFileInfo(target.path).path());
    else
        syncFolder(QFileInfo(target.path).path());
    m_result.copied.append(target.path);
}

int CopyJob::place(Target &target)
{
    const QByteArray written = nativePath(target.written);
    if (m_task.replaceExisting)
        return ::rename(written.constData(), nativePath(target.path).constData()) == 0 ? 0 : errno;
    // Another run may have taken the name since the caller found it free (two cards of one
    // camera model merged into one folder): the copy goes on to the next free name instead.
    const QFileInfo planned(target.path);
    for (int n = 1; n <= maxNumberedTries; ++n) {
        const QString name = n == 1 ? target.path
                                    : planned.path() + QLatin1Char('/') +
                                          CopyPlan::numberedFileName(planned.fileName(), n);
        if (n > 1 && m_task.mayTakeName && !m_task.mayTakeName(name))
            continue;
        const int code = moveWithoutReplacing(target.written, name);
        if (code == 0 && n > 1)
            m_result.placedAs.insert(target.path, name);
        if (code != EEXIST)
            return code;
    }
    return EEXIST;
}

// Linux keeps no settable creation date, so the modification date is the one carried over.
void CopyJob::setDates(const QString &path, const struct stat &sourceInfo) const
{
    const timespec times[2] = {{0, UTIME_OMIT}, shifted(sourceInfo.st_mtim, m_dateShift)};
    ::utimensat(AT_FDCWD, nativePath(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void CopyJob::fail(Target &target, const CopyError &error)
{
    ::unlink(nativePath(target.written).constData());
    if (target.fd >= 0) {
        ::close(target.fd);
        target.fd = -1;
    }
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

namespace {

// The part of a temporary's name after its prefix and tag: the target's name, or for a name near
// the file system's limit a shorter one that keeps its extension, which decides how the copy is
// re-timed.
QString temporaryStem(const QString &fileName)
{
    constexpr int tagRoom = 16 + 1;
    if (QFile::encodeName(fileName).size() + int(sizeof temporaryPrefix) - 1 + tagRoom <= NAME_MAX)
        return fileName;
    QString stem = QString::fromLatin1(
        QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex());
    if (const QString suffix = QFileInfo(fileName).suffix();
        !suffix.isEmpty() && suffix.size() < 32)
        stem += QLatin1Char('.') + suffix;
    return stem;
}

bool hasTemporaryPrefix(const char *name)
{
    return std::strncmp(name, temporaryPrefix, sizeof temporaryPrefix - 1) == 0;
}

// Whether the temporary `name` in the folder is held by a copy that is still being made. One
// that cannot be opened or checked counts as held: only what is surely left over is removed.
bool heldByALiveCopy(int folderFd, const char *name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

QString temporaryPath(const QString &target, quint64 tag)
{
    const QFileInfo info(target);
    return info.path() + QLatin1Char('/') + QLatin1String(temporaryPrefix) +
           QStringLiteral("%1-").arg(tag, 16, 16, QLatin1Char('0')) +
           temporaryStem(info.fileName());
}

bool isTemporaryFor(const QString &path, const QString &target)
{
    const QFileInfo info(path);
    const QFileInfo planned(target);
    if (info.path() != planned.path())
        return false;
    const QString name = info.fileName();
    const qsizetype prefix = qsizetype(sizeof temporaryPrefix) - 1;
    return name.startsWith(QLatin1String(temporaryPrefix)) && name.size() > prefix + 17 &&
           name.at(prefix + 16) == QLatin1Char('-') &&
           name.mid(prefix + 17) == temporaryStem(planned.fileName());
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
    while (const dirent *entry = ::readdir(dir)) {
        if (!hasTemporaryPrefix(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && !heldByALiveCopy(fd, entry->d_name) &&
            ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool isTemporaryInUse(const QString &path)
{
    const QFileInfo info(path);
    const int fd = ::open(nativePath(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = heldByALiveCopy(fd, nativePath(info.fileName()).constData());
    ::close(fd);
    return held;
}

int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = nativePath(from);
    const QByteArray target = nativePath(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // No no-replace rename here: a hard link never replaces either.
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return 0;
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return errno;
    // Neither (exFAT, FAT): look just before renaming.
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

int groupCopiesFor(qint64 openFiles, int width)
{
    constexpr qint64 keptForTheRest = 256; // settings, history, locks, sockets, the window
    constexpr qint64 runsAtOnce = 6;
    constexpr qint64 besidesItsCopies = 2;
    const qint64 perThread =
        (openFiles - keptForTheRest) / (runsAtOnce * std::max(width, 1)) - besidesItsCopies;
    return int(std::clamp<qint64>(perThread, 1, groupCopies));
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
