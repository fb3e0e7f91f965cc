// Copies on a busy computer, and small files on a quiet one.
//
// loadedCopy: a whole copy task (scan, plan, copy to one destination, verify by xxHash64,
// history record) while every core of the benchmark's CPU affinity is kept busy by a nice-0
// process the benchmark starts and stops itself, with the copy threads scheduled as the
// application schedules them against the same copy with its threads at SCHED_OTHER, nice 0;
// contenders in turn within each round. Two cards: about 1 GiB in 500 files (40 raw-like files
// of 20 MB, 460 JPEG-like files of about 500 kB) and 20,000 files of 50 kB. Goal: at most 1.15
// times the nice-0 copy. TARNWICK_BENCH_SCHEDULING adds contenders, as "batch:5,other:2"
// (policy:nice).
//
// quietSmallFiles: the 20,000 files of 50 kB on a quiet machine, against cp + sync + xxhsum
// (the sources hashed, the copies' cached pages dropped and checked with xxhsum -c), in turns.
// Goals: the copy (the record's duration) at most 0.9 times that, from launch (the scan's
// start) to the stored record at most 1.1 times.
//
// Every round starts with the destination empty and the sources' cached pages dropped.
// TARNWICK_BENCH_DIR picks the folder to work in (default: the temporary folder); it needs
// about 4.5 GiB free. TARNWICK_BENCH_ROUNDS sets the rounds (default 3). Settings and history
// go to a throw-away HOME.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "copy/CopyTaskController.h"
#include "history/HistoryStore.h"
#include "model/AppSettings.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sched.h>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr qint64 MB = 1000 * 1000;

struct Card {
    QString name;
    QString path;
    QStringList relativePaths;
};

struct Workspace {
    QTemporaryDir root{QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-loaded-XXXXXX"))};
    Card large{QStringLiteral("1 GiB / 500 files"), root.filePath(QStringLiteral("EOS_DIGITAL")),
               {}};
    Card small{QStringLiteral("20,000 x 50 kB"), root.filePath(QStringLiteral("SMALL_CARD")), {}};
    QString destination = root.filePath(QStringLiteral("dest"));

    Workspace()
    {
        check(root.isValid(), "making the work folder");
        for (int i = 0; i < 500; ++i) {
            const bool raw = i % 12 == 0 && i / 12 < 40;
            const QString relative = QStringLiteral("DCIM/%1EOS/IMG_%2.%3")
                                         .arg(100 + i / 100)
                                         .arg(i, 4, 10, QLatin1Char('0'))
                                         .arg(raw ? QStringLiteral("CR3") : QStringLiteral("JPG"));
            add(large, relative, raw ? 20 * MB : 450'000 + (i * 7919) % 100'000, unsigned(i));
        }
        for (int i = 0; i < 20000; ++i) {
            const QString relative = QStringLiteral("DCIM/%1EOS/IMG_%2.JPG")
                                         .arg(100 + i / 1000)
                                         .arg(i % 10000, 4, 10, QLatin1Char('0'));
            add(small, relative, 50'000, unsigned(100000 + i));
        }
        syncFileSystem(root.path());
    }

    static void add(Card &card, const QString &relative, qint64 size, unsigned seed)
    {
        card.relativePaths << relative;
        const QString path = card.path + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        writeRandomFile(path, size, seed);
    }

    void reset(const Card &card) const
    {
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
        syncFileSystem(root.path());
        for (const QString &path : card.relativePaths)
            dropCachedPages(card.path + QLatin1Char('/') + path);
    }
};

const Workspace &workspace()
{
    static const Workspace work;
    return work;
}

int rounds()
{
    return std::max(1, qEnvironmentVariableIntValue("TARNWICK_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TARNWICK_BENCH_ROUNDS")
                           : 3);
}

struct TaskTimes {
    double launchToRecord = 0; // from the scan's start to the stored record
    double copy = 0;           // the record's duration: from start to the finish
};

TaskTimes runTask(const Workspace &work, const Card &card)
{
    QElapsedTimer launched;
    launched.start();
    CopyTaskController task;
    prepareTask(task, card.path, work.destination);
    task.start();
    check(task.isRunInFlight(), "starting the task");
    runEventsUntil([&] { return task.historyRecordID().has_value() || !task.isRunInFlight(); });
    TaskTimes times;
    times.launchToRecord = launched.nsecsElapsed() / 1e9;
    runEventsUntil([&] { return !task.isRunInFlight(); });
    check(task.phase() == TaskPhase::done() && task.completedCount() == card.relativePaths.size(),
          "the task");
    const QList<OffloadRecord> &records = HistoryStore::shared().records();
    check(!records.isEmpty() && records.first().id == *task.historyRecordID(), "the record");
    times.copy = records.first().duration;
    return times;
}

QString schedulingName(const platform::BulkWorkScheduling &scheduling)
{
    return QStringLiteral("%1 nice %2")
        .arg(scheduling.policy == SCHED_BATCH ? QStringLiteral("SCHED_BATCH")
                                              : QStringLiteral("SCHED_OTHER"))
        .arg(scheduling.nice);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string spread(const std::vector<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.2f-%.2f", *low, *high);
    return text;
}

void loadedCopy(benchmark::State &state)
{
    const Workspace &work = workspace();
    const platform::BulkWorkScheduling built = platform::bulkWorkScheduling();
    // As built first, then the nice-0 copy it is measured against (unless that is the same),
    // then any asked for.
    std::vector<platform::BulkWorkScheduling> contenders{built};
    const platform::BulkWorkScheduling nice0{SCHED_OTHER, 0};
    for (const auto &[policy, nice] :
         schedulingsFrom(QStringLiteral("other:0,") +
                         qEnvironmentVariable("TARNWICK_BENCH_SCHEDULING")))
        if (std::find(contenders.begin(), contenders.end(),
                      platform::BulkWorkScheduling{policy, nice}) == contenders.end())
            contenders.push_back({policy, nice});
    const std::size_t referenceIndex =
        std::size_t(std::find(contenders.begin(), contenders.end(), nice0) - contenders.begin());
    const Card &card = state.range(0) == 0 ? work.large : work.small;
    std::vector<std::vector<double>> seconds(contenders.size());
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round)
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                work.reset(card);
                platform::setBulkWorkScheduling(contenders[c]);
                const CpuLoad load;
                seconds[c].push_back(runTask(work, card).copy);
            }
    }
    platform::setBulkWorkScheduling(built);
    work.reset(card);
    const double reference = median(seconds[referenceIndex]);
    std::printf("\n%s to one destination, %d busy cores, %d rounds (median, range in s):\n",
                qPrintable(card.name), CpuLoad::cores(), rounds());
    for (std::size_t c = 0; c < contenders.size(); ++c) {
        const double m = median(seconds[c]);
        std::printf("  %-22s %7.2f s (%s)  %.3f x nice 0%s\n",
                    qPrintable(schedulingName(contenders[c])), m, spread(seconds[c]).c_str(),
                    m / reference, c == 0 ? "  <- as built (goal <= 1.15)" : "");
    }
    std::printf("\n");
    state.counters["built_s"] = median(seconds[0]);
    state.counters["nice0_s"] = reference;
    state.counters["built_per_nice0"] = median(seconds[0]) / reference;
}
BENCHMARK(loadedCopy)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void runOrFail(const QString &program, const QStringList &arguments, const QString &folder,
               const char *what)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    check(process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0,
          what);
}

// cp, sync, the sources hashed, the copies' pages dropped (not timed) and checked by xxhsum -c.
double copyWithCpSyncXxhsum(const Workspace &work, const Card &card)
{
    const QString target = work.destination + QStringLiteral("/Shoot");
    const QString sums = work.root.filePath(QStringLiteral("sums.xxh64"));
    QElapsedTimer clock;
    clock.start();
    runOrFail(QStringLiteral("cp"), {QStringLiteral("-r"), card.path, target}, work.root.path(),
              "cp");
    runOrFail(QStringLiteral("sync"), {}, work.root.path(), "sync");
    QProcess hash;
    hash.setWorkingDirectory(card.path);
    hash.setStandardOutputFile(sums);
    hash.start(QStringLiteral("xxhsum"), card.relativePaths);
    check(hash.waitForFinished(-1) && hash.exitCode() == 0, "xxhsum of the sources");
    const qint64 beforeDrop = clock.nsecsElapsed();
    for (const QString &path : card.relativePaths)
        dropCachedPages(target + QLatin1Char('/') + path);
    const qint64 dropping = clock.nsecsElapsed() - beforeDrop;
    runOrFail(QStringLiteral("xxhsum"), {QStringLiteral("-c"), QStringLiteral("--quiet"), sums},
              target, "xxhsum -c of the copies");
    return (clock.nsecsElapsed() - dropping) / 1e9;
}

void quietSmallFiles(benchmark::State &state)
{
    const Workspace &work = workspace();
    const Card &card = work.small;
    std::vector<double> shell, copy, launch;
    for (auto _ : state) {
        for (int round = 0; round < rounds(); ++round) {
            work.reset(card);
            shell.push_back(copyWithCpSyncXxhsum(work, card));
            work.reset(card);
            const TaskTimes times = runTask(work, card);
            copy.push_back(times.copy);
            launch.push_back(times.launchToRecord);
            // Each round's pair as well: a busy disk moves both sides of one round together.
            std::printf("  round %d: cp + sync + xxhsum %.2f s, the copy %.2f s (%.3f x), launch "
                        "to record %.2f s (%.3f x)\n",
                        round + 1, shell.back(), copy.back(), copy.back() / shell.back(),
                        launch.back(), launch.back() / shell.back());
            std::fflush(stdout);
        }
    }
    work.reset(card);
    const double floor = median(shell);
    std::printf("\n%s to one destination on a quiet machine, %d rounds (median, range in s):\n"
                "  cp + sync + xxhsum  %6.2f s (%s)\n"
                "  the copy (record)   %6.2f s (%s)  %.3f x (goal <= 0.9)\n"
                "  launch to record    %6.2f s (%s)  %.3f x (goal <= 1.1)\n\n",
                qPrintable(card.name), rounds(), floor, spread(shell).c_str(), median(copy),
                spread(copy).c_str(), median(copy) / floor, median(launch),
                spread(launch).c_str(), median(launch) / floor);
    state.counters["shell_s"] = floor;
    state.counters["copy_per_shell"] = median(copy) / floor;
    state.counters["launch_per_shell"] = median(launch) / floor;
}
BENCHMARK(quietSmallFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useThrowAwayHome(home);
    return runInApplication<QCoreApplication>(argc, argv);
}
