#include "cloud/BlockingRequest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace BlockingRequest {

std::unique_ptr<QNetworkAccessManager> makeManager(const std::optional<QNetworkProxy> &proxy)
{
    auto manager = std::make_unique<QNetworkAccessManager>();
    if (proxy)
        manager->setProxy(*proxy);
    return manager;
}

QNetworkRequest prepared(QNetworkRequest request, std::chrono::milliseconds timeout,
                         const std::optional<QSslConfiguration> &tls)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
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
    outcome.body = reply.readAll();
    outcome.headers = reply.rawHeaderPairs();
    if (reply.error() != QNetworkReply::NoError)
        outcome.error = reply.errorString();
    return outcome;
}

} // namespace BlockingRequest
