#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    HttpHeaders headers;
    QByteArray body;

    // The target without its query.
    QByteArray path() const { return target.split('?').first(); }
    // The first header of that name, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
};

// What the server answers to one request.
struct CannedReply {
    int status = 200;
    HttpHeaders headers; // Content-Length is added
    QByteArray body;
    // Closes the connection after this many bytes of the whole reply (status line, headers and
    // body); negative sends everything.
    qsizetype dropAfterBytes = -1;
    // Sends the reply after this long instead of at once.
    std::chrono::milliseconds delay{0};
    // Keeps the reply back until releaseHeldReplies(): a server that never answers.
    bool hold = false;

    static CannedReply redirect(const QByteArray &location, int status = 302);
    CannedReply &addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append({name, value});
        return *this;
    }
};

// An HTTP/1.1 server on 127.0.0.1 with canned replies per method and path (the query is not part
// of the match), for tests only. Plain by default; TLS when given a server configuration (see
// TestCertificates). Replies answer requests in order on each connection; pipelining is not
// expected (QNetworkAccessManager does not pipeline by default).
class LoopbackHttpServer : public QObject {
    Q_OBJECT
public:
    LoopbackHttpServer();
    explicit LoopbackHttpServer(const QSslConfiguration &tls);
    ~LoopbackHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // http(s)://127.0.0.1:port followed by the path.
    QUrl url(const QString &path) const;

    // Replaces the replies for a route with this one.
    void setReply(const QByteArray &method, const QByteArray &path, const CannedReply &reply);
    // Queues another reply for a route: each request takes the next one, the last one repeats.
    void addReply(const QByteArray &method, const QByteArray &path, const CannedReply &reply);
    // Answers requests that match no route (404 otherwise).
    void setFallback(std::function<CannedReply(const RecordedRequest &)> handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    void releaseHeldReplies();

Q_SIGNALS:
    void requestReceived(const testsupport::RecordedRequest &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    CannedReply replyFor(const RecordedRequest &request);
    static void send(QTcpSocket *socket, const CannedReply &reply);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QByteArray, QList<CannedReply>> m_routes;
    std::function<CannedReply(const RecordedRequest &)> m_fallback;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, CannedReply>> m_held;
};

} // namespace testsupport
