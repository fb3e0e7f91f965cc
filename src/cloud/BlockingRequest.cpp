#include "cloud/BlockingRequest.h"

#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadStorage>

namespace {

// The managers one thread keeps, the most recently used first. Nothing here is shared between
// threads: each thread reads and changes only its own list.
struct ThreadManagers {
    struct Entry {
        std::optional<QNetworkProxy> proxy;
        std::optional<QSslConfiguration> tls;
        std::shared_ptr<QNetworkAccessManager> manager;
    };
    QList<Entry> entries;
};

// Enough for every destination a task uploads to; an older one is let go rather than kept open.
constexpr qsizetype managersPerThread = 4;

// QThreadStorage deletes a thread's list on that thread as it ends (adopted threads included)
// while its event dispatcher still exists, and the main thread's with the application: the
// managers never outlive or leave the thread that made them.
QThreadStorage<ThreadManagers *> &threadManagers()
{
    static QThreadStorage<ThreadManagers *> storage;
    return storage;
}

BlockingRequest::Failure failureOf(QNetworkReply::NetworkError error)
{
    using Failure = BlockingRequest::Failure;
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // The connection closed while the request was under way, and it may not go again.
    case QNetworkReply::ContentReSendError:
        return Failure::connectionLost;
    // Nothing here aborts a reply but a stop request, handled apart, and the transfer time-out.
    case QNetworkReply::OperationCanceledError:
        return Failure::timedOut;
    default:
        return Failure::other;
    }
}

} // namespace

namespace BlockingRequest {

std::unique_ptr<QNetworkAccessManager> makeManager(const std::optional<QNetworkProxy> &proxy)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    if (proxy)
        manager->setProxy(*proxy);
    return manager;
}

std::shared_ptr<QNetworkAccessManager> threadManager(const std::optional<QNetworkProxy> &proxy,
                                                     const std::optional<QSslConfiguration> &tls)
{
    QThreadStorage<ThreadManagers *> &storage = threadManagers();
    if (!storage.hasLocalData())
        storage.setLocalData(new ThreadManagers);
    QList<ThreadManagers::Entry> &entries = storage.localData()->entries;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].proxy == proxy && entries[i].tls == tls) {
            entries.move(i, 0);
            return entries.first().manager;
        }
    }
    entries.prepend({proxy, tls, makeManager(proxy)});
    if (entries.size() > managersPerThread)
        entries.removeLast();
    return entries.first().manager;
}

QNetworkRequest prepared(QNetworkRequest request, std::chrono::milliseconds timeout,
                         const std::optional<QSslConfiguration> &tls)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(int(timeout.count()));
    if (tls)
        request.setSslConfiguration(*tls);
    return request;
}

Outcome wait(QNetworkReply &reply, std::stop_token stop)
{
    bool aborted = false;
    {
        QEventLoop loop;
        QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject guard; // lives on this thread, so the abort runs here
        std::stop_callback onStop(stop, [&] {
            QMetaObject::invokeMethod(
                &guard,
                [&] {
                    if (!reply.isFinished()) {
                        aborted = true;
                        reply.abort();
                    }
                },
                Qt::QueuedConnection);
        });
        if (!reply.isFinished())
            loop.exec();
    }
    Outcome outcome;
    if (aborted) {
        outcome.aborted = true;
        return outcome;
    }
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    // A reply the network layer gave up (its time-out) is closed: there is nothing to read.
    if (reply.isOpen())
        outcome.body = reply.readAll();
    outcome.headers = reply.rawHeaderPairs();
    if (reply.error() != QNetworkReply::NoError) {
        outcome.error = reply.errorString();
        outcome.failure = failureOf(reply.error());
    }
    return outcome;
}

} // namespace BlockingRequest
