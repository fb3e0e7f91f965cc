// Verified copying of 1 GiB (64 files of 16 MiB) to two destinations in mode "xxhash", against
// two ways of doing the same job, measured in turns in one run:
//  - the floor: each source read once, written to both destinations with 8 MiB buffers and
//    flushed; no hashing, no verification (goal: copyFile within 1.3 times this);
//  - cp to each destination, flushed, then both copies hashed from the device (goal: slower).
// Each round starts with the sources' cached pages dropped, so every contender reads them from
// the device. Also reports the peak memory of one copyFile call for a small and a large file.
//
// TARNWICK_BENCH_DIR picks the folder to work in (default: the temporary folder); it needs
// about 3.3 GiB free.

#include "BenchSupport.h"
#include "copy/FileCopier.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

constexpr qint64 MiB = 1024 * 1024;
constexpr int fileCount = 64;
constexpr qint64 fileSize = 16 * MiB;

struct Workspace {
    QTemporaryDir root;
    QString sources;
    QStringList names;
    QString destinations[2];

    Workspace()
        : root(QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                   .filePath(QStringLiteral("bench-copying-XXXXXX")))
    {
        check(root.isValid(), "making the work folder");
        sources = root.filePath(QStringLiteral("card"));
        destinations[0] = root.filePath(QStringLiteral("one"));
        destinations[1] = root.filePath(QStringLiteral("two"));
        QDir().mkpath(sources);
        for (int i = 0; i < fileCount; ++i) {
            names << QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0'));
            writeRandomFile(sources + '/' + names.last(), fileSize, static_cast<unsigned>(i));
        }
    }

    QString source(int i) const { return sources + '/' + names[i]; }
    QString target(int destination, int i) const
    {
        return destinations[destination] + '/' + names[i];
    }

    // Between rounds: empty destinations, everything on disk, no source page in memory.
    void reset() const
    {
        for (const QString &folder : destinations) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        syncFileSystem(root.path());
        for (int i = 0; i < fileCount; ++i)
            dropCachedPages(source(i));
    }
};

void copyWithCopier(const Workspace &work)
{
    for (int i = 0; i < fileCount; ++i) {
        const auto result = FileCopier::copyFile(
            work.source(i), {work.target(0, i), work.target(1, i)}, VerifyMode::xxhash, 0, {}, {});
        check(result.copied.size() == 2, "copyFile");
    }
}

// The least any verified-copy tool has to do: read once, write twice, flush.
void copyFloor(const Workspace &work)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(FileCopier::chunkSize);
    for (int i = 0; i < fileCount; ++i)
        bench::copyToBoth(work.source(i), {work.target(0, i), work.target(1, i)}, buffer.get());
}

void copyWithCpThenHash(const Workspace &work)
{
    for (const QString &destination : work.destinations) {
        QStringList arguments = {QStringLiteral("--")};
        for (int i = 0; i < fileCount; ++i)
            arguments << work.source(i);
        arguments << destination + '/';
        check(QProcess::execute(QStringLiteral("cp"), arguments) == 0, "cp");
    }
    // Flushed and read back from the device, as the copier's own copies are.
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < fileCount; ++i)
            dropCachedPages(work.target(d, i));
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < fileCount; ++i)
            check(FileCopier::hashFile(work.target(d, i), VerifyMode::xxhash).digest.has_value(),
                  "hashing a cp copy");
}

qint64 statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stoll(line.substr(prefix.size()));
    return -1;
}

// Peak resident memory one copyFile call adds, for files far smaller and far larger than a chunk.
void peakMemory(benchmark::State &state)
{
    const qint64 size = state.range(0) * MiB;
    QTemporaryDir root(QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-memory-XXXXXX")));
    const QString source = root.filePath(QStringLiteral("A.MOV"));
    writeRandomFile(source, size, 7);
    qint64 growth = 0;
    for (auto _ : state) {
        ::malloc_trim(0); // returns what earlier calls freed, so it cannot hide this call's use
        std::ofstream("/proc/self/clear_refs") << "5"; // restarts the peak from the present size
        const qint64 before = statusKiB("VmRSS");
        const auto result =
            FileCopier::copyFile(source, {root.filePath("one/A.MOV"), root.filePath("two/A.MOV")},
                                 VerifyMode::xxhash, 0, {}, {});
        check(result.copied.size() == 2, "copyFile");
        growth = std::max(growth, statusKiB("VmHWM") - before);
    }
    state.counters["peak_growth_MiB"] = static_cast<double>(growth) / 1024.0;
}
BENCHMARK(peakMemory)->Arg(16)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One iteration is one round of all three contenders in turn; the counters keep each one's best.
void sideBySide(benchmark::State &state)
{
    static const Workspace work;
    double floor = 1e9, copier = 1e9, cp = 1e9;
    for (auto _ : state) {
        work.reset();
        floor = std::min(floor, secondsFor([&] { copyFloor(work); }));
        work.reset();
        copier = std::min(copier, secondsFor([&] { copyWithCopier(work); }));
        work.reset();
        cp = std::min(cp, secondsFor([&] { copyWithCpThenHash(work); }));
    }
    work.reset();
    state.counters["floor_s"] = floor;
    state.counters["copyFile_s"] = copier;
    state.counters["cp_hash_s"] = cp;
    state.counters["copyFile_per_floor"] = copier / floor;
    state.counters["copyFile_per_cp_hash"] = copier / cp;
    std::printf("\n1 GiB to two destinations, best of %lld rounds: floor %.2f s, copyFile %.2f s, "
                "cp then hash %.2f s\n"
                "copyFile / floor: %.3f (goal <= 1.3); copyFile / (cp then hash): %.3f (goal < "
                "1)\n\n",
                static_cast<long long>(state.iterations()), floor, copier, cp, copier / floor,
                copier / cp);
}
BENCHMARK(sideBySide)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
