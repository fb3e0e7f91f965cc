/*
 * An HTTP test server that answers each request with a reply chosen by method and path. Accepted
 * sockets feed readFrom, which keeps per-socket bytes in m_buffers until takeRequest can cut off a
 * whole request. Each request is recorded, announced through requestReceived, then answered by
 * replyFor from m_routes, the fallback or a 404. The reply is sent at once, after a timer, or kept
 * in m_held until releaseHeldReplies.
 */
#include "support/LoopbackHttpServer.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

namespace {

// Keys m_routes by method and path, e.g. "GET" and "/a" give "GET /a", so one path may hold
// different replies per method.
QByteArray routeKey(const QByteArray &method, const QByteArray &path)
{
    return method + ' ' + path;
}

// Takes one complete request off the front of the buffer, or nothing while it is incomplete.
std::optional<RecordedRequest> takeRequest(QByteArray &buffer)
{
    // Until the blank line after the headers has arrived nothing is parsed, and the buffer is left
    // untouched.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    // Splitting on '\n' leaves a '\r' on each line; the trimmed() calls below remove it.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    RecordedRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon > 0)
            request.headers.append(
                {lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing Content-Length reads as 0, so a request without a body is complete at the blank
    // line.
    const qsizetype length = request.header("Content-Length").toLongLong();
    // Example: a 40-byte header block ending at index 36 with Content-Length 5 needs 36 + 4 + 5 =
    // 45 bytes before it is taken.
    if (buffer.size() < headerEnd + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, length);
    // Only the consumed bytes are removed, so a following request stays at the front for the next
    // call.
    buffer.remove(0, headerEnd + 4 + length);
    return request;
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

CannedReply CannedReply::redirect(const QByteArray &location, int status)
{
    CannedReply reply;
    reply.status = status;
    reply.addHeader("Location", location);
    return reply;
}

LoopbackHttpServer::LoopbackHttpServer() : m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::accept);
    // Port 0 is the default, so the system picks a free port; port() reports it.
    m_server->listen(QHostAddress::LocalHost);
}

LoopbackHttpServer::LoopbackHttpServer(const QSslConfiguration &tls) : m_tls(true)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A QSslServer offers a connection only once its handshake is done.
    connect(server.get(), &QSslServer::pendingConnectionAvailable, this,
            &LoopbackHttpServer::accept);
    m_server = std::move(server);
    m_server->listen(QHostAddress::LocalHost);
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The sockets die with the server, after this object's members: stop them calling back.
    for (QTcpSocket *socket : m_server->findChildren<QTcpSocket *>())
        socket->disconnect(this);
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}
quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

void LoopbackHttpServer::setReply(const QByteArray &method, const QByteArray &path,
                                  const CannedReply &reply)
{
    m_routes[routeKey(method, path)] = {reply};
}

void LoopbackHttpServer::addReply(const QByteArray &method, const QByteArray &path,
                                  const CannedReply &reply)
{
    m_routes[routeKey(method, path)].append(reply);
}

void LoopbackHttpServer::setFallback(std::function<CannedReply(const RecordedRequest &)> handler)
{
    m_fallback = std::move(handler);
}

void LoopbackHttpServer::releaseHeldReplies()
{
    // QPointer entries turn null when their socket is destroyed, so replies for closed connections
    // are dropped.
    for (const auto &[socket, reply] : std::as_const(m_held))
        if (socket)
            send(socket, reply);
    m_held.clear();
}

void LoopbackHttpServer::accept()
{
    // Drains every pending connection, because one signal may stand for several.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        readFrom(socket); // bytes may have arrived with the handshake
    }
}

void LoopbackHttpServer::readFrom(QTcpSocket *socket)
{
    // Bytes left over from an earlier read are joined with the new ones.
    QByteArray buffer = m_buffers.take(socket) + socket->readAll();
    QList<RecordedRequest> complete;
    while (std::optional<RecordedRequest> request = takeRequest(buffer))
        complete.append(std::move(*request));
    m_buffers.insert(socket, buffer);

    // A test's slot may run the event loop, so the socket is looked after through a guard.
    const QPointer<QTcpSocket> guard(socket);
    for (const RecordedRequest &request : std::as_const(complete)) {
        // The request is recorded and announced before its reply is chosen, so a slot can still
        // change the routes for it.
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        const CannedReply reply = replyFor(request);
        if (!guard)
            return;
        if (reply.hold)
            m_held.append({guard, reply});
        else if (reply.delay.count() > 0)
            QTimer::singleShot(reply.delay, socket, [socket, reply] { send(socket, reply); });
        else
            send(socket, reply);
    }
}

CannedReply LoopbackHttpServer::replyFor(const RecordedRequest &request)
{
    const auto route = m_routes.find(routeKey(request.method, request.path()));
    if (route != m_routes.end() && !route->isEmpty())
        return route->size() > 1 ? route->takeFirst() : route->first();
    if (m_fallback)
        return m_fallback(request);
    CannedReply notFound;
    notFound.status = 404;
    return notFound;
}

void LoopbackHttpServer::send(QTcpSocket *socket, const CannedReply &reply)
{
    // Clients read the status code; the reason phrase is free text.
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
    for (const auto &[name, value] : reply.headers)
        bytes += name + ": " + value + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
    // Content-Length always follows the reply's own headers.
    if (reply.dropAfterBytes < 0) {
        socket->write(bytes);
        return;
    }
    // Example: dropAfterBytes 10 sends only "HTTP/1.1 2"; 0 sends nothing before closing.
    socket->write(bytes.left(reply.dropAfterBytes));
    socket->disconnectFromHost(); // after the bytes written so far have gone out
}

} // namespace testsupport
