// A whole copy task (scan, plan, copy to two destinations, verify by xxHash64, history record)
// of a synthetic card of about 1 GiB (40 raw-like files of 20 MB and 460 JPEG-like files of
// about 500 kB in DCIM subfolders), against the floor: each source read once, written to both
// destinations with 8 MiB buffers and flushed, no hashing and no verification. Goal: the task
// within 1.35 times the floor. Measured in turns in one run, each round with the sources'
// cached pages dropped.
//
// TARNWICK_BENCH_DIR picks the folder to work in (default: the temporary folder); it needs
// about 3.2 GiB free. Settings and history go to a throw-away HOME.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "copy/CopyTaskController.h"
#include "model/AppSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;

constexpr qint64 MB = 1000 * 1000;

struct Workspace {
    QTemporaryDir root{QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-task-XXXXXX"))};
    QString card = root.filePath(QStringLiteral("EOS_DIGITAL"));
    QString destinations[2] = {root.filePath(QStringLiteral("one")),
                               root.filePath(QStringLiteral("two"))};
    QStringList relativePaths;

    Workspace()
    {
        check(root.isValid(), "making the work folder");
        for (int i = 0; i < 500; ++i) {
            const bool raw = i % 12 == 0 && i / 12 < 40; // 40 of them, spread over the card
            const QString folder = QStringLiteral("DCIM/%1EOS").arg(100 + i / 100);
            const QString name = QStringLiteral("IMG_%1.%2")
                                     .arg(i, 4, 10, QLatin1Char('0'))
                                     .arg(raw ? QStringLiteral("CR3") : QStringLiteral("JPG"));
            relativePaths << folder + QLatin1Char('/') + name;
            QDir().mkpath(card + QLatin1Char('/') + folder);
            // JPEG-like files vary around 500 kB, as a card's do.
            const qint64 size = raw ? 20 * MB : 450'000 + (i * 7919) % 100'000;
            writeRandomFile(card + QLatin1Char('/') + relativePaths.last(), size, unsigned(i));
        }
    }

    void reset() const
    {
        for (const QString &folder : destinations) {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        syncFileSystem(root.path());
        for (const QString &path : relativePaths)
            dropCachedPages(card + QLatin1Char('/') + path);
    }
};

// The same floor as the copier's benchmark, file by file.
void copyFloor(const Workspace &work)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(FileCopier::chunkSize);
    for (const QString &path : work.relativePaths) {
        const std::array<QString, 2> targets = {work.destinations[0] + '/' + path,
                                                work.destinations[1] + '/' + path};
        for (const QString &target : targets)
            QDir().mkpath(QFileInfo(target).path());
        bench::copyToBoth(work.card + '/' + path, targets, buffer.get());
    }
}

void runTask(const Workspace &work)
{
    CopyTaskController task;
    CopySettingsSnapshot snapshot;
    snapshot.extraDestinations = {MirrorTarget{QUrl::fromLocalFile(work.destinations[1]), {}, {}}};
    prepareTask(task, work.card, work.destinations[0], snapshot);
    task.start();
    check(task.isRunInFlight(), "starting the task");
    runEventsUntil([&] { return !task.isRunInFlight(); });
    check(task.phase() == TaskPhase::done() && task.completedCount() == 500, "the task");
}

void sideBySide(benchmark::State &state)
{
    static const Workspace work;
    double floor = 1e9, whole = 1e9;
    for (auto _ : state) {
        work.reset();
        floor = std::min(floor, secondsFor([&] { copyFloor(work); }));
        work.reset();
        whole = std::min(whole, secondsFor([&] { runTask(work); }));
    }
    work.reset();
    state.counters["floor_s"] = floor;
    state.counters["task_s"] = whole;
    state.counters["task_per_floor"] = whole / floor;
    std::printf("\nA 1 GiB card of 500 files to two destinations, best of %lld rounds: floor "
                "%.2f s, whole task %.2f s\ntask / floor: %.3f (goal <= 1.35)\n\n",
                static_cast<long long>(state.iterations()), floor, whole, whole / floor);
}
BENCHMARK(sideBySide)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Settings and history records of the benchmark go to a throw-away HOME.
    QTemporaryDir home;
    useThrowAwayHome(home);
    return runInApplication<QCoreApplication>(argc, argv);
}
