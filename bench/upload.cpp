// Cloud upload of about 1 GiB of mixed file sizes (two videos large enough to go multipart,
// raw-sized files and many small JPEG-sized ones) to the loopback S3 gate, three rounds each in
// turns in one run: the task's S3CloudUploader, three files at once as the upload stage runs them,
// against rclone sending the same files to the same gate. Goal: at least 0.9 of rclone's bytes per
// second over all rounds (printed at the end).
//
// Both clients take the same road: virtual-host https://tarnwick-test.s3.test/... requests through
// the gate's CONNECT proxy (rclone through HTTPS_PROXY), TLS verified against the test authority
// only, files from 64 MiB on as multipart uploads of 16 MiB parts, three files at a time, the
// parts of one file one after another (rclone: --transfers 3 --s3-upload-concurrency 1
// --s3-upload-cutoff 64M --s3-chunk-size 16M). Each client signs as it does against real S3:
// ours with every payload's SHA-256 and a Content-MD5, rclone's single PUTs "UNSIGNED-PAYLOAD",
// which the gate accepts here as S3 does (signatures are still checked). Every object is read
// back and compared once its run is timed.
//
// Needs node with the gate's packages (installed into the build folder on first use), rclone
// (`apt-get install rclone`) and about 7.5 GiB free in the temporary folder (every round's objects
// stay until the end). Counters: the CPU seconds of the gate and of the client in each round, to
// tell where the time goes.

#include "BenchSupport.h"
#include "copy/S3CloudUploader.h"
#include "support/TestCertificates.h"
#include "support/s3/S3Gate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <benchmark/benchmark.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench;
using testsupport::S3Gate;
using testsupport::TestCertificates;

constexpr qint64 MiB = qint64(1) << 20;
constexpr qint64 multipartThreshold = 64 * MiB;
constexpr qint64 partSize = 16 * MiB;
// Three, as the upload stage runs them; TARNWICK_BENCH_UPLOADS_AT_ONCE changes it for both
// clients (1 shows each client's own per-request latency, with the gate far from busy).
int filesAtOnce = 3;
constexpr int rounds = 3;

// Every timed round of one client, for the closing comparison.
struct Tally {
    double seconds = 0;
    qint64 bytes = 0;
    double mibPerSecond() const { return seconds > 0 ? double(bytes) / double(MiB) / seconds : 0; }
};
Tally ours;
Tally rclones;

struct Shoot {
    QTemporaryDir dir;
    QStringList names;
    QList<qint64> sizes;
    qint64 bytes = 0;
};

// 2 × 200 MiB (multipart, 13 parts each), 16 × 25 MiB, 200 × 1.2 MiB: 1,040 MiB.
const Shoot &shoot()
{
    static const auto made = [] {
        auto result = std::make_unique<Shoot>();
        check(result->dir.isValid(), "making the source folder");
        const auto add = [&](const QString &name, qint64 size) {
            writeRandomFile(result->dir.filePath(name), size, unsigned(result->names.size()));
            result->names.append(name);
            result->sizes.append(size);
            result->bytes += size;
        };
        for (int i = 0; i < 2; ++i)
            add(QStringLiteral("VID_%1.MP4").arg(i, 4, 10, QLatin1Char('0')), 200 * MiB);
        for (int i = 0; i < 16; ++i)
            add(QStringLiteral("IMG_%1.CR3").arg(i, 4, 10, QLatin1Char('0')), 25 * MiB);
        for (int i = 0; i < 200; ++i)
            add(QStringLiteral("IMG_%1.JPG").arg(i + 100, 4, 10, QLatin1Char('0')), 6 * MiB / 5);
        // Written back before any round starts, so that no round pays for it.
        syncFileSystem(result->dir.path());
        return result;
    }();
    return *made;
}

S3Gate &gate()
{
    static S3Gate running(S3Gate::Options{.acceptUnsignedPayload = true});
    return running;
}

// The gate running, the shoot written, and both warmed once (node compiles its hot paths during
// the first uploads) so that the first round timed is not the slower for it.
bool prepared(benchmark::State &state)
{
    if (!gate().isRunning()) {
        state.SkipWithError(("the S3 gate: " + gate().errorString()).toStdString().c_str());
        return false;
    }
    static const bool warmed = [] {
        const Shoot &files = shoot();
        S3Client client = gate().client();
        client.options.partSize = partSize;
        bool ok = true;
        for (qsizetype i = files.names.size() - 20; i < files.names.size(); ++i) {
            const QString path = files.dir.filePath(files.names[i]);
            ok = ok && client.putObject(QStringLiteral("warm-up/") + files.names[i],
                                        S3Client::Body::fromFile(path, 0, files.sizes[i]));
        }
        const QString raw = files.names[2];
        return ok && client.uploadMultipart(files.dir.filePath(raw),
                                            QStringLiteral("warm-up/") + raw, {}, {});
    }();
    if (!warmed)
        state.SkipWithError("warming the gate up failed");
    return warmed;
}

double cpuSeconds(const rusage &usage)
{
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return cpuSeconds(usage);
}

// User and system time of a running process, from /proc.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which ends at the last ')': utime and stime are the
    // 12th and 13th of them.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Every file of the shoot is stored under the prefix, byte for byte.
void checkStored(benchmark::State &state, const QString &prefix)
{
    const Shoot &files = shoot();
    for (qsizetype i = 0; i < files.names.size(); ++i) {
        const auto stored = gate().object(prefix + files.names[i]);
        QFile source(files.dir.filePath(files.names[i]));
        if (!stored || !source.open(QIODevice::ReadOnly) || *stored != source.readAll()) {
            state.SkipWithError(
                ("not stored as sent: " + prefix + files.names[i]).toStdString().c_str());
            return;
        }
    }
}

// The rounds' figures, then the last round's objects checked against the shoot.
void finishRounds(benchmark::State &state, double gateCpu, double clientCpu, const QString &prefix)
{
    state.SetBytesProcessed(state.iterations() * shoot().bytes);
    state.counters["gate_cpu_s"] = benchmark::Counter(gateCpu, benchmark::Counter::kAvgIterations);
    state.counters["client_cpu_s"] =
        benchmark::Counter(clientCpu, benchmark::Counter::kAvgIterations);
    checkStored(state, prefix);
}

void BM_S3CloudUploader(benchmark::State &state)
{
    if (!prepared(state))
        return;
    const Shoot &files = shoot();
    S3Client::Options options = gate().client().options;
    options.multipartThreshold = multipartThreshold;
    options.partSize = partSize;
    S3CloudUploader uploader(options);
    const CloudUploadTarget target = S3Gate::uploadTarget();

    static int round = 0;
    QString prefix;
    double gateCpu = 0;
    double clientCpu = 0;
    for (auto _ : state) {
        prefix = QStringLiteral("ours-%1/").arg(round++);
        const double gateBefore = processCpuSeconds(gate().processId());
        const double clientBefore = selfCpuSeconds();
        std::atomic<qsizetype> next = 0;
        std::mutex lock;
        QString firstError;
        const double seconds = secondsFor([&] {
            // Each worker takes the next file as soon as it is free, as the upload stage does.
            std::vector<std::jthread> workers;
            for (int w = 0; w < filesAtOnce; ++w) {
                workers.emplace_back([&] {
                    for (qsizetype i = next++; i < files.names.size(); i = next++) {
                        const QString &name = files.names[i];
                        const auto failed =
                            uploader.upload(target, files.dir.filePath(name), prefix + name,
                                            [] { return false; }, {}, {});
                        if (failed) {
                            const std::scoped_lock guard(lock);
                            if (firstError.isEmpty())
                                firstError = name + QStringLiteral(": ") + *failed;
                        }
                    }
                });
            }
        });
        gateCpu += processCpuSeconds(gate().processId()) - gateBefore;
        clientCpu += selfCpuSeconds() - clientBefore;
        if (!firstError.isEmpty()) {
            state.SkipWithError(firstError.toStdString().c_str());
            return;
        }
        ours.seconds += seconds;
        ours.bytes += files.bytes;
    }
    finishRounds(state, gateCpu, clientCpu, prefix);
}

void BM_Rclone(benchmark::State &state)
{
    if (!prepared(state))
        return;
    const QString rclone = QStandardPaths::findExecutable(QStringLiteral("rclone"));
    if (rclone.isEmpty()) {
        state.SkipWithError("rclone is not installed (apt-get install rclone)");
        return;
    }
    const Shoot &files = shoot();
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto set = [&](const char *name, const QString &value) {
        environment.insert(QLatin1String(name), value);
    };
    // A remote named "gate" made of environment variables alone; the keys go no further than
    // this child process.
    set("RCLONE_CONFIG", home.filePath(QStringLiteral("rclone.conf")));
    set("RCLONE_CONFIG_GATE_TYPE", QStringLiteral("s3"));
    set("RCLONE_CONFIG_GATE_PROVIDER", QStringLiteral("Other"));
    set("RCLONE_CONFIG_GATE_ACCESS_KEY_ID", S3Gate::accessKeyID);
    set("RCLONE_CONFIG_GATE_SECRET_ACCESS_KEY", S3Gate::secretKey);
    set("RCLONE_CONFIG_GATE_REGION", S3Gate::region);
    set("RCLONE_CONFIG_GATE_ENDPOINT", QStringLiteral("https://") + S3Gate::endpoint);
    set("RCLONE_CONFIG_GATE_FORCE_PATH_STYLE", QStringLiteral("false"));
    const QNetworkProxy proxy = gate().proxy();
    const QString proxyUrl = QStringLiteral("http://%1:%2").arg(proxy.hostName()).arg(proxy.port());
    set("HTTPS_PROXY", proxyUrl);
    set("https_proxy", proxyUrl);
    // --ca-cert trusts the test authority; an inherited SDK bundle would clash with it.
    environment.remove(QStringLiteral("AWS_CA_BUNDLE"));
    environment.remove(QStringLiteral("NO_PROXY"));
    environment.remove(QStringLiteral("no_proxy"));

    static int round = 0;
    QString prefix;
    double gateCpu = 0;
    double clientCpu = 0;
    for (auto _ : state) {
        prefix = QStringLiteral("rclone-%1/").arg(round++);
        const double gateBefore = processCpuSeconds(gate().processId());
        const double clientBefore = childrenCpuSeconds();
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(rclone,
                      {QStringLiteral("copy"), files.dir.path(),
                       QStringLiteral("gate:") + S3Gate::bucket + u'/' + prefix,
                       QStringLiteral("--ca-cert"), TestCertificates::shared().authorityPath(),
                       QStringLiteral("--transfers=%1").arg(filesAtOnce),
                       QStringLiteral("--s3-upload-concurrency=1"),
                       QStringLiteral("--s3-upload-cutoff=%1M").arg(multipartThreshold / MiB),
                       QStringLiteral("--s3-chunk-size=%1M").arg(partSize / MiB),
                       QStringLiteral("--s3-no-check-bucket"), QStringLiteral("--retries=1"),
                       QStringLiteral("--low-level-retries=1")});
        bool finished = false;
        const double seconds = secondsFor([&] { finished = process.waitForFinished(-1); });
        gateCpu += processCpuSeconds(gate().processId()) - gateBefore;
        clientCpu += childrenCpuSeconds() - clientBefore;
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError(
                ("rclone failed: " + process.readAll().right(2000)).toStdString().c_str());
            return;
        }
        rclones.seconds += seconds;
        rclones.bytes += files.bytes;
    }
    finishRounds(state, gateCpu, clientCpu, prefix);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (const int atOnce = qEnvironmentVariableIntValue("TARNWICK_BENCH_UPLOADS_AT_ONCE");
        atOnce > 0)
        filesAtOnce = atOnce;
    // In turns, so that both meet the gate and the machine in the same state.
    for (int round = 0; round < rounds; ++round) {
        benchmark::RegisterBenchmark("BM_S3CloudUploader", BM_S3CloudUploader)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_Rclone", BM_Rclone)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (ours.bytes > 0 && rclones.bytes > 0)
        std::printf("S3CloudUploader %.1f MiB/s, rclone %.1f MiB/s over all rounds: %.2f of "
                    "rclone's (goal: at least 0.9), %d files at once\n",
                    ours.mibPerSecond(), rclones.mibPerSecond(),
                    ours.mibPerSecond() / rclones.mibPerSecond(), filesAtOnce);
    benchmark::Shutdown();
    return 0;
}
