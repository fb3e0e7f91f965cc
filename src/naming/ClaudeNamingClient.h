#pragma once

// Asks the Anthropic Messages API for a folder name. Every failure (no key, transport error,
// time-out, a status other than 200, a body in another form, an empty name) is simply no reply.

#include <QFuture>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

class ClaudeNamingClient {
public:
    struct Connection {
        // Only https: the request carries the API key.
        QUrl baseUrl = QUrl(QStringLiteral("https://api.anthropic.com"));
        // How long the exchange may stay silent before it is given up.
        std::chrono::milliseconds timeout{60000};
        // Peers are always verified; tests hand in a configuration that trusts their own
        // authority.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The API key; the keyring item "claude-api-key" when empty.
        std::function<std::optional<QString>()> apiKey;
    };

    ClaudeNamingClient();
    explicit ClaudeNamingClient(Connection connection);
    ~ClaudeNamingClient();
    ClaudeNamingClient(const ClaudeNamingClient &) = delete;
    ClaudeNamingClient &operator=(const ClaudeNamingClient &) = delete;

    // The model's reply text once it passed the name check; none otherwise. Makes no request
    // without a usable key. Call on the main thread; the future finishes there, also when the
    // client is gone by then.
    QFuture<std::optional<QString>> reply(const QString &userPrompt, const QString &systemPrompt);

    // The keyring's "claude-api-key" item as text; none when absent or unreadable. Not trimmed.
    static std::optional<QString> storedAPIKey();

    // The request body: model, max_tokens, system and one user message.
    static QByteArray requestBody(const QString &userPrompt, const QString &systemPrompt);
    // The checked reply text of a finished exchange, or none.
    static std::optional<QString> replyText(QNetworkReply &reply);

private:
    Connection m_connection;
};
