// A plain backup job over 1 GiB in 5,000 files spread over 50 top-level folders to one
// destination, measured in one run against:
//  - the copy floor: each source read once, written to the destination with 8 MiB buffers and
//    flushed, 8 files at once as the job copies them; no hashing, no verification (goal: the
//    first run within 1.35 times this); and the same with every copy read back once from the
//    device, the least any verification of the copy itself costs;
//  - rsync -a to a fresh folder, then every copy hashed from the device;
//  - the second run with nothing changed, beside rsync -a's own run with nothing to do;
//  - the pending-file count of 20,000 files, against find listing them with their sizes
//    (goal: within 2 times).
// Sources' cached pages are dropped before each contender.
//
// TARNWICK_BENCH_DIR picks the folder to work in (default: the temporary folder); it needs
// about 3.2 GiB free.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "backup/BackupScheduler.h"
#include "model/SettingsKeys.h"
#include "platform/DefaultsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <atomic>

#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

using namespace bench;

constexpr int folderCount = 50;
constexpr int filesPerFolder = 100;
constexpr qint64 totalBytes = qint64(1) << 30;
constexpr qint64 fileSize = totalBytes / (folderCount * filesPerFolder);

class NoHistory final : public HistorySink {
public:
    std::optional<HistoryError> addRecord(const OffloadRecord &, const QList<ManifestEntry> &) override
    {
        return std::nullopt;
    }
};

struct Workspace {
    QTemporaryDir root{QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-backup-XXXXXX"))};
    QString source = root.filePath(QStringLiteral("Photos"));
    QStringList files;

    Workspace()
    {
        check(root.isValid(), "making the work folder");
        for (int f = 0; f < folderCount; ++f)
            for (int i = 0; i < filesPerFolder; ++i) {
                const QString path =
                    QStringLiteral("%1/%2/IMG_%3.CR3").arg(source).arg(2000 + f).arg(i, 4, 10, QChar('0'));
                QDir().mkpath(QFileInfo(path).path());
                writeRandomFile(path, fileSize, unsigned(f * 1000 + i));
                files.append(path);
            }
    }
    QString fresh(const QString &name) const
    {
        const QString path = root.filePath(name);
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }
    void dropSources() const
    {
        for (const QString &file : files)
            dropCachedPages(file);
    }
};

// Each file read once and written once, flushed, as many files at once as the job copies small
// files (8): the job's own width, so the floor differs from it only in hashing and verifying.
void copyOneFile(const QString &file, const QString &target, char *buffer, bool readBack)
{
    const int in = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    const int out =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(in >= 0 && out >= 0, "opening for the floor");
    for (;;) {
        const ssize_t n = ::read(in, buffer, FileCopier::chunkSize);
        check(n >= 0, "reading a source");
        if (n == 0)
            break;
        writeAll(out, buffer, std::size_t(n));
    }
    ::fsync(out);
    if (readBack) {
        // What any verification from the device costs at least: the copy read once more.
        ::posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
        ::close(out);
        const int again = ::open(QFile::encodeName(target).constData(), O_RDONLY);
        check(again >= 0, "reading a copy back");
        while (::read(again, buffer, FileCopier::chunkSize) > 0) {
        }
        ::close(again);
    } else {
        ::close(out);
    }
    ::close(in);
}

void copyFloor(const Workspace &work, const QString &destination, bool readBack)
{
    for (const QString &file : work.files)
        QDir().mkpath(QFileInfo(destination + file.mid(work.source.size())).path());
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    std::atomic<qsizetype> next{0};
    for (int worker = 0; worker < 8; ++worker)
        pool.start([&] {
            std::unique_ptr<char[]> buffer(new char[FileCopier::chunkSize]);
            for (qsizetype i = next++; i < work.files.size(); i = next++)
                copyOneFile(work.files[i], destination + work.files[i].mid(work.source.size()),
                            buffer.get(), readBack);
        });
    pool.waitForDone();
}

// One run of the job to its end, through the scheduler and the event loop.
void runJob(BackupScheduler &scheduler, const BackupJob &job)
{
    scheduler.runNow(job);
    runEventsUntil([&] { return !scheduler.isRunning(job.id); });
}

void rsync(const QString &source, const QString &destination)
{
    check(QProcess::execute(QStringLiteral("rsync"), {QStringLiteral("-a"), source, destination + '/'}) == 0,
          "rsync");
}

void hashAll(const QString &folder)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    QStringList copies;
    while (it.hasNext())
        copies.append(it.next());
    for (const QString &copy : copies)
        dropCachedPages(copy);
    for (const QString &copy : copies)
        check(FileCopier::hashFile(copy, VerifyMode::xxhash).digest.has_value(), "hashing a copy");
}

void backupJob(benchmark::State &state)
{
    static const Workspace work;
    MemoryDefaultsStore store;
    AppSettings settings(store);
    settings.set(settingkeys::verifyMode, VerifyMode::xxhash);
    BackupScheduler::Environment environment;
    environment.history = std::make_shared<NoHistory>();
    TaskServices services = TaskServices::defaults();
    services.history = environment.history;
    environment.taskServices = services;
    auto hooks = std::make_shared<RunHooks>();
    hooks->settings = &settings;
    environment.runHooks = hooks;
    BackupScheduler scheduler(settings, environment);

    double floor = 0, readBackFloor = 0, first = 0, second = 0, rsyncHash = 0, rsyncNoop = 0;
    for (auto _ : state) {
        const QString floorTarget = work.fresh(QStringLiteral("floor"));
        work.dropSources();
        floor = secondsFor([&] { copyFloor(work, floorTarget, false); });
        QDir(floorTarget).removeRecursively();
        const QString readBackTarget = work.fresh(QStringLiteral("floor-read-back"));
        work.dropSources();
        readBackFloor = secondsFor([&] { copyFloor(work, readBackTarget, true); });
        QDir(readBackTarget).removeRecursively();

        BackupJob job;
        job.sourcePath = work.source;
        job.destinationPaths = {work.fresh(QStringLiteral("drive"))};
        job.enabled = true;
        settings.set(settingkeys::backupJobs, {job});
        work.dropSources();
        first = secondsFor([&] { runJob(scheduler, job); });
        work.dropSources();
        second = secondsFor([&] { runJob(scheduler, job); });
        QDir(job.destinationPaths.first()).removeRecursively();

        const QString rsyncTarget = work.fresh(QStringLiteral("rsync"));
        work.dropSources();
        rsyncHash = secondsFor([&] {
            rsync(work.source, rsyncTarget);
            syncFileSystem(rsyncTarget);
            hashAll(rsyncTarget);
        });
        work.dropSources();
        rsyncNoop = secondsFor([&] { rsync(work.source, rsyncTarget); });
        QDir(rsyncTarget).removeRecursively();
    }
    state.counters["floor_s"] = floor;
    state.counters["read_back_floor_s"] = readBackFloor;
    state.counters["first_run_s"] = first;
    state.counters["second_run_s"] = second;
    state.counters["rsync_hash_s"] = rsyncHash;
    state.counters["rsync_noop_s"] = rsyncNoop;
    std::printf("\n1 GiB in 5,000 files, 50 folders, one destination: floor %.2f s, floor with "
                "every copy read back from the device %.2f s (%.3f x floor), first run %.2f s "
                "(%.3f x floor, goal <= 1.35), rsync -a then hash %.2f s; second run %.2f s, "
                "rsync -a no-op %.2f s\n\n",
                floor, readBackFloor, readBackFloor / floor, first, first / floor, rsyncHash,
                second, rsyncNoop);
}
BENCHMARK(backupJob)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void pendingCount(benchmark::State &state)
{
    QTemporaryDir root(QDir(qEnvironmentVariable("TARNWICK_BENCH_DIR", QDir::tempPath()))
                           .filePath(QStringLiteral("bench-pending-XXXXXX")));
    const QString source = root.filePath(QStringLiteral("Photos"));
    for (int f = 0; f < 200; ++f) {
        const QString folder = QStringLiteral("%1/%2").arg(source).arg(f);
        QDir().mkpath(folder);
        for (int i = 0; i < 100; ++i) {
            QFile file(QStringLiteral("%1/IMG_%2.CR3").arg(folder).arg(i));
            check(file.open(QIODevice::WriteOnly), "making a file");
            file.write("x");
        }
    }
    BackupJob job;
    job.sourcePath = source;
    job.destinationPaths = {root.filePath(QStringLiteral("drive"))};
    double count = 1e9, find = 1e9;
    for (auto _ : state) {
        count = std::min(count, secondsFor([&] {
                             check(BackupScheduler::countPendingFiles(job).count == 20000, "count");
                         }));
        find = std::min(find, secondsFor([&] {
                            QProcess process;
                            process.start(QStringLiteral("find"),
                                          {source, QStringLiteral("-type"), QStringLiteral("f"),
                                           QStringLiteral("-printf"), QStringLiteral("%P %s\\n")});
                            check(process.waitForFinished(-1) && process.exitCode() == 0, "find");
                            process.readAllStandardOutput();
                        }));
    }
    state.counters["count_s"] = count;
    state.counters["find_s"] = find;
    std::printf("\nPending count of 20,000 files: %.3f s, find: %.3f s (%.2f x, goal <= 2)\n\n",
                count, find, count / find);
}
BENCHMARK(pendingCount)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runInApplication<QCoreApplication>(argc, argv);
}
