// Requests of one worker thread riding one kept connection to the loopback S3 gate, seen through a
// proxy that counts the tunnels: on every kind of thread, gone with the thread, never shared with
// another host or a request of another trust, and never sending a dropped request again.

#include "cloud/S3Client.h"
#include "cloud/TunnelCounter.h"
#include "support/EventWait.h"
#include "support/s3/S3Gate.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testsupport::S3Gate;
using testsupport::TunnelCounter;
using testsupport::waitUntil;

namespace {

// Runs the work on a worker thread of that kind while this thread serves the proxy, then lets the
// worker thread end.
using ThreadRunner = std::function<void(const std::function<void()> &)>;

void onStdThread(const std::function<void()> &work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    waitUntil([&] { return done.load(); });
    worker.join();
}

void onQThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    waitUntil([&] { return worker->isFinished(); });
    worker->wait();
}

void onPoolThread(const std::function<void()> &work)
{
    std::atomic<bool> done = false;
    QThreadPool pool;
    pool.start([&] {
        work();
        done = true;
    });
    waitUntil([&] { return done.load(); });
    pool.waitForDone();
} // the pool's thread ends with it

class S3ConnectionReuse : public ::testing::Test {
protected:
    void SetUp() override
    {
        TARNWICK_REQUIRE_S3_GATE(gate);
        ASSERT_TRUE(tunnels.isListening());
    }

    // A client of the gate through the counting proxy, keeping its thread's connections.
    S3Client client() const
    {
        S3Client made = gate.client();
        made.options.proxy = tunnels.proxy();
        made.options.reuseConnections = true;
        return made;
    }

    S3Gate gate;
    TunnelCounter tunnels{gate.proxy()};
    const QString host = S3Gate::bucket + QStringLiteral(".s3.test:443");
};

TEST_F(S3ConnectionReuse, ConsecutiveRequestsOfAThreadShareOneConnectionThatEndsWithIt)
{
    const struct {
        const char *name;
        ThreadRunner run;
        bool reuse;
        int tunnels;
    } cases[] = {
        {"std::thread", onStdThread, true, 1},
        {"QThread", onQThread, true, 1},
        {"thread pool", onPoolThread, true, 1},
        {"a manager per request", onStdThread, false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString prefix = QString::fromLatin1(c.name) + u'/';
        const int opened = int(tunnels.targets().size());
        const int closed = tunnels.closedByClient();
        QStringList failures;
        c.run([&] {
            S3Client uploads = client();
            uploads.options.reuseConnections = c.reuse;
            for (int i = 0; i < 3; ++i) {
                const auto stored = uploads.putObject(
                    prefix + QString::number(i), S3Client::Body::fromBytes(QByteArray(i + 1, 'x')));
                if (!stored)
                    failures.append(stored.error().errorDescription());
            }
        });
        EXPECT_EQ(failures, QStringList());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(gate.object(prefix + QString::number(i)), QByteArray(i + 1, 'x'));
        EXPECT_EQ(tunnels.targets().mid(opened), QStringList(c.tunnels, host));
        // The kept manager went with its thread, closing its connection.
        EXPECT_TRUE(waitUntil([&] { return tunnels.closedByClient() == closed + c.tunnels; }));
    }
}

TEST_F(S3ConnectionReuse, AnotherHostOrAnotherTrustGetsAConnectionOfItsOwn)
{
    std::optional<S3Error> otherBucket;
    std::optional<S3Error> systemTrust;
    QStringList failures;
    onStdThread([&] {
        const S3Client kept = client();
        const auto put = [&](const S3Client &sender, const QString &key) {
            return sender.putObject(key, S3Client::Body::fromBytes(key.toUtf8()));
        };
        if (!put(kept, QStringLiteral("first")))
            failures.append(QStringLiteral("first"));

        S3Client elsewhere = kept;
        elsewhere.bucket = QStringLiteral("other-bucket");
        if (const auto result = put(elsewhere, QStringLiteral("elsewhere")); !result)
            otherBucket = result.error();

        // The test authority is not among the system's: this request must make its own
        // handshake and refuse the server, not ride the connection verified above.
        S3Client untrusting = kept;
        untrusting.options.tls.reset();
        if (const auto result = put(untrusting, QStringLiteral("untrusted")); !result)
            systemTrust = result.error();

        if (!put(kept, QStringLiteral("last")))
            failures.append(QStringLiteral("last"));
    });
    EXPECT_EQ(failures, QStringList());
    ASSERT_TRUE(otherBucket.has_value());
    EXPECT_EQ(otherBucket->status, 404);
    ASSERT_TRUE(systemTrust.has_value());
    EXPECT_EQ(systemTrust->kind, S3Error::Kind::transport);
    EXPECT_EQ(gate.object(QStringLiteral("untrusted")), std::nullopt);
    EXPECT_EQ(gate.object(QStringLiteral("last")), QByteArray("last"));
    // The last request went over the first connection again.
    EXPECT_EQ(tunnels.targets(),
              QStringList({host, QStringLiteral("other-bucket.s3.test:443"), host}));
}

TEST_F(S3ConnectionReuse, ARequestDroppedOnAKeptConnectionIsNotSentAgain)
{
    // The file's bytes are read as they are sent, so once the server has cut the connection
    // mid-part the part cannot go again unnoticed; the thread's next upload still succeeds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(11 << 20, 'v'));
    file.close();
    gate.addFault({{"action", "drop"}, {"part", 2}});

    std::optional<S3Error> dropped;
    bool storedAfter = false;
    onStdThread([&] {
        S3Client kept = client();
        kept.options.partSize = 5 << 20;
        kept.options.multipartThreshold = 5 << 20;
        (void)kept.putObject(QStringLiteral("before"), S3Client::Body::fromBytes("before"));
        if (const auto result = kept.uploadMultipart(path, QStringLiteral("clip"), {}, {}); !result)
            dropped = result.error();
        storedAfter = kept.uploadMultipart(path, QStringLiteral("again"), {}, {}).ok();
    });
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->kind, S3Error::Kind::connectionLost);
    EXPECT_EQ(gate.object(QStringLiteral("clip")), std::nullopt);
    EXPECT_TRUE(storedAfter);
    int secondParts = 0;
    for (const auto &value : gate.state().value(QStringLiteral("requests")).toArray()) {
        const auto request = value.toObject();
        secondParts +=
            request.value(QStringLiteral("method")).toString() == QStringLiteral("PUT") &&
            request.value(QStringLiteral("query"))
                    .toObject()
                    .value(QStringLiteral("partNumber"))
                    .toString() == QStringLiteral("2");
    }
    EXPECT_EQ(secondParts, 2); // once for the dropped upload, once for the one after
}

} // namespace
