// Uploads against a real S3 server on loopback (s3rver behind the signature-checking gate), read
// back and compared byte for byte.

#include "cloud/S3Client.h"
#include "support/TestCertificates.h"
#include "support/s3/S3Gate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <memory>
#include <sys/mount.h>
#include <thread>

using testsupport::S3Gate;

namespace {

constexpr qint64 MiB = 1024 * 1024;

class S3Upload : public ::testing::Test {
protected:
    // A gate of its own for every test: no request or fault of one test is seen by another.
    void SetUp() override
    {
        gate = std::make_unique<S3Gate>();
        TARNWICK_REQUIRE_S3_GATE(*gate);
    }

    // A file of pseudo-random bytes, so that a misplaced part cannot go unnoticed.
    QString makeFile(const QString &name, qint64 size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator{quint32(size)};
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = char(generator.generate() & 0xFF);
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Requests of that method whose query holds that name, as the gate saw them.
    int countRequests(const QString &method, const QString &queryName)
    {
        int count = 0;
        for (const auto &value : gate->state().value(QStringLiteral("requests")).toArray()) {
            const auto request = value.toObject();
            if (request.value(QStringLiteral("method")).toString() == method &&
                request.value(QStringLiteral("query")).toObject().contains(queryName))
                ++count;
        }
        return count;
    }
    void expectAbortedAndGone(const QString &key)
    {
        EXPECT_EQ(countRequests(QStringLiteral("DELETE"), QStringLiteral("uploadId")), 1);
        EXPECT_TRUE(gate->state().value(QStringLiteral("openUploads")).toArray().isEmpty());
        EXPECT_TRUE(gate->state().value(QStringLiteral("storedUploads")).toArray().isEmpty());
        EXPECT_EQ(gate->object(key), std::nullopt);
    }
    S3Client multipartClient()
    {
        S3Client client = gate->client();
        client.options.multipartThreshold = 5 * MiB;
        client.options.partSize = 5 * MiB;
        return client;
    }

    std::unique_ptr<S3Gate> gate;
    QTemporaryDir dir;
};

TEST_F(S3Upload, SinglePutStoresTheFileAndPassesTheETagTest)
{
    const QString key = QStringLiteral("Smith wedding/IMG \u00e9+1 (2)&.CR3");
    const QString path = makeFile(QStringLiteral("a.cr3"), 3 * MiB + 7);
    const auto result =
        gate->client().putObject(key, S3Client::Body::fromFile(path, 0, 3 * MiB + 7));
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(S3Client::etag(result.value()),
              QString::fromLatin1(
                  QCryptographicHash::hash(contents(path), QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(gate->object(key), contents(path));
}

TEST_F(S3Upload, SendsBodiesFromMemoryAndDeletes)
{
    const S3Client client = gate->client();
    const QString key = QStringLiteral(".tarnwick-connection-test");
    ASSERT_TRUE(client.putObject(key, S3Client::Body::fromBytes("probe")).ok());
    EXPECT_EQ(gate->object(key), QByteArray("probe"));
    const auto deleted = client.send(QStringLiteral("DELETE"), key);
    ASSERT_TRUE(deleted.ok()) << deleted.error().errorDescription().toStdString();
    EXPECT_EQ(deleted.value().status, 204);
    EXPECT_EQ(gate->object(key), std::nullopt);
}

TEST_F(S3Upload, RunsOnAWorkerThreadOfAnyKind)
{
    // The copy engine calls the client from its own worker threads, not only from QThreads.
    const S3Client client = gate->client();
    std::optional<S3Client::Result<S3Client::Response>> result;
    std::thread([&] {
        result = client.putObject(QStringLiteral("t"), S3Client::Body::fromBytes("thread"));
    }).join();
    ASSERT_TRUE(result && result->ok());
    EXPECT_EQ(gate->object(QStringLiteral("t")), QByteArray("thread"));
}

TEST_F(S3Upload, FollowsNoRedirect)
{
    gate->addFault({{"action", "redirect"}, {"location", "https://elsewhere.s3.test/k"}});
    const auto result =
        gate->client().putObject(QStringLiteral("k"), S3Client::Body::fromBytes("payload"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, S3Error::Kind::http);
    EXPECT_EQ(result.error().status, 307);
    EXPECT_EQ(gate->state().value(QStringLiteral("requests")).toArray().size(), 1);
}

TEST_F(S3Upload, RefusedRequestsReportTheServersError)
{
    const struct {
        const char *name;
        std::function<void(S3Client &)> spoil;
        int status;
        QString text;
    } cases[] = {
        {"wrong secret", [](S3Client &c) { c.secretKey = QStringLiteral("not the secret"); }, 403,
         QStringLiteral("Cloud upload failed (HTTP 403) SignatureDoesNotMatch — The request "
                        "signature we calculated does not match the signature you provided. Check "
                        "your key and signing method.")},
        {"wrong region", [](S3Client &c) { c.region = QStringLiteral("eu-west-2"); }, 400,
         QStringLiteral("Cloud upload failed (HTTP 400) AuthorizationHeaderMalformed — The "
                        "authorization header is malformed; the region 'eu-west-2' is wrong; "
                        "expecting 'us-east-1'")},
        {"unknown key ID", [](S3Client &c) { c.accessKeyID = QStringLiteral("AKIDOTHER"); }, 403,
         QStringLiteral("Cloud upload failed (HTTP 403) InvalidAccessKeyId — The AWS Access Key Id "
                        "you provided does not exist in our records.")},
        {"missing bucket", [](S3Client &c) { c.bucket = QStringLiteral("no-such-bucket"); }, 404,
         QStringLiteral("Cloud upload failed (HTTP 404) NoSuchBucket — The specified bucket does "
                        "not exist")},
    };
    for (const auto &c : cases) {
        S3Client client = gate->client();
        c.spoil(client);
        const auto result = client.putObject(QStringLiteral("k"), S3Client::Body::fromBytes("x"));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, S3Error::Kind::http) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().errorDescription(), c.text) << c.name;
    }
    EXPECT_EQ(gate->object(QStringLiteral("k")), std::nullopt);
}

TEST_F(S3Upload, AnETagThatIsNotTheMd5FailsTheSinglePut)
{
    gate->addFault({{"action", "etag"}, {"value", "0123456789abcdef0123456789abcdef"}});
    const auto result =
        gate->client().putObject(QStringLiteral("k"), S3Client::Body::fromBytes("payload"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), S3Error::etagMismatch());
}

TEST_F(S3Upload, TlsIsVerifiedAgainstTheSystemsAuthorities)
{
    S3Client client = gate->client();
    client.options.tls.reset(); // the test authority is not among the system's
    const auto result = client.putObject(QStringLiteral("k"), S3Client::Body::fromBytes("x"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, S3Error::Kind::transport);
    EXPECT_EQ(gate->object(QStringLiteral("k")), std::nullopt);
}

TEST_F(S3Upload, LooksUpABucketsRegion)
{
    S3Client::Options options = gate->client().options;
    options.timeout = S3Client::regionLookupTimeout;
    const auto found = S3Client::lookupBucketRegion(S3Gate::bucket, S3Gate::endpoint, options);
    ASSERT_TRUE(found.ok()) << found.error().errorDescription().toStdString();
    EXPECT_EQ(found.value(), S3Gate::region);
    const auto missing =
        S3Client::lookupBucketRegion(QStringLiteral("other"), S3Gate::endpoint, options);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(missing.value(), std::nullopt);
    const auto invalid =
        S3Client::lookupBucketRegion(QStringLiteral("x/y"), S3Gate::endpoint, options);
    ASSERT_TRUE(invalid.ok());
    EXPECT_EQ(invalid.value(), std::nullopt);
}

TEST_F(S3Upload, MultipartStoresEveryPartInOrder)
{
    const struct {
        qint64 size;
        QList<qint64> parts;
    } cases[] = {
        {12 * MiB + 3, {5 * MiB, 5 * MiB, 2 * MiB + 3}},
        {10 * MiB, {5 * MiB, 5 * MiB}}, // a multiple of the part size has no empty last part
    };
    for (const auto &c : cases) {
        const QString key = QStringLiteral("shoot/multi %1.mov").arg(c.size);
        const QString path = makeFile(QStringLiteral("m%1").arg(c.size), c.size);
        QList<qint64> progress;
        const auto result = multipartClient().uploadMultipart(
            path, key, {}, [&](qint64 bytes) { progress.append(bytes); });
        ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
        EXPECT_EQ(progress, c.parts);
        EXPECT_EQ(gate->object(key), contents(path));
    }
    EXPECT_EQ(countRequests(QStringLiteral("PUT"), QStringLiteral("partNumber")), 5);
    EXPECT_TRUE(gate->state().value(QStringLiteral("openUploads")).toArray().isEmpty());
    EXPECT_TRUE(gate->state().value(QStringLiteral("storedUploads")).toArray().isEmpty());
}

TEST_F(S3Upload, MultipartFailuresAbortTheUpload)
{
    const struct {
        const char *name;
        QJsonObject fault;
        S3Error::Kind kind;
        int status;
    } cases[] = {
        {"connection dropped mid-part",
         {{"action", "drop"}, {"part", 2}},
         S3Error::Kind::connectionLost,
         0},
        {"500 on one part",
         {{"action", "status"}, {"part", 2}, {"status", 500}},
         S3Error::Kind::http,
         500},
        {"completion answered 200 with an error",
         {{"action", "errorBody"}, {"request", "complete"}},
         S3Error::Kind::http,
         200},
    };
    const QString path = makeFile(QStringLiteral("f"), 11 * MiB);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        S3Gate fresh; // a gate of its own, so that each case's requests stand alone
        TARNWICK_REQUIRE_S3_GATE(fresh);
        fresh.addFault(c.fault);
        S3Client client = fresh.client();
        client.options.partSize = 5 * MiB;
        const QString key = QStringLiteral("big.mov");
        const auto result = client.uploadMultipart(path, key, {}, {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().status, c.status);
        int deletes = 0;
        for (const auto &value : fresh.state().value(QStringLiteral("requests")).toArray())
            deletes += value.toObject().value(QStringLiteral("method")).toString() ==
                       QStringLiteral("DELETE");
        EXPECT_EQ(deletes, 1);
        EXPECT_TRUE(fresh.state().value(QStringLiteral("openUploads")).toArray().isEmpty());
        EXPECT_TRUE(fresh.state().value(QStringLiteral("storedUploads")).toArray().isEmpty());
        EXPECT_EQ(fresh.object(key), std::nullopt);
    }
}

TEST_F(S3Upload, MultipartOfAnEmptyOrMissingFileIsAborted)
{
    const struct {
        const char *name;
        QString path;
        S3Error::Kind kind;
    } cases[] = {
        // The completion lists no part, which the server refuses.
        {"empty", makeFile(QStringLiteral("empty"), 0), S3Error::Kind::http},
        {"missing", dir.filePath(QStringLiteral("missing")), S3Error::Kind::file},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        S3Gate fresh;
        TARNWICK_REQUIRE_S3_GATE(fresh);
        S3Client client = fresh.client();
        const auto result = client.uploadMultipart(c.path, QStringLiteral("k"), {}, {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
        const auto state = fresh.state();
        EXPECT_EQ(state.value(QStringLiteral("requests"))
                      .toArray()
                      .last()
                      .toObject()
                      .value(QStringLiteral("method")),
                  QStringLiteral("DELETE"));
        EXPECT_TRUE(state.value(QStringLiteral("openUploads")).toArray().isEmpty());
        EXPECT_TRUE(state.value(QStringLiteral("storedUploads")).toArray().isEmpty());
        EXPECT_EQ(fresh.object(QStringLiteral("k")), std::nullopt);
    }
}

TEST_F(S3Upload, CompletionErrorTextComesFromTheErrorDocument)
{
    gate->addFault({{"action", "errorBody"}, {"request", "complete"}});
    const QString path = makeFile(QStringLiteral("f"), 6 * MiB);
    const auto result = multipartClient().uploadMultipart(path, QStringLiteral("k"), {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorDescription(),
              QStringLiteral("Cloud upload failed (HTTP 200) InternalError — We encountered an "
                             "internal error. Please try again."));
    expectAbortedAndGone(QStringLiteral("k"));
}

TEST_F(S3Upload, PauseHoldsPartsBackUntilLifted)
{
    const QString path = makeFile(QStringLiteral("f"), 11 * MiB);
    S3Client client = multipartClient();
    bool paused = false;
    int sleeps = 0;
    client.options.sleep = [&](std::chrono::milliseconds step) {
        EXPECT_EQ(step, std::chrono::milliseconds(200));
        EXPECT_EQ(countRequests(QStringLiteral("PUT"), QStringLiteral("partNumber")), 1);
        if (++sleeps == 3)
            paused = false;
    };
    const auto result = client.uploadMultipart(
        path, QStringLiteral("k"), [&] { return paused; },
        [&](qint64) {
            paused = countRequests(QStringLiteral("PUT"), QStringLiteral("partNumber")) == 1;
        });
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(sleeps, 3);
    EXPECT_EQ(gate->object(QStringLiteral("k")), contents(path));
}

TEST_F(S3Upload, CancelWhilePausedAbortsTheUpload)
{
    const QString path = makeFile(QStringLiteral("f"), 11 * MiB);
    S3Client client = multipartClient();
    std::stop_source stop;
    int parts = 0;
    client.options.sleep = [&](std::chrono::milliseconds) { stop.request_stop(); };
    const auto result = client.uploadMultipart(
        path, QStringLiteral("k"), [&] { return parts >= 1; }, [&](qint64) { ++parts; },
        stop.get_token());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), S3Error::cancelled());
    EXPECT_EQ(parts, 1);
    expectAbortedAndGone(QStringLiteral("k"));
}

TEST_F(S3Upload, CancelDuringAPartInFlightAbortsTheUpload)
{
    const QString path = makeFile(QStringLiteral("f"), 11 * MiB);
    gate->addFault({{"action", "hold"}, {"part", 2}});
    std::stop_source stop;
    std::optional<S3Client::Result<S3Client::Done>> result;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        result =
            multipartClient().uploadMultipart(path, QStringLiteral("k"), {}, {}, stop.get_token());
    }));
    worker->start();
    // Waits for the gate to hold the second part, then cancels while it is being sent.
    while (gate->state().value(QStringLiteral("held")).toInt() == 0 && !worker->isFinished())
        QThread::msleep(20);
    stop.request_stop();
    worker->wait();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->error(), S3Error::cancelled());
    expectAbortedAndGone(QStringLiteral("k"));
}

// The largest resident set this process has had, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

TEST_F(S3Upload, StreamsALargeFileInsteadOfHoldingItInMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back and adds its own: the plain build "
                    "measures the memory this upload takes";
#endif
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    // Straight to the TLS listener, not through the CONNECT proxy: Qt's proxy socket buffers all
    // it is handed, which would hide what the client itself holds. The names resolve through a
    // hosts file bound over /etc/hosts in this test's own mount namespace.
    QFile hosts(dir.filePath(QStringLiteral("hosts")));
    ASSERT_TRUE(hosts.open(QIODevice::WriteOnly));
    hosts.write("127.0.0.1 localhost " + S3Gate::bucket.toUtf8() + '.' + S3Gate::endpoint.toUtf8() +
                "\n");
    hosts.close();
    ASSERT_EQ(
        mount(hosts.fileName().toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr),
        0);
    const auto unmount = qScopeGuard([] { umount("/etc/hosts"); });

    constexpr qint64 size = 192 * MiB;
    const QString path = dir.filePath(QStringLiteral("large"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray chunk(MiB, 'x');
    for (qint64 written = 0; written < size; written += chunk.size()) {
        chunk[0] = char(written / MiB);
        file.write(chunk);
    }
    file.close();

    S3Client client = gate->client();
    client.options.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
    client.endpoint = S3Gate::endpoint + QStringLiteral(":%1").arg(gate->tlsPort());
    const qint64 before = peakResidentBytes();
    const auto result =
        client.putObject(QStringLiteral("large"), S3Client::Body::fromFile(path, 0, size));
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    // The ETag test passed, so the stored bytes are the file's; memory grew by far less than it.
    EXPECT_LT(peakResidentBytes() - before, 48 * MiB);
}

} // namespace
