#include "platform/Updater.h"

Updater::Updater(QUrl feed, QString runningVersion, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_feed(std::move(feed)), m_runningVersion(std::move(runningVersion)),
      m_network(network)
{
}

Updater::~Updater() = default;

bool Updater::canCheckForUpdates() const { return false; }

void Updater::checkForUpdates() {}
