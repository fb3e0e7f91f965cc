#pragma once

// One HTTP request sent from a worker thread and waited for on that thread. Cloud requests carry
// credentials, so none follows a redirect and none takes or sends a cookie: a 3xx comes back as it
// is, and a manager that serves several requests carries nothing from one to the next.

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

namespace BlockingRequest {

// Why an exchange broke off, for the failures whose own text says nothing useful.
enum class Failure {
    none,
    connectionLost, // the server or the network closed the connection before the answer was whole
    timedOut,       // nothing moved for the request's time-out, so it was given up
    other,          // the network layer's text says what happened
};

// How a request ended.
struct Outcome {
    bool aborted = false;      // a stop request cut it off in flight; nothing else is set
    std::optional<int> status; // the HTTP status, when one came
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::optional<QString> error; // the network layer's text when the exchange failed
    Failure failure = Failure::none;
};

// A manager for this thread, with the given proxy or else the application's.
std::unique_ptr<QNetworkAccessManager> makeManager(const std::optional<QNetworkProxy> &proxy);

// The manager this thread keeps for these network options, made on first use, so that the
// thread's later requests ride its open connections instead of a new handshake each. A request
// with other options (another proxy or TLS configuration) gets a manager of its own and never a
// connection made under different trust. Managers are destroyed on their thread: when it ends,
// or for the main thread with the application. Use the pointer on this thread only; holding it
// keeps the manager alive across a request even if the thread's list drops it meanwhile.
std::shared_ptr<QNetworkAccessManager> threadManager(const std::optional<QNetworkProxy> &proxy,
                                                     const std::optional<QSslConfiguration> &tls);

// The request as every cloud request is sent: no redirects followed, no cookies, an idle
// time-out, and the given TLS configuration or else the default one.
QNetworkRequest prepared(QNetworkRequest request, std::chrono::milliseconds timeout,
                         const std::optional<QSslConfiguration> &tls);

// Waits for the end of a request already sent on this thread; a stop request aborts it. A reply
// that came in full before the stop is still returned whole; one given up is never read.
Outcome wait(QNetworkReply &reply, std::stop_token stop = {});

} // namespace BlockingRequest
