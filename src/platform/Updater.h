#pragma once

// The update check: reads the appcast feed (RSS with the sparkle namespace) at an address fixed
// when the application is built, compares the newest version with the running one and reports
// "up to date" or the download page. An empty feed address means no check can ever start.
// Nothing is downloaded or installed: the user is only shown where the new version is.

#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

struct UpdateCheckResult {
    enum class Kind { upToDate, updateAvailable, failed };
    Kind kind = Kind::failed;
    QString newestVersion; // the feed's newest version text (shown to the user)
    QUrl downloadPage;     // where the new version can be fetched (updateAvailable only)
    QString message;       // what went wrong (failed only)
};

class Updater : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultTimeout{30'000};

    // Without a network manager the updater makes its own.
    Updater(QUrl feed, QString runningVersion, QNetworkAccessManager *network = nullptr,
            QObject *parent = nullptr);
    ~Updater() override;

    // Whether a user-started check can begin now: an https feed is configured and no check runs.
    bool canCheckForUpdates() const;
    // Starts a user-started check; does nothing while none can begin.
    void checkForUpdates();

    // How long the feed may stay silent before the check fails.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The TLS settings of the feed request (peer verification stays on); none: the system's.
    void setSslConfiguration(const QSslConfiguration &configuration) { m_tls = configuration; }

    // The outcome for a feed's bytes, compared with the running version.
    static UpdateCheckResult readFeed(const QByteArray &feed, const QString &runningVersion);
    // Dotted versions, segment by segment: each segment's leading digits compare as a number,
    // the rest of it as text; missing segments are "0". Negative, zero or positive like strcmp.
    static int compareVersions(const QString &left, const QString &right);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const UpdateCheckResult &result);

private:
    void finish(QNetworkReply *reply);

    QUrl m_feed;
    QString m_runningVersion;
    QNetworkAccessManager *m_network = nullptr;
    bool m_checking = false;
    std::chrono::milliseconds m_timeout = defaultTimeout;
    std::optional<QSslConfiguration> m_tls;
    QPointer<QNetworkReply> m_reply;
};
