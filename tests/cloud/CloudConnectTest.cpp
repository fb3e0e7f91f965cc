// The cloud destination checks: B2 native API replies from a loopback TLS server, the connection
// test and the region lookup against the loopback S3 gate.

#include "cloud/CloudConnect.h"

#include "support/s3/S3Gate.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <ostream>

using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::S3Gate;
using testsupport::TestCertificates;
using ConnectError = CloudConnect::ConnectError;

namespace CloudConnect {
// Readable failures in test output.
void PrintTo(const ConnectError &error, std::ostream *out)
{
    *out << error.errorDescription().toStdString();
}
// gtest finds these printers in the types' namespace. An account prints as "endpoint (region)
// [bucket,bucket]".
void PrintTo(const B2Account &account, std::ostream *out)
{
    *out << account.s3Endpoint.toStdString() << " (" << account.region.toStdString() << ") ["
         << account.buckets.join(u',').toStdString() << ']';
}
} // namespace CloudConnect

namespace {

// B2 native API v2 paths; the server matches replies on method and path.
const QByteArray authorizePath = "/b2api/v2/b2_authorize_account";
const QByteArray listPath = "/b2api/v2/b2_list_buckets";
// Fixed test values, sent as the Basic credentials of the authorize request.
const QString keyID = QStringLiteral("004a1b2c3d4e5f60000000001");
const QString applicationKey = QStringLiteral("K004secretApplicationKey");

// The body is sent as given, so tests can reply with an empty or broken body under a JSON content
// type.
CannedReply json(const QByteArray &body, int status = 200)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

CannedReply json(const QJsonObject &object, int status = 200)
{
    return json(QJsonDocument(object).toJson(), status);
}

// The message expected for the two codes that mean a refused key, with the code in brackets.
QString rejectedKey(const QString &code)
{
    return QStringLiteral("Couldn't connect: Backblaze rejected the key (") + code +
           QStringLiteral(
               "). Check that the keyID field has the keyID and the second field has the "
               "applicationKey — the key itself is only shown once, when it's created. If it "
               "wasn't saved, make a new App Key in Backblaze → App Keys.");
}

const QString noWrite =
    QStringLiteral("Couldn't connect: this key can't write files. Create a new App Key with read & "
                   "write access on your bucket.");

// One loopback TLS server per test, with a certificate from the shared test authority. SetUp stops
// the test if either is not ready.
class B2Check : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestCertificates::shared().isValid());
        ASSERT_TRUE(server.isListening());
    }

    // Points the API host at the loopback port, trusts the test authority, and turns off proxies
    // so requests reach the server directly.
    CloudConnect::Options options() const
    {
        CloudConnect::Options o;
        o.b2ApiHost = QStringLiteral("127.0.0.1:%1").arg(server.port());
        o.tls = TestCertificates::shared().clientConfiguration();
        o.proxy = QNetworkProxy(QNetworkProxy::NoProxy);
        o.timeout = 10s;
        return o;
    }

    // A reply for a standard read-and-write key on every bucket, as B2 sends it.
    QJsonObject account() const
    {
        return {
            {"accountId", "a1b2c3d4e5f6"},
            {"authorizationToken", "4_004a1b2c3d_token="},
            {"apiUrl", server.url(QString()).toString()},
            {"s3ApiUrl", "https://s3.us-west-004.backblazeb2.com"},
            {"allowed",
             QJsonObject{{"capabilities", QJsonArray{"listBuckets", "readFiles", "writeFiles"}},
                         {"bucketName", QJsonValue::Null},
                         {"namePrefix", QJsonValue::Null}}},
        };
    }
    // An undefined value removes the member; any other value replaces it.
    QJsonObject accountWith(const QString &member, const QJsonValue &value) const
    {
        QJsonObject reply = account();
        if (value.isUndefined())
            reply.remove(member);
        else
            reply.insert(member, value);
        return reply;
    }
    // Replaces the whole allowed object, so capabilities left out are absent from the reply.
    static QJsonObject allowed(const QJsonObject &restrictions)
    {
        return {{"allowed", restrictions}};
    }

    // Sets only the authorize reply; a test that reaches the bucket list sets that reply itself.
    CloudConnect::Result<CloudConnect::B2Account> authorize(const CannedReply &reply)
    {
        server.setReply("GET", authorizePath, reply);
        return CloudConnect::authorizeB2(keyID, applicationKey, options());
    }
    // Tests use this to show that a refused or single-bucket key never lists.
    int listRequests() const
    {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.path() == listPath;
        return count;
    }

    LoopbackHttpServer server{TestCertificates::shared().server().serverConfiguration()};
};

TEST_F(B2Check, FindsTheEndpointRegionAndBuckets)
{
    // The entry without bucketName is skipped; the other names keep their order.
    server.setReply(
        "POST", listPath,
        json(QJsonObject{{"buckets", QJsonArray{QJsonObject{{"bucketName", "shoots"}},
                                                QJsonObject{{"bucketId", "x"}},
                                                QJsonObject{{"bucketName", "archive"}}}}}));
    const auto result = authorize(json(account()));
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(result.value(),
              (CloudConnect::B2Account{QStringLiteral("s3.us-west-004.backblazeb2.com"),
                                       QStringLiteral("us-west-004"),
                                       {QStringLiteral("shoots"), QStringLiteral("archive")}}));

    ASSERT_EQ(server.requests().size(), 2);
    const auto &check = server.requests()[0];
    EXPECT_EQ(check.method, "GET");
    EXPECT_EQ(check.target, authorizePath);
    // Basic auth over base64 of "keyID:applicationKey".
    EXPECT_EQ(check.header("Authorization"),
              "Basic " + (keyID + u':' + applicationKey).toUtf8().toBase64());
    const auto &list = server.requests()[1];
    EXPECT_EQ(list.method, "POST");
    EXPECT_EQ(list.target, listPath);
    // The list call sends the returned token as it is, with no scheme, and the accountId in the
    // body.
    EXPECT_EQ(list.header("Authorization"), "4_004a1b2c3d_token=");
    EXPECT_EQ(list.body, R"({"accountId":"a1b2c3d4e5f6"})");
}

TEST_F(B2Check, RefusalsSayWhyTheKeyWasRefused)
{
    const struct {
        const char *name;
        CannedReply reply;
        QString text;
    } cases[] = {
        {"wrong key, message ignored",
         json(QJsonObject{{"code", "bad_auth_token"}, {"message", "Invalid authorization"}}, 401),
         rejectedKey(QStringLiteral("bad_auth_token"))},
        {"unauthorized", json(QJsonObject{{"code", "unauthorized"}}, 401),
         rejectedKey(QStringLiteral("unauthorized"))},
        {"message of another code",
         json(QJsonObject{{"code", "bad_request"}, {"message", "accountId invalid"}}, 400),
         QStringLiteral("Couldn't connect: accountId invalid")},
        {"code without message",
         json(QJsonObject{{"code", "transaction_cap_exceeded"}, {"message", ""}}, 403),
         QStringLiteral("Couldn't connect: Backblaze said: transaction_cap_exceeded")},
        {"empty body", json(QByteArray(), 503),
         QStringLiteral("Couldn't connect: check the key ID and application key (HTTP 503)")},
        {"malformed JSON", json(QByteArray(R"({"code": "bad_auth_token")"), 500),
         QStringLiteral("Couldn't connect: check the key ID and application key (HTTP 500)")},
        // A redirect is never followed with the key in the request.
        {"redirect", CannedReply::redirect("/elsewhere", 307),
         QStringLiteral("Couldn't connect: check the key ID and application key (HTTP 307)")},
    };
    // "/elsewhere" would answer with a good account, so following the redirect would turn the case
    // into a success.
    server.setReply("GET", "/elsewhere", json(account()));
    // Every case must fail as badCredentials. The two key codes get rejectedKey whatever the
    // message. Other codes use their message, or the code when the message is empty. A body that
    // cannot be read falls back to the HTTP status.
    for (const auto &c : cases) {
        const auto result = authorize(c.reply);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().kind, ConnectError::Kind::badCredentials) << c.name;
        EXPECT_EQ(result.error().errorDescription(), c.text) << c.name;
    }
    // Proves the redirect was never followed.
    for (const auto &request : server.requests())
        EXPECT_EQ(request.target, authorizePath);
}

// Status 200, but the body cannot give an account: every case is badResponse and no bucket list is
// requested.
TEST_F(B2Check, AnAcceptedKeyWithAnUnusableReplyIsAnUnexpectedResponse)
{
    const struct {
        const char *name;
        CannedReply reply;
    } cases[] = {
        {"malformed JSON", json(QByteArray(R"({"accountId": )"))},
        {"a list, not an object", json(QByteArray("[]"))},
        {"empty object", json(QJsonObject{})},
        {"no s3ApiUrl", json(accountWith("s3ApiUrl", QJsonValue::Undefined))},
        {"s3ApiUrl without a host", json(accountWith("s3ApiUrl", "not a url"))},
        {"no apiUrl", json(accountWith("apiUrl", QJsonValue::Undefined))},
        {"apiUrl not a string", json(accountWith("apiUrl", 42))},
        // The bucket list would carry the account's token in the clear.
        {"apiUrl over http",
         json(accountWith("apiUrl", QStringLiteral("http://127.0.0.1:%1").arg(server.port())))},
        {"no accountId", json(accountWith("accountId", QJsonValue::Undefined))},
        {"token not a string", json(accountWith("authorizationToken", QJsonValue::Null))},
    };
    for (const auto &c : cases) {
        const auto result = authorize(c.reply);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error(), ConnectError::badResponse()) << c.name;
    }
    EXPECT_EQ(listRequests(), 0);
}

// The changes replace top-level members of the account reply. A master key is spotted by its
// accountId equal to the keyID. A missing writeFiles is reported before a name prefix.
TEST_F(B2Check, KeysThatCannotUploadShootsAreRefused)
{
    const QJsonObject writeAll{{"capabilities", QJsonArray{"writeFiles"}}};
    const struct {
        const char *name;
        QJsonObject changes;
        QString text;
    } cases[] = {
        {"master key, whatever it may do",
         {{"accountId", keyID}},
         QStringLiteral("Couldn't connect: that's the master application key — Backblaze doesn't "
                        "allow it for uploads. Create a standard key under App Keys → Add a New "
                        "Application Key (read & write on your bucket) and connect with that "
                        "instead.")},
        {"no writeFiles, checked before the prefix",
         allowed(
             {{"capabilities", QJsonArray{"listBuckets", "readFiles"}}, {"namePrefix", "shoots/"}}),
         noWrite},
        {"name prefix", allowed({{"namePrefix", "shoots/"}}),
         QStringLiteral("Couldn't connect: this key only allows file names starting with "
                        "\"shoots/\" — uploads of shoot folders would be refused. Create an App "
                        "Key without a file name prefix.")},
    };
    for (const auto &c : cases) {
        QJsonObject reply = account();
        for (auto it = c.changes.begin(); it != c.changes.end(); ++it)
            reply.insert(it.key(), it.value());
        const auto result = authorize(json(reply));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().errorDescription(), c.text) << c.name;
    }
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(B2Check, AKeyForOneBucketNamesItWithoutListing)
{
    // No capabilities member passes the write test; an empty prefix is no restriction.
    const auto result = authorize(json(
        accountWith("allowed", QJsonObject{{"bucketName", "wedding-2025"}, {"namePrefix", ""}})));
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(result.value().buckets, QStringList{QStringLiteral("wedding-2025")});
    EXPECT_EQ(listRequests(), 0);
}

TEST_F(B2Check, ABucketListThatFailsLeavesNoBuckets)
{
    const struct {
        const char *name;
        CannedReply reply;
    } cases[] = {
        {"refused", json(QJsonObject{{"code", "unauthorized"}}, 401)},
        {"no buckets", json(QJsonObject{{"buckets", QJsonArray{}}})},
        {"malformed JSON", json(QByteArray(R"({"buckets": [)"))},
        {"buckets not a list", json(QJsonObject{{"buckets", "shoots"}})},
        {"redirect, not followed", CannedReply::redirect("/elsewhere", 307)},
    };
    // Bucket "x" would appear only if the redirect were followed.
    server.setReply("POST", "/elsewhere",
                    json(QJsonObject{{"buckets", QJsonArray{QJsonObject{{"bucketName", "x"}}}}}));
    for (const auto &c : cases) {
        server.setReply("POST", listPath, c.reply);
        const auto result = authorize(json(account()));
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(result.value().buckets, QStringList()) << c.name;
        EXPECT_EQ(result.value().region, QStringLiteral("us-west-004")) << c.name;
    }
    for (const auto &request : server.requests())
        EXPECT_NE(request.target, "/elsewhere");
}

TEST_F(B2Check, AnEndpointOfOneLabelHasNoRegion)
{
    // An empty list reply leaves the bucket list empty.
    server.setReply("POST", listPath, json(QJsonObject{}));
    const auto result = authorize(json(accountWith("s3ApiUrl", "https://localstore")));
    ASSERT_TRUE(result.ok());
    // A one-label host becomes the endpoint and gives an empty region.
    EXPECT_EQ(result.value().s3Endpoint, QStringLiteral("localstore"));
    EXPECT_EQ(result.value().region, QString());
}

TEST_F(B2Check, TransportFailuresComeBackUnchanged)
{
    // The test authority is not among the system's: TLS is verified and refused.
    server.setReply("GET", authorizePath, json(account()));
    CloudConnect::Options untrusting = options();
    // Without the test configuration only the system's authorities are trusted, so the handshake
    // fails before any reply.
    untrusting.tls.reset();
    const auto refused = CloudConnect::authorizeB2(keyID, applicationKey, untrusting);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ConnectError::Kind::transport);
    EXPECT_FALSE(refused.error().text.isEmpty());

    // A bucket list cut off mid-reply.
    CannedReply cut = json(QJsonObject{{"buckets", QJsonArray{QJsonObject{{"bucketName", "x"}}}}});
    // The connection closes after 40 bytes of the reply. Unlike a refused list, a transport
    // failure fails the whole call.
    cut.dropAfterBytes = 40;
    server.setReply("POST", listPath, cut);
    const auto dropped = authorize(json(account()));
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().kind, ConnectError::Kind::transport);
}

TEST_F(B2Check, SendsNothingToAnInvalidApiHost)
{
    CloudConnect::Options bad = options();
    // A host with path and query characters is refused before any connection is made.
    bad.b2ApiHost = QStringLiteral("evil.test/x?");
    const auto result = CloudConnect::authorizeB2(keyID, applicationKey, bad);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ConnectError::badResponse());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(ConnectError, DescribesEachCase)
{
    // Every kind but transport gets its own wording; transport text passes through unchanged.
    EXPECT_EQ(ConnectError::badCredentials(QStringLiteral("why")).errorDescription(),
              QStringLiteral("Couldn't connect: why"));
    EXPECT_EQ(ConnectError::badResponse().errorDescription(),
              QStringLiteral("Couldn't connect: unexpected response"));
    EXPECT_EQ(ConnectError::regionNotFound().errorDescription(),
              QStringLiteral("Couldn't find that bucket — check the name (and that it exists)"));
    EXPECT_EQ(ConnectError::transport(QStringLiteral("Host not found")).errorDescription(),
              QStringLiteral("Host not found"));
}

TEST(CloudConnect, PutsTheTestObjectUnderThePrefix)
{
    const struct {
        const char *prefix;
        const char *key;
    } cases[] = {
        {"", ".tarnwick-connection-test"},
        {"a/b", "a/b/.tarnwick-connection-test"},
        {"a/b/", "a/b/.tarnwick-connection-test"},
    };
    // One slash joins prefix and name whether or not the prefix ends in one. An empty prefix puts
    // the object at the bucket root.
    for (const auto &c : cases)
        EXPECT_EQ(CloudConnect::connectionTestKey(QString::fromUtf8(c.prefix)),
                  QString::fromUtf8(c.key))
            << c.prefix;
}

class ConnectionTest : public ::testing::Test {
protected:
    // Each test gets its own gate, checked by the macro before the test goes on.
    void SetUp() override
    {
        gate = std::make_unique<S3Gate>();
        TARNWICK_REQUIRE_S3_GATE(*gate);
    }

    S3Client::Result<S3Client::Done> test(const QString &secret,
                                          const QString &prefix = QStringLiteral("shoots/2025"))
    {
        // The default prefix matches key below.
        return CloudConnect::testConnection(S3Gate::endpoint, S3Gate::region, S3Gate::bucket,
                                            S3Gate::accessKeyID, secret, prefix,
                                            gate->client().options);
    }
    // The gate's record of requests, as "METHOD path status".
    QStringList requests() const
    {
        QStringList seen;
        // Read from the gate's state, in the order the gate recorded the requests.
        for (const auto &value : gate->state().value(QStringLiteral("requests")).toArray()) {
            const QJsonObject request = value.toObject();
            seen.append(request.value("method").toString() + u' ' +
                        request.value("path").toString() + u' ' +
                        QString::number(request.value("status").toInt()));
        }
        return seen;
    }

    const QString key = QStringLiteral("shoots/2025/.tarnwick-connection-test");
    std::unique_ptr<S3Gate> gate;
};

TEST_F(ConnectionTest, WritesVerifiesAndDeletesTheTestObject)
{
    const auto result = test(S3Gate::secretKey);
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    // Only a PUT and a DELETE are sent; verification uses the PUT reply, as the ETag test below
    // shows, not a read.
    EXPECT_EQ(requests(), (QStringList{QStringLiteral("PUT /") + key + QStringLiteral(" 200"),
                                       QStringLiteral("DELETE /") + key + QStringLiteral(" 204")}));
    EXPECT_EQ(gate->object(key), std::nullopt);
}

TEST_F(ConnectionTest, AMissingOrWrongSecretIsRefused)
{
    // An empty secret and a wrong one fail the same way, and no object is left behind.
    for (const QString &secret : {QString(), QStringLiteral("not the secret")}) {
        const auto result = test(secret);
        ASSERT_FALSE(result.ok()) << secret.toStdString();
        EXPECT_EQ(result.error().errorDescription(),
                  QStringLiteral("Cloud upload failed (HTTP 403) SignatureDoesNotMatch — The "
                                 "request signature we calculated does not match the signature you "
                                 "provided. Check your key and signing method."))
            << secret.toStdString();
    }
    EXPECT_EQ(gate->object(key), std::nullopt);
}

TEST_F(ConnectionTest, AnETagThatIsNotTheMd5LeavesTheObject)
{
    // The gate answers the PUT with a fixed ETag that is not the body's MD5.
    gate->addFault({{"action", "etag"}, {"value", "0123456789abcdef0123456789abcdef"}});
    const auto result = test(S3Gate::secretKey, QString());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().errorDescription(),
              QStringLiteral("Cloud upload verification failed (ETag mismatch)"));
    // On a failed check the object is left in place; with an empty prefix it sits at the bucket
    // root.
    EXPECT_EQ(gate->object(QStringLiteral(".tarnwick-connection-test")),
              QByteArray("tarnwick connection test"));
}

TEST_F(ConnectionTest, LooksUpABucketsRegion)
{
    CloudConnect::Options options;
    // The global lookup host is pointed at the gate.
    options.awsGlobalHost = S3Gate::endpoint;
    options.tls = gate->client().options.tls;
    options.proxy = gate->client().options.proxy;
    const auto found = CloudConnect::bucketRegion(S3Gate::bucket, options);
    ASSERT_TRUE(found.ok()) << found.error().errorDescription().toStdString();
    EXPECT_EQ(found.value(), S3Gate::region);

    // A bucket the server does not know, and one that is not a bucket name at all (nothing sent).
    for (const QString &bucket :
         {QStringLiteral("no-such-bucket"), QStringLiteral("evil.test/x")}) {
        const auto missing = CloudConnect::bucketRegion(bucket, options);
        ASSERT_FALSE(missing.ok()) << bucket.toStdString();
        EXPECT_EQ(missing.error(), ConnectError::regionNotFound()) << bucket.toStdString();
    }
    // One request for the known bucket and one for "no-such-bucket"; the invalid name sent none.
    EXPECT_EQ(requests().size(), 2);
}

} // namespace
