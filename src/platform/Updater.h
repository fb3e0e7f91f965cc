#pragma once

// The update check: reads the appcast feed (RSS with the sparkle namespace) at an address fixed
// when the application is built, compares the newest version with the running one and reports
// "up to date" or the download page. An empty feed address means no check can ever start.

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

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
    Updater(QUrl feed, QString runningVersion, QNetworkAccessManager *network = nullptr,
            QObject *parent = nullptr);
    ~Updater() override;

    // Whether a user-started check can begin now: a feed is configured and no check runs.
    bool canCheckForUpdates() const;
    // Starts a user-started check; does nothing while none can begin.
    void checkForUpdates();

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const UpdateCheckResult &result);

private:
    QUrl m_feed;
    QString m_runningVersion;
    QNetworkAccessManager *m_network = nullptr;
    bool m_checking = false;
};
