// Network faults between the client and the loopback S3 gate, one gate rule per case: answers
// that store nothing, answers that never come or come cut off, and what the user reads of each.
// Every request goes out once; what is tried again is the caller's choice.

#include "cloud/S3Client.h"
#include "support/FileFixtures.h"
#include "support/QtPrinters.h"
#include "support/s3/S3Gate.h"

#include <QFile>
#include <QJsonArray>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::MiB;
using testsupport::S3Gate;

namespace {

// Every message Qt logs while it lives, from any thread.
class LogCapture {
public:
    LogCapture()
    {
        QMutexLocker held(&s_lock);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const
    {
        QMutexLocker held(&s_lock);
        return s_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        QMutexLocker held(&s_lock);
        s_lines << message;
    }
    static inline QMutex s_lock;
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Requests the gate saw of that method whose query holds that name (any when empty).
int countRequests(const S3Gate &gate, const QString &method, const QString &queryName = {})
{
    int count = 0;
    for (const auto &value : gate.state().value(QStringLiteral("requests")).toArray()) {
        const auto request = value.toObject();
        count += request.value(QStringLiteral("method")).toString() == method &&
                 (queryName.isEmpty() ||
                  request.value(QStringLiteral("query")).toObject().contains(queryName));
    }
    return count;
}

class S3Fault : public ::testing::Test {
protected:
    void SetUp() override
    {
        gate = std::make_unique<S3Gate>();
        TARNWICK_REQUIRE_S3_GATE(*gate);
    }

    QString makeFile(qint64 size)
    {
        const QString path = dir.filePath(QStringLiteral("clip.mov"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'c'));
        return path;
    }

    std::unique_ptr<S3Gate> gate;
    QTemporaryDir dir;
};

const QString lostText =
    QStringLiteral("Cloud upload failed: the connection to the server was lost during the upload");

// A single PUT counts only what the server stored: a 2xx with an error document fails, and a 2xx
// without an ETag is confirmed by a HEAD of the key.
TEST_F(S3Fault, ASinglePutCountsOnlyWhatTheServerStored)
{
    const QString key = QStringLiteral("shoot/IMG_0100.CR3");
    const QByteArray bytes = "the photo's bytes";
    const struct {
        const char *name;
        std::optional<QByteArray> before; // what the key held already
        QJsonObject fault;
        std::optional<QString> failure;
        std::optional<QByteArray> stored;
        int heads;
    } cases[] = {
        {"200 with an error document and no ETag",
         std::nullopt,
         {{"action", "errorBody"}, {"request", "put"}},
         QStringLiteral("Cloud upload failed (HTTP 200) InternalError — We encountered an internal "
                        "error. Please try again."),
         std::nullopt,
         0},
        {"no ETag, object stored", std::nullopt, {{"action", "noETag"}}, std::nullopt, bytes, 1},
        {"no ETag, nothing stored",
         std::nullopt,
         {{"action", "swallow"}},
         QStringLiteral("Cloud upload verification failed: the server did not confirm the upload"),
         std::nullopt,
         1},
        {"no ETag, an object of another length stays",
         QByteArray("older"),
         {{"action", "swallow"}},
         QStringLiteral("Cloud upload verification failed: the server did not confirm the upload"),
         QByteArray("older"),
         1},
        {"no ETag, another object of the same length stays",
         QByteArray(bytes.size(), 'o'),
         {{"action", "swallow"}},
         QStringLiteral("Cloud upload verification failed (ETag mismatch)"),
         QByteArray(bytes.size(), 'o'),
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        S3Gate fresh;
        TARNWICK_REQUIRE_S3_GATE(fresh);
        const S3Client client = fresh.client();
        if (c.before) {
            ASSERT_TRUE(client.putObject(key, S3Client::Body::fromBytes(*c.before)).ok());
        }
        fresh.addFault(c.fault);
        const auto result = client.putObject(key, S3Client::Body::fromBytes(bytes));
        if (c.failure) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().errorDescription(), *c.failure);
        } else {
            EXPECT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
        }
        EXPECT_EQ(fresh.object(key), c.stored);
        EXPECT_EQ(countRequests(fresh, QStringLiteral("HEAD")), c.heads);
    }
}

// Each part is held to the same rule as the single PUT: the upload is aborted.
TEST_F(S3Fault, APartAnsweredWithAnErrorDocumentAbortsTheUpload)
{
    gate->addFault({{"action", "errorBody"}, {"part", 2}});
    S3Client client = gate->client();
    client.options.multipartThreshold = 5 * MiB;
    client.options.partSize = 5 * MiB;
    const auto result = client.uploadMultipart(makeFile(11 * MiB), QStringLiteral("k"), {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, S3Error::Kind::http);
    EXPECT_EQ(result.error().status, 200);
    EXPECT_EQ(countRequests(*gate, QStringLiteral("PUT"), QStringLiteral("partNumber")), 2);
    EXPECT_EQ(countRequests(*gate, QStringLiteral("DELETE"), QStringLiteral("uploadId")), 1);
    EXPECT_TRUE(gate->state().value(QStringLiteral("openUploads")).toArray().isEmpty());
    EXPECT_EQ(gate->object(QStringLiteral("k")), std::nullopt);
}

// A request whose answer is lost after the server acted goes out once: the network layer never
// sends it again by itself.
TEST_F(S3Fault, ARequestWhoseAnswerIsLostGoesOutOnce)
{
    const struct {
        const char *name;
        QJsonObject fault;
        QJsonObject secondFault;
        QString text;
        int parts;
        int aborts;
    } cases[] = {
        {"multipart start",
         {{"action", "loseAnswer"}, {"request", "initiate"}},
         {},
         lostText,
         0,
         0},
        // The part's refusal is what the caller hears; the abort's fate is not.
        {"abort after a refused part",
         {{"action", "status"}, {"part", 1}, {"status", 500}},
         {{"action", "loseAnswer"}, {"request", "abort"}},
         QStringLiteral("Cloud upload failed (HTTP 500) InternalError — We encountered an "
                        "internal error. Please try again."),
         1,
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        S3Gate fresh;
        TARNWICK_REQUIRE_S3_GATE(fresh);
        fresh.addFault(c.fault);
        if (!c.secondFault.isEmpty())
            fresh.addFault(c.secondFault);
        S3Client client = fresh.client();
        client.options.multipartThreshold = 5 * MiB;
        client.options.partSize = 5 * MiB;
        const auto result = client.uploadMultipart(makeFile(6 * MiB), QStringLiteral("k"), {}, {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), c.text);
        EXPECT_EQ(countRequests(fresh, QStringLiteral("POST"), QStringLiteral("uploads")), 1);
        EXPECT_EQ(countRequests(fresh, QStringLiteral("PUT")), c.parts);
        EXPECT_EQ(countRequests(fresh, QStringLiteral("DELETE")), c.aborts);
    }
}

// A connection cut mid-body and a server that stops answering each say what happened, and
// nothing reads a reply after it was given up.
TEST_F(S3Fault, ALostConnectionAndATimeOutSayWhatHappened)
{
    const struct {
        const char *name;
        QJsonObject fault;
        std::chrono::seconds timeout;
        QString text;
    } cases[] = {
        {"reset mid-body",
         {{"action", "drop"}, {"request", "put"}},
         std::chrono::seconds(900),
         lostText},
        {"stall past the time-out",
         {{"action", "hold"}, {"request", "put"}},
         std::chrono::seconds(2),
         QStringLiteral("Cloud upload failed: the server did not answer within 2 seconds")},
    };
    const QString path = makeFile(3 * MiB);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gate->addFault(c.fault);
        S3Client client = gate->client();
        client.options.timeout = c.timeout;
        const LogCapture log;
        const auto result = client.putObject(QStringLiteral("IMG_0100.CR3"),
                                             S3Client::Body::fromFile(path, 0, 3 * MiB));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().errorDescription(), c.text);
        EXPECT_EQ(log.lines(), QStringList());
        EXPECT_EQ(gate->object(QStringLiteral("IMG_0100.CR3")), std::nullopt);
    }
}

} // namespace
