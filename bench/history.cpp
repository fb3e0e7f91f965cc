// The transfer history: loading a history of 2,000 transfers at start, and building the HTML
// report of a large manifest, whose cost must grow in step with its rows (5,000 to 20,000 rows
// should take about four times as long; the fitted complexity is printed as "BigO").

#include "history/HistoryStore.h"
#include "history/TransferReport.h"

#include "SampleRecords.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/resource.h>

namespace {

constexpr int kHistoryRecords = 2000;

OffloadRecord transfer(int index)
{
    OffloadRecord record = bench::sampleTransfer(index);
    record.duration = 300.5 + index;
    record.destinationPath = QStringLiteral("/media/shoots/") + record.folderName;
    record.cloudNames = QStringList{QStringLiteral("B2 Archive")};
    record.cloudWarnings = QStringList();
    record.failedFiles = record.success ? QStringList()
                                        : QStringList{QStringLiteral("DCIM/100CANON/IMG_0001.CR3"),
                                                      QStringLiteral("DCIM/100CANON/IMG_0002.CR3")};
    return record;
}

QList<ManifestEntry> manifestOf(qsizetype rows)
{
    QList<ManifestEntry> entries;
    entries.reserve(rows);
    for (qsizetype i = 0; i < rows; ++i) {
        // Every fiftieth name holds characters that the CSV quotes and the page escapes.
        const QString name = i % 50 == 0 ? QStringLiteral("DCIM/%1CANON/A&B, \"<%2>\".CR3")
                                         : QStringLiteral("DCIM/%1CANON/IMG_%2.CR3");
        entries.append({name.arg(100 + i / 9999).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')),
                        25'000'000 + i * 1013,
                        QStringLiteral("%1").arg(quint64(i) * 0x9E3779B97F4A7C15ULL, 16, 16,
                                                 QLatin1Char('0'))});
    }
    return entries;
}

// A history folder with 2,000 records and their small manifests, made once.
const QTemporaryDir &historyFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        HistoryStore store(dir->path());
        const QList<ManifestEntry> manifest = manifestOf(20);
        bool failed = false;
        QObject::connect(&store, &HistoryStore::writeFailed, [&failed] { failed = true; });
        for (int i = 0; i < kHistoryRecords; ++i)
            failed = store.addRecord(transfer(i), manifest).has_value() || failed;
        store.waitForWrites();
        if (failed) {
            std::fprintf(stderr, "could not write the history in %s\n", qPrintable(dir->path()));
            std::abort();
        }
        return dir;
    }();
    return *folder;
}

void loadHistory(benchmark::State &state)
{
    const QString folder = historyFolder().path();
    qsizetype loaded = 0;
    for (auto _ : state) {
        HistoryStore store(folder);
        loaded = store.records().size();
        benchmark::DoNotOptimize(loaded);
    }
    if (loaded != kHistoryRecords)
        state.SkipWithError("the history did not load whole");
    state.counters["records"] = static_cast<double>(loaded);
    state.SetItemsProcessed(state.iterations() * loaded);
}
BENCHMARK(loadHistory)->Unit(benchmark::kMillisecond);

const QDateTime kGenerated = QDateTime(QDate(2026, 3, 5), QTime(9, 0), QTimeZone::utc());

// Building the page from rows in memory: the part whose cost must stay linear.
void buildReport(benchmark::State &state)
{
    const QList<ManifestEntry> manifest = manifestOf(state.range(0));
    const OffloadRecord record = transfer(1);
    qsizetype characters = 0;
    for (auto _ : state) {
        const QString page = TransferReport::html(record, manifest, kGenerated);
        characters = page.size();
        benchmark::DoNotOptimize(characters);
    }
    state.counters["page_MiB"] = static_cast<double>(characters) * 2 / (1 << 20);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(buildReport)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <typename Work> double millisecondsFor(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// 5,000 and 20,000 rows built in turn, best round of each: a busy machine slows both alike, so
// their ratio shows the growth better than the fit above (goal: about 4, linear).
void reportScaling(benchmark::State &state)
{
    const OffloadRecord record = transfer(1);
    const QList<ManifestEntry> small = manifestOf(5000);
    const QList<ManifestEntry> large = manifestOf(20000);
    double smallBest = 1e9, largeBest = 1e9;
    for (auto _ : state) {
        smallBest = std::min(smallBest, millisecondsFor([&] {
                                 benchmark::DoNotOptimize(
                                     TransferReport::html(record, small, kGenerated).size());
                             }));
        largeBest = std::min(largeBest, millisecondsFor([&] {
                                 benchmark::DoNotOptimize(
                                     TransferReport::html(record, large, kGenerated).size());
                             }));
    }
    state.counters["rows5000_ms"] = smallBest;
    state.counters["rows20000_ms"] = largeBest;
    state.counters["ratio"] = largeBest / smallBest;
    std::printf("\nReport of 5,000 rows %.2f ms, of 20,000 rows %.2f ms (best of %lld): ratio "
                "%.2f (linear: about 4)\n\n",
                smallBest, largeBest, static_cast<long long>(state.iterations()),
                smallBest > 0 ? largeBest / smallBest : 0.0);
}
BENCHMARK(reportScaling)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

// What saving a report costs the user: reading and parsing the stored manifest, then the page.
// Around 20,000 rows the memory each round frees passes glibc's trim threshold, so every round
// takes fresh pages from the kernel and the mean jumps on machines with costly page faults;
// GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456 shows the linear cost underneath.
void storedReport(benchmark::State &state)
{
    QTemporaryDir folder;
    HistoryStore store(folder.path());
    const OffloadRecord record = transfer(1);
    store.addRecord(record, manifestOf(state.range(0)));
    store.waitForWrites(); // the report reads the stored manifest, not the queued one
    if (!QFileInfo::exists(store.manifestPath(record.id))) {
        state.SkipWithError("could not write the manifest");
        return;
    }
    const long faultsBefore = minorFaults();
    for (auto _ : state)
        benchmark::DoNotOptimize(store.transferReportHTML(record, kGenerated).size());
    // Pages the allocator gave back and took again: each round's share of the cost above.
    state.counters["faults_per_round"] =
        double(minorFaults() - faultsBefore) /
        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(storedReport)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
