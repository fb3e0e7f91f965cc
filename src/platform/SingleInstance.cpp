/*
 * Keeps one running instance per user by listening on a local socket inside a folder only this
 * user can enter. listen() picks that path, takes a lock file beside it, probes for a live
 * instance, removes a stale socket file and then starts a server. Each accepted connection carries
 * one message: a 4-byte big-endian length and that many bytes. The server answers with a single
 * acknowledgement byte, closes the connection and emits messageReceived. forward() is the sending
 * side and blocks until that byte arrives or the deadline passes.
 */
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <array>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString socketName = QStringLiteral("tarnwick-copy.instance");
// The single byte the listener writes back once a whole message has been read; forward() accepts
// no other byte.
constexpr char acknowledgement = 'k';
// The message length is sent as 4 bytes, most significant first.
constexpr int headerBytes = 4;
// A launch that connects and then says nothing is dropped after this long.
constexpr int idleConnectionMs = 10'000;
// How long listen() waits for an existing instance to accept a connection; the lock wait is twice
// this.
constexpr int probeMs = 1000;

// A folder only this user can enter: owned by us, not a symbolic link, mode exactly 0700.
bool isPrivateFolder(const QString &path)
{
    // lstat does not follow links, so a symbolic link at the path fails S_ISDIR and is rejected.
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Only the permission bits are compared: 0700 passes, while 0750 or 0711 fails because group
    // or others could enter.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

QString privateTempFolder()
{
    // The user id keeps users apart in a shared temporary folder; uid 1000 gives a name ending in
    // "-1000".
    const QString path =
        QDir::tempPath() + QStringLiteral("/tarnwick-copy-") + QString::number(::getuid());
    // mkdir fails when anything is there already; what is there must then pass the same test.
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivateFolder(path) ? path : QString();
}

// The cast to 32 bits is safe because both ends refuse sizes above maxMessageBytes; 300 bytes
// becomes 00 00 01 2C.
QByteArray header(qint64 size)
{
    std::array<char, headerBytes> bytes{};
    qToBigEndian(quint32(size), bytes.data());
    return QByteArray(bytes.data(), headerBytes);
}

} // namespace

QString SingleInstance::defaultServerPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = isPrivateFolder(runtime) ? runtime : privateTempFolder();
    // An empty result makes listen() report unavailable and makes forward() return false.
    return folder.isEmpty() ? QString() : folder + u'/' + socketName;
}

SingleInstance::SingleInstance(QString serverPath, QObject *parent)
    : QObject(parent), m_serverPath(std::move(serverPath))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::anotherAnswers() const
{
    QLocalSocket probe;
    probe.connectToServer(m_serverPath);
    // A live listener accepts within probeMs; a stale socket file, or no file at all, fails the
    // wait.
    const bool answered = probe.waitForConnected(probeMs);
    probe.abort();
    return answered;
}

SingleInstance::Start SingleInstance::listen()
{
    // A second call after a successful one changes nothing.
    if (m_server)
        return Start::listening;
    if (m_serverPath.isEmpty()) {
        m_errorText = QStringLiteral("no private runtime folder for the instance socket");
        return Start::unavailable;
    }
    // Two launches at the same moment must not both find the path free.
    QLockFile lock(m_serverPath + QStringLiteral(".lock"));
    // The lock is held until this function returns and the QLockFile is destroyed, covering the
    // probe, the removal and the listen.
    if (!lock.tryLock(2 * probeMs)) {
        m_errorText = QStringLiteral("could not lock %1").arg(lock.fileName());
        return Start::unavailable;
    }
    if (anotherAnswers())
        return Start::anotherRuns;
    // Reached only when nobody answered, so any file at the path belongs to an instance that is
    // gone.
    QLocalServer::removeServer(m_serverPath); // a socket file nobody answers on
    auto *server = new QLocalServer(this);
    // UserAccessOption restricts the socket file to this user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverPath)) {
        m_errorText = server->errorString();
        delete server;
        return Start::unavailable;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Start::listening;
}

void SingleInstance::accept()
{
    // Drains every connection that is waiting, since one newConnection signal can stand for
    // several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // With the socket as context the timer dies with the socket; abort() leads to disconnected
        // and so to deleteLater.
        QTimer::singleShot(idleConnectionMs, socket, [socket] { socket->abort(); });
        // Bytes may already be buffered before readyRead is connected, so the socket is read once
        // right away.
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket *socket)
{
    // peek leaves the header in the buffer, so a later readyRead reads it again until the whole
    // message is there; with a size of 10, 14 bytes are needed.
    if (socket->bytesAvailable() < headerBytes)
        return;
    std::array<char, headerBytes> bytes{};
    socket->peek(bytes.data(), headerBytes);
    const qint64 size = qFromBigEndian<quint32>(bytes.data());
    if (size > maxMessageBytes) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerBytes + size)
        return;
    socket->skip(headerBytes);
    const QByteArray message = socket->read(size);
    // This drops only the readyRead connection made with this object as receiver; the deleteLater
    // connection stays.
    socket->disconnect(this); // one message per connection: later bytes are not read
    socket->write(&acknowledgement, 1);
    socket->disconnectFromServer();
    // The signal goes out only after the acknowledgement has been written and the close begun, so
    // the sender is released first.
    Q_EMIT messageReceived(message);
}

bool SingleInstance::forward(const QString &serverPath, const QByteArray &message, int timeoutMs)
{
    if (serverPath.isEmpty() || message.size() > maxMessageBytes)
        return false;
    // One deadline covers connecting, writing and waiting for the reply, so the whole call stays
    // within timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverPath);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(header(message.size()) + message);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    char answer = 0;
    // A missing byte or any byte other than the acknowledgement gives false.
    return socket.getChar(&answer) && answer == acknowledgement;
}
