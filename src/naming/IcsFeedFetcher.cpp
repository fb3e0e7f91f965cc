/*
 * Turns a feed link into a download request, collects the reply into a shared buffer under a size
 * cap, and parses the accepted bytes off the main thread into the events that overlap the window.
 * The cap is checked twice: against the declared Content-Length when headers arrive, and against
 * the growing body as chunks come in. Either check aborts the reply and marks it refused, so the
 * finished handler reports no events. Invalid links and failed transfers also give an empty list.
 */
#include "naming/IcsFeedFetcher.h"

#include "naming/IcsParser.h"
#include "naming/OffMainThread.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace {

// Whether a response arrived whole. An HTTP error status still counts: its page is read like any
// body and, holding no events, gives none. Transport failures (refused, dropped, cut short, timed
// out, TLS refused, aborted) do not.
bool responseArrived(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return true;
    // These enum ranges are the codes Qt maps 4xx and 5xx statuses to; the status attribute must
    // also be present, so an error without any received status line does not count.
    const bool httpStatusError =
        (error >= QNetworkReply::ContentAccessDenied &&
         error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return httpStatusError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool isRedirect(const QNetworkReply *reply)
{
    // A missing status reads as 0, so a reply without one is not treated as a redirect.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 300 && status < 400;
}

QNetworkRequest feedRequest(const QUrl &url, const FeedFetchOptions &options)
{
    QNetworkRequest request(url);
    // Redirects are followed, never from https down to http. Feeds are public links: no cookies
    // and no stored logins go with them, to the first host or any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // Milliseconds between received bytes, not for the whole download; the default is 60000.
    request.setTransferTimeout(static_cast<int>(options.timeout.count()));
    if (options.tls)
        request.setSslConfiguration(*options.tls);
    return request;
}

} // namespace

// The manager is parented to the fetcher, so it is destroyed along with it.
IcsFeedFetcher::IcsFeedFetcher(FeedFetchOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
}

IcsFeedFetcher::~IcsFeedFetcher() = default;

std::optional<QUrl> IcsFeedFetcher::feedUrl(const QString &urlString)
{
    QUrl url(urlString, QUrl::StrictMode);
    // Links without a scheme or a host are rejected here, before any scheme handling.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == u"webcal" || scheme == u"webcals")
        url.setScheme(QStringLiteral("https"));
    else if (scheme != u"http" && scheme != u"https")
        return std::nullopt;
    // Credentials are stripped so they are never sent to the feed host.
    url.setUserInfo(QString());
    return url;
}

QList<ShootEvent> IcsFeedFetcher::overlapping(const QList<ShootEvent> &events,
                                              const QDateTime &windowStart,
                                              const QDateTime &windowEnd)
{
    QList<ShootEvent> kept;
    for (const ShootEvent &event : events)
        if (event.start < windowEnd && event.end > windowStart)
            kept.append(event);
    return kept;
}

void IcsFeedFetcher::fetchFeed(const ICSFeed &feed, const QDateTime &windowStart,
                               const QDateTime &windowEnd, EventsHandler done)
{
    const auto url = feedUrl(feed.urlString);
    if (!url) {
        // Queued, so `done` runs after fetchFeed returns.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }

    QNetworkReply *reply = m_network->get(feedRequest(*url, m_options));
    const qint64 cap = m_options.maxBodyBytes;
    // Shared because three handlers use the buffer and the flag after this call has returned.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const auto refuse = [reply, body, tooLarge] {
        *tooLarge = true;
        body->clear();
        // abort() ends the reply with an error and emits finished. The flag is set first, so that
        // handler drops the reply.
        reply->abort();
    };

    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A redirect's length belongs to the redirect page rather than the feed, so it is not
        // checked.
        if (!isRedirect(reply) && length.isValid() && length.toLongLong() > cap)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, cap, body, tooLarge, refuse] {
        if (*tooLarge)
            return;
        body->append(reply->readAll());
        // With the default cap of 16 MiB, a body one byte over is refused.
        if (body->size() > cap)
            refuse();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, cap, body, tooLarge, name = feed.name, windowStart, windowEnd,
             done = std::move(done)] {
                // deleteLater keeps the reply readable for the rest of this handler.
                reply->deleteLater();
                // Reads any bytes not yet delivered through readyRead; the size check below also
                // covers them.
                if (!*tooLarge && responseArrived(reply))
                    body->append(reply->readAll());
                if (*tooLarge || !responseArrived(reply) || body->size() > cap) {
                    done({});
                    return;
                }
                runOffMainThread(
                    this,
                    [bytes = std::move(*body), name, windowStart, windowEnd] {
                        const auto text = IcsParser::decodeUtf8(bytes);
                        // Bytes that are not valid UTF-8 give no events.
                        if (!text)
                            return QList<ShootEvent>();
                        return overlapping(IcsParser::parseICS(*text, name), windowStart,
                                           windowEnd);
                    },
                    done);
            });
}
