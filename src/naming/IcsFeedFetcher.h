#pragma once

// Downloads one subscribed ICS feed and reads the events that overlap a search window. A feed
// that cannot be fetched or read contributes no events; nothing is reported.

#include "model/CopyTypes.h"
#include "model/SettingsRecords.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

struct FeedFetchOptions {
    // Longest wait for the next bytes of a reply before it is given up.
    std::chrono::milliseconds timeout{60000};
    // A body beyond this size is not read at all.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // TLS settings (the trusted authorities) for https feeds; certificate checks always stay on.
    std::optional<QSslConfiguration> tls;
};

class IcsFeedFetcher : public QObject {
public:
    using EventsHandler = std::function<void(QList<ShootEvent>)>;

    explicit IcsFeedFetcher(FeedFetchOptions options = {}, QObject *parent = nullptr);
    ~IcsFeedFetcher() override;

    // Fetches the feed and hands the events that overlap the window (strictly: touching its edge
    // is not enough), in file order and named after the feed, to `done` on the main thread.
    // Pending results are dropped when the fetcher is destroyed. Call on the main thread.
    void fetchFeed(const ICSFeed &feed, const QDateTime &windowStart, const QDateTime &windowEnd,
                   EventsHandler done);

    // The address to download for a feed link: http and https as typed, webcal and webcals over
    // https, any credentials in the link removed. None for anything else.
    static std::optional<QUrl> feedUrl(const QString &urlString);

    // The events that start before the window's end and end after its start, in their order.
    static QList<ShootEvent> overlapping(const QList<ShootEvent> &events,
                                         const QDateTime &windowStart, const QDateTime &windowEnd);

private:
    FeedFetchOptions m_options;
    QNetworkAccessManager *m_network;
};
