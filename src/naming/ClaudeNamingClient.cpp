/*
 * Sends one prompt pair to the Anthropic Messages API and turns the answer into an optional folder
 * name. reply checks the key and the scheme, then builds a request with the key and version
 * headers and the JSON body from requestBody. It posts the request on one process-wide network
 * manager and completes a promise-backed future when the exchange finishes. replyText reduces the
 * response to the first content block's text and passes that through NamingPrompts::checkedReply.
 */
#include "naming/ClaudeNamingClient.h"

#include "naming/NamingPrompts.h"
#include "platform/Keychain.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>

namespace {

const QString messagesPath = QStringLiteral("/v1/messages");
const QByteArray apiVersion = QByteArrayLiteral("2023-06-01");
const QString modelName = QStringLiteral("claude-haiku-4-5-20251001");
constexpr int maxReplyTokens = 60;

// A key that would break the header it travels in is no key.
bool usableKey(const std::optional<QString> &key)
{
    // Rejects control characters and DEL. A keyring value ending in a newline is unusable, because
    // storedAPIKey does not trim.
    if (!key || key->isEmpty())
        return false;
    for (const QChar c : *key)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

// One manager for the whole run of the application: an exchange outlives the client and the
// naming service that started it. It goes while the application object still exists, which its
// clean-up needs.
QNetworkAccessManager *network = nullptr;

QNetworkAccessManager &sharedNetwork()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Created lazily on the main thread, which the assertion enforces. The post routine deletes it
    // during application teardown.
    if (!network) {
        network = new QNetworkAccessManager();
        qAddPostRoutine([] {
            delete network;
            network = nullptr;
        });
    }
    return *network;
}

QFuture<std::optional<QString>> noReply()
{
    // An already-finished future holding none, so callers handle every failure the same way as a
    // real answer.
    return QtFuture::makeReadyFuture(std::optional<QString>());
}

} // namespace

ClaudeNamingClient::ClaudeNamingClient() : ClaudeNamingClient(Connection{}) {}

ClaudeNamingClient::ClaudeNamingClient(Connection connection) : m_connection(std::move(connection))
{
    // Without a key function, the keyring is read again on each reply call.
    if (!m_connection.apiKey)
        m_connection.apiKey = &storedAPIKey;
}

std::optional<QString> ClaudeNamingClient::storedAPIKey()
{
    return keychainString(QString::fromLatin1(claudeAPIKeyAccount));
}

ClaudeNamingClient::~ClaudeNamingClient() = default;

QByteArray ClaudeNamingClient::requestBody(const QString &userPrompt, const QString &systemPrompt)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("user")},
                              {QStringLiteral("content"), userPrompt}};
    const QJsonObject body{{QStringLiteral("model"), modelName},
                           {QStringLiteral("max_tokens"), maxReplyTokens},
                           {QStringLiteral("system"), systemPrompt},
                           {QStringLiteral("messages"), QJsonArray{message}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

std::optional<QString> ClaudeNamingClient::replyText(QNetworkReply &reply)
{
    // Any transport error, or any status other than 200, gives none without reading the body.
    if (reply.error() != QNetworkReply::NoError ||
        reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.readAll());
    const QJsonArray content = document.object().value(QStringLiteral("content")).toArray();
    // Only the first content block is used. A missing or non-array "content" reads as empty and
    // gives none.
    if (content.isEmpty() || !content.first().isObject())
        return std::nullopt;
    const QJsonValue text = content.first().toObject().value(QStringLiteral("text"));
    if (!text.isString())
        return std::nullopt;
    return NamingPrompts::checkedReply(text.toString());
}

QFuture<std::optional<QString>> ClaudeNamingClient::reply(const QString &userPrompt,
                                                          const QString &systemPrompt)
{
    const std::optional<QString> key = m_connection.apiKey();
    // The key is fetched on every call. A base URL that is not https stops the call before the key
    // is placed in any request.
    if (!usableKey(key) || m_connection.baseUrl.scheme() != QStringLiteral("https"))
        return noReply();

    QNetworkRequest request(m_connection.baseUrl.resolved(QUrl(messagesPath)));
    // The key must reach this host only, over a verified connection.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setSslConfiguration(m_connection.tls);
    // The transfer timeout counts silence, and it restarts whenever data moves.
    request.setTransferTimeout(int(m_connection.timeout.count()));
    request.setRawHeader(QByteArrayLiteral("x-api-key"), key->toUtf8());
    request.setRawHeader(QByteArrayLiteral("anthropic-version"), apiVersion);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    // The promise is shared with the lambda, so it lives past this call and does not depend on the
    // client.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    promise->start();
    QNetworkReply *exchange = sharedNetwork().post(request, requestBody(userPrompt, systemPrompt));
    // The exchange is the context, so the lambda disconnects with it. The result is added before
    // finish, and the exchange is deleted only afterwards.
    QObject::connect(exchange, &QNetworkReply::finished, exchange, [exchange, promise] {
        promise->addResult(replyText(*exchange));
        promise->finish();
        exchange->deleteLater();
    });
    return future;
}
