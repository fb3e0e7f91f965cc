/*
 * Drives the naming client against a loopback HTTPS server that uses shared test certificates,
 * checking the request it sends and every way a reply can fail. Each test builds a Connection that
 * points at the server, with a short timeout, the test client TLS settings and a key supplier. It
 * then runs one reply call to completion and reads its optional result. Anything short of a usable
 * first text item is expected to end as no answer, and several tests also check that no request,
 * or no redirected one, reached the server.
 */
#include "naming/ClaudeNamingClient.h"

#include "FutureWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::TestCertificates;

namespace {

const QByteArray messagesPath = "/v1/messages";

// Builds a reply with a JSON content type and the given status, 200 by default.
CannedReply jsonReply(const QByteArray &body, int status = 200)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

CannedReply textReply(const QString &text)
{
    // Wraps the text in the minimal shape the client reads: an object whose content array starts
    // with a text item.
    const QJsonObject content{{"type", "text"}, {"text", text}};
    return jsonReply(QJsonDocument(QJsonObject{{"content", QJsonArray{content}}}).toJson());
}

class ClaudeNamingClientTest : public ::testing::Test {
protected:
    // Every test stops at setup if the shared certificates are not valid, since both the server
    // and the client TLS settings come from them.
    void SetUp() override { ASSERT_TRUE(TestCertificates::shared().isValid()); }

    ClaudeNamingClient::Connection
    connection(std::optional<QString> key = QStringLiteral("sk-test"))
    {
        ClaudeNamingClient::Connection c;
        c.baseUrl = server.url(QString());
        c.timeout = 2s;
        c.tls = TestCertificates::shared().clientConfiguration();
        // The key is read through a callable when a request is made; the captured optional lets
        // tests supply absent, empty or malformed keys.
        c.apiKey = [key] { return key; };
        return c;
    }

    std::optional<QString> ask(const ClaudeNamingClient::Connection &c)
    {
        ClaudeNamingClient client(c);
        return namingtest::resultOf(
            client.reply(QStringLiteral("user text"), QStringLiteral("system text")));
    }

    // The server presents the shared test certificate, which the system-only TLS configuration
    // does not accept, as the last test shows.
    LoopbackHttpServer server{TestCertificates::shared().server().serverConfiguration()};
};

} // namespace

TEST_F(ClaudeNamingClientTest, SendsTheMessagesRequestAndReadsTheFirstText)
{
    server.setReply("POST", messagesPath, textReply(QStringLiteral("Sarah & James || Wedding")));
    EXPECT_EQ(ask(connection()), QStringLiteral("Sarah & James || Wedding"));

    // Exactly one request is expected, carrying the key, a version header and a JSON content type.
    // Its body has four fields: model, a 60-token limit, the system text and a single user
    // message.
    ASSERT_EQ(server.requests().size(), 1);
    const testsupport::RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, messagesPath);
    EXPECT_EQ(request.header("x-api-key"), "sk-test");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("Content-Type"), "application/json");

    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(body.size(), 4);
    EXPECT_EQ(body.value("model").toString(), QStringLiteral("claude-haiku-4-5-20251001"));
    EXPECT_EQ(body.value("max_tokens").toInt(), 60);
    EXPECT_EQ(body.value("system").toString(), QStringLiteral("system text"));
    const QJsonObject message{{"role", "user"}, {"content", "user text"}};
    EXPECT_EQ(body.value("messages").toArray(), QJsonArray{message});
}

TEST_F(ClaudeNamingClientTest, AnythingButAUsableReplyIsNoReply)
{
    const struct {
        const char *why;
        CannedReply reply;
    } cases[] = {
        {"wrong key", jsonReply(R"({"type":"error"})", 401)},
        {"server error", jsonReply(textReply("Smith").body, 500)},
        {"overloaded", jsonReply(textReply("Smith").body, 529)},
        {"not JSON", jsonReply("<html>Smith</html>")},
        {"JSON but not an object", jsonReply(R"(["Smith"])")},
        {"no content", jsonReply(R"({"text":"Smith"})")},
        {"empty content", jsonReply(R"({"content":[]})")},
        {"content not objects", jsonReply(R"({"content":["Smith"]})")},
        {"text not a string", jsonReply(R"({"content":[{"text":42}]})")},
        {"text in the second item only",
         jsonReply(R"({"content":[{"type":"x"},{"text":"Smith"}]})")},
        {"empty name before the separator", textReply(QStringLiteral(" || Wedding"))},
        {"name of full stops only", textReply(QStringLiteral("..."))},
        {"redirect", CannedReply::redirect("/elsewhere", 307)},
    };
    // The redirect target would answer with a usable name, so nullopt shows the redirect was not
    // followed; the final loop confirms it from every recorded path.
    server.setReply("POST", "/elsewhere", textReply(QStringLiteral("Smith")));
    for (const auto &c : cases) {
        server.setReply("POST", messagesPath, c.reply);
        EXPECT_EQ(ask(connection()), std::nullopt) << c.why;
    }
    for (const auto &request : server.requests())
        EXPECT_EQ(request.path(), messagesPath) << "a redirect was followed with the key";
}

TEST_F(ClaudeNamingClientTest, BrokenAndSilentExchangesAreNoReply)
{
    // dropAfterBytes closes the connection after that many bytes; 0 closes it before any part of
    // the reply is sent.
    CannedReply truncated = textReply(QStringLiteral("Smith"));
    truncated.dropAfterBytes = 90; // inside the body
    server.setReply("POST", messagesPath, truncated);
    EXPECT_EQ(ask(connection()), std::nullopt);

    CannedReply dropped;
    dropped.dropAfterBytes = 0;
    server.setReply("POST", messagesPath, dropped);
    EXPECT_EQ(ask(connection()), std::nullopt);

    // A held reply never answers, so only the 200 ms timeout can end the call; the held reply is
    // released afterwards.
    CannedReply silent = textReply(QStringLiteral("Smith"));
    silent.hold = true;
    server.setReply("POST", messagesPath, silent);
    ClaudeNamingClient::Connection quick = connection();
    quick.timeout = 200ms;
    EXPECT_EQ(ask(quick), std::nullopt);
    server.releaseHeldReplies();
}

TEST_F(ClaudeNamingClientTest, MakesNoRequestWithoutAUsableKeyOrOverPlainHttp)
{
    server.setReply("POST", messagesPath, textReply(QStringLiteral("Smith")));
    // Absent, empty and CR/LF-bearing keys are refused before any connection is made, as the empty
    // request log at the end shows.
    for (const std::optional<QString> &key :
         {std::optional<QString>(), std::optional<QString>(QString()),
          std::optional<QString>(QStringLiteral("sk-test\r\nX-Injected: 1"))})
        EXPECT_EQ(ask(connection(key)), std::nullopt);

    ClaudeNamingClient::Connection plain = connection();
    // Switching the scheme to plain http also stops the call before anything is sent.
    plain.baseUrl.setScheme(QStringLiteral("http"));
    EXPECT_EQ(ask(plain), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ClaudeNamingClientTest, NeverSendsTheKeyToAnUntrustedPeer)
{
    server.setReply("POST", messagesPath, textReply(QStringLiteral("Smith")));
    ClaudeNamingClient::Connection untrusting = connection();
    untrusting.tls = QSslConfiguration::defaultConfiguration(); // the system's authorities only
    // The TLS handshake fails against the test certificate, so no request, and so no key, reaches
    // the server.
    EXPECT_EQ(ask(untrusting), std::nullopt);
    EXPECT_TRUE(server.requests().isEmpty());
}
