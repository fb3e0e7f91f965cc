#pragma once

// What the copying benchmarks share: test data, the floor they are measured against, and the
// cache handling that makes every round read from the device.

#include "copy/FileCopier.h"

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
#include <random>
#include <unistd.h>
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

template <typename Job> double secondsFor(Job job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace bench
