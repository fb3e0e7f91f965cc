#pragma once

// An HTTP CONNECT proxy put in front of the S3 gate's own, passing every byte through unchanged,
// that records the tunnels a client opens (the host each names) and which of them the client
// closed itself. It runs on the test's main thread, so the uploads under test run on workers
// while the main thread waits with testsupport::waitUntil.

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace testsupport {

class TunnelCounter {
public:
    explicit TunnelCounter(QNetworkProxy upstream) : m_upstream(std::move(upstream))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    bool isListening() const { return m_server.isListening(); }
    QNetworkProxy proxy() const
    {
        return QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                             m_server.serverPort());
    }
    // The host:port of every tunnel opened, in order.
    QStringList targets() const { return m_targets; }
    // Tunnels the client ended while the server side was still open.
    int closedByClient() const { return m_closedByClient; }

private:
    struct Tunnel {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> server;
        QByteArray head; // the client's bytes until its CONNECT line is complete
        bool named = false;
    };

    void accept()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection()) {
            auto tunnel = std::make_shared<Tunnel>();
            tunnel->client = client;
            tunnel->server = new QTcpSocket(client);
            tunnel->server->connectToHost(m_upstream.hostName(), m_upstream.port());
            QObject::connect(client, &QTcpSocket::readyRead, client, [this, tunnel] {
                const QByteArray bytes = tunnel->client->readAll();
                if (!tunnel->named) {
                    tunnel->head += bytes;
                    const qsizetype end = tunnel->head.indexOf("\r\n");
                    if (end >= 0) {
                        tunnel->named = true;
                        m_targets.append(
                            QString::fromLatin1(tunnel->head.left(end).split(' ').value(1)));
                    }
                }
                tunnel->server->write(bytes);
            });
            QObject::connect(tunnel->server, &QTcpSocket::readyRead, client,
                             [tunnel] { tunnel->client->write(tunnel->server->readAll()); });
            QObject::connect(client, &QTcpSocket::disconnected, client, [this, tunnel] {
                if (tunnel->server->state() == QAbstractSocket::ConnectedState)
                    ++m_closedByClient;
                tunnel->server->disconnectFromHost();
                tunnel->client->deleteLater();
            });
            QObject::connect(tunnel->server, &QTcpSocket::disconnected, client,
                             [tunnel] { tunnel->client->disconnectFromHost(); });
        }
    }

    QNetworkProxy m_upstream;
    QTcpServer m_server;
    QStringList m_targets;
    int m_closedByClient = 0;
};

} // namespace testsupport
