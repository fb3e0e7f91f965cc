#pragma once

// What the copying benchmarks share: test data, the floor they are measured against, and the
// cache handling that makes every round read from the device.

#include "copy/CopyTaskController.h"
#include "copy/FileCopier.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <fcntl.h>
#include <memory>
#include <csignal>
#include <random>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

// A benchmark whose set-up fails says so and stops: its figures would mean nothing.
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s failed\n", program_invocation_short_name, what);
        std::exit(1);
    }
}

// Incompressible data, the same for the same seed.
inline void writeRandomFile(const QString &path, qint64 size, unsigned seed)
{
    constexpr qint64 block = 1024 * 1024;
    std::mt19937_64 generator(seed);
    std::vector<std::uint64_t> words(block / 8);
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "creating a source");
    for (qint64 written = 0; written < size; written += block) {
        for (auto &word : words)
            word = generator();
        file.write(reinterpret_cast<const char *>(words.data()), std::min(block, size - written));
    }
}

inline void dropCachedPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

inline void syncFileSystem(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

inline void writeAll(int fd, const char *data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        check(n > 0, "writing a copy");
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

// The least any verified-copy tool has to do for one file: read it once in the copier's chunks,
// write every chunk to both targets, flush. No hashing, no verification.
inline void copyToBoth(const QString &source, const std::array<QString, 2> &targets, char *buffer)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY);
    int out[2];
    for (int d = 0; d < 2; ++d)
        out[d] =
            ::open(QFile::encodeName(targets[d]).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(in >= 0 && out[0] >= 0 && out[1] >= 0, "opening for the floor");
    for (;;) {
        const ssize_t n = ::read(in, buffer, FileCopier::chunkSize);
        check(n >= 0, "reading a source");
        if (n == 0)
            break;
        for (int fd : out)
            writeAll(fd, buffer, static_cast<std::size_t>(n));
    }
    for (int fd : out) {
        ::fsync(fd);
        ::close(fd);
    }
    ::close(in);
}

// Runs the event loop until `done` holds, asleep between events as the application's loop is.
// (The timed processEvents overload never waits: it would spin this thread at a full core against
// the copy threads.) The tick wakes the loop for a change that posts no event.
template <typename Done> void runEventsUntil(Done done)
{
    QTimer tick;
    tick.start(50);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Sets up `task` to copy `card` into `destination`/Shoot, verified by xxHash as `snapshot` says
// otherwise, with no windows or notifications, and scans the card: start() is next.
inline void prepareTask(CopyTaskController &task, const QString &card, const QString &destination,
                        CopySettingsSnapshot snapshot = {})
{
    task.services.reveal.reset();
    task.services.notifier.reset();
    task.services.eject.reset();
    task.services.lightroom.reset();
    task.manualFolderName = true;
    task.preserveStructureOverride = true;
    task.allowedExtensionsOverride = QSet<QString>();
    snapshot.verifyMode = QStringLiteral("xxhash");
    task.snapshotOverride = snapshot;
    task.setDestinationBase(QUrl::fromLocalFile(destination));
    task.setFolderName(QStringLiteral("Shoot"));
    task.setSource(QUrl::fromLocalFile(card), false);
    runEventsUntil([&] { return task.phase().kind() != TaskPhase::Kind::scanning; });
}

template <typename Job> double secondsFor(Job job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Bulk-work schedulings named as "batch:5,other:0" (policy:nice), for benchmarks that weigh them.
inline std::vector<std::pair<int, int>> schedulingsFrom(const QString &text)
{
    std::vector<std::pair<int, int>> schedulings;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char(':'));
        check(parts.size() == 2 && (parts[0] == QLatin1String("batch") ||
                                    parts[0] == QLatin1String("other")),
              "reading a scheduling (batch:N or other:N)");
        schedulings.emplace_back(parts[0] == QLatin1String("batch") ? SCHED_BATCH : SCHED_OTHER,
                                 parts[1].toInt());
    }
    return schedulings;
}

// Keeps every core of the benchmark's CPU affinity busy while it lives, as other programs (a
// compiler, a photo editor) do: one busy process per core, at the default priority and slice
// whatever the thread that made it had, ended with the object (or with the benchmark). Each is a
// shell of its own, started as posix_spawn starts a program: in the benchmark's memory until it
// runs the shell. A fork would write-protect every page of the benchmark, even a fork that runs
// another program at once, and the benchmark's next write to each page would cost a fault and a
// flush of every core's TLB: in the first frames after the load started, more of the main
// thread's time than its own work.
class CpuLoad {
public:
    CpuLoad()
    {
        pid_t parent = ::getpid();
        for (int i = 0; i < cores(); ++i) {
            // The parent waits (CLONE_VFORK) until the child has run the shell, so one stack
            // serves every child in turn.
            alignas(16) static std::array<char, 64 * 1024> stack;
            const pid_t child = ::clone(&spin, stack.data() + stack.size(),
                                        CLONE_VM | CLONE_VFORK | SIGCHLD, &parent);
            check(child >= 0, "starting a load process");
            m_children.push_back(child);
        }
    }
    ~CpuLoad()
    {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    CpuLoad(const CpuLoad &) = delete;
    CpuLoad &operator=(const CpuLoad &) = delete;

    static int cores()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }

private:
    // The child, in the benchmark's memory: system calls only, then the shell's endless loop.
    static int spin(void *parent)
    {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != *static_cast<const pid_t *>(parent))
            ::_exit(0);
        platform::SchedulingAttributes attributes{};
        attributes.size = sizeof attributes;
        attributes.policy = SCHED_OTHER; // nice 0, and runtime 0: the default slice
        ::syscall(SYS_sched_setattr, 0, &attributes, 0);
        ::execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char *>(nullptr));
        ::_exit(127);
    }

    std::vector<pid_t> m_children;
};

} // namespace bench
