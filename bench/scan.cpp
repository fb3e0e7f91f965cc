// The scan of a card of 20,000 files in nested folders (DCIM/1NNCANON/SUBNN, raw, JPEG and
// video files with camera side files mixed in) against `find` listing the same tree, measured
// in turns in one run with the folder cached (goal: the scan within 2 times find).
//
// TARNWICK_BENCH_DIR picks the folder to work in (default: the temporary folder).

#include "copy/SourceScanner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int topFolders = 20;
constexpr int subFolders = 10;
constexpr int filesPerFolder = 100;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench-scan: %s failed\n", what);
        std::exit(1);
    }
}

struct Card {
    QTemporaryDir root{QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-scan-XXXXXX"))};
    int allowedCount = 0;

    Card()
    {
        check(root.isValid(), "making the work folder");
        static const char *const extensions[] = {"CR3", "JPG", "CR3", "JPG", "MP4", "THM", "XMP"};
        for (int top = 0; top < topFolders; ++top)
            for (int sub = 0; sub < subFolders; ++sub) {
                const QString folder = QStringLiteral("%1/DCIM/%2CANON/SUB%3")
                                           .arg(root.path())
                                           .arg(100 + top)
                                           .arg(sub, 2, 10, QLatin1Char('0'));
                check(QDir().mkpath(folder), "making a folder");
                for (int i = 0; i < filesPerFolder; ++i) {
                    const char *extension = extensions[i % std::size(extensions)];
                    const QByteArray path = QFile::encodeName(folder) + "/IMG_" +
                                            QByteArray::number(i).rightJustified(4, '0') + '.' +
                                            extension;
                    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                    check(fd >= 0 && ::ftruncate(fd, 4096 + i) == 0, "making a file");
                    ::close(fd);
                    if (qstrcmp(extension, "THM") != 0 && qstrcmp(extension, "XMP") != 0)
                        ++allowedCount;
                }
            }
    }
};

template <typename Job> double secondsFor(Job job)
{
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void listWithFind(const Card &card)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {card.root.path()});
    check(find.waitForFinished(-1) && find.exitCode() == 0, "find");
}

void scan(const Card &card)
{
    const QSet<QString> allowed{QStringLiteral("cr3"), QStringLiteral("jpg"),
                                QStringLiteral("mp4")};
    const SourceScanResult result =
        SourceScanner::enumerateSource(card.root.path(), allowed, [](int, qint64) {});
    check(result.files.size() == card.allowedCount, "the scan's count");
}

// One iteration is one round of both contenders in turn; the counters keep each one's best.
void sideBySide(benchmark::State &state)
{
    static const Card card;
    listWithFind(card); // fills the caches for both
    double find = 1e9, scanner = 1e9;
    for (auto _ : state) {
        find = std::min(find, secondsFor([&] { listWithFind(card); }));
        scanner = std::min(scanner, secondsFor([&] { scan(card); }));
    }
    state.counters["find_ms"] = find * 1000;
    state.counters["scan_ms"] = scanner * 1000;
    state.counters["scan_per_find"] = scanner / find;
    std::printf("\n%d files (%d taken) in %d folders, best of %lld rounds: find %.1f ms, scan "
                "%.1f ms\nscan / find: %.2f (goal <= 2)\n\n",
                topFolders * subFolders * filesPerFolder, card.allowedCount,
                topFolders * subFolders, static_cast<long long>(state.iterations()), find * 1000,
                scanner * 1000, scanner / find);
}
BENCHMARK(sideBySide)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
