#pragma once

// One running application per user session. The first launch listens on a local socket in the
// user's runtime folder; a later launch hands it one message (a URL's text, or nothing for "show
// the window"), waits for a short acknowledgement and ends. Main thread only.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // Longer messages are refused: nothing the application hands over comes near this.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    enum class Start {
        listening,   // this is the running instance now
        anotherRuns, // an instance answered at the path: forward to it
        unavailable, // no safe path, or the socket could not be made
    };

    // "tarnwick-copy.instance" in $XDG_RUNTIME_DIR when that is a folder this user owns with mode
    // 0700; otherwise in such a folder made under the temporary folder for this user's id. Empty
    // when neither can be had safely.
    static QString defaultServerPath();

    explicit SingleInstance(QString serverPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Listens at the path unless another instance answers there; a socket file left behind by an
    // instance that is gone is replaced.
    Start listen();
    // Why listen() gave `unavailable`.
    QString errorText() const { return m_errorText; }
    QString serverPath() const { return m_serverPath; }

    // Sends `message` to the instance listening at the path and waits until it acknowledges.
    // Returns false when nobody answered, the message is too long or no acknowledgement came in
    // time. Blocks; meant for a launch that ends right after.
    static bool forward(const QString &serverPath, const QByteArray &message, int timeoutMs = 5000);

Q_SIGNALS:
    // A later launch's message, complete; sent after it was acknowledged.
    void messageReceived(const QByteArray &message);

private:
    bool anotherAnswers() const;
    void accept();
    void read(QLocalSocket *socket);

    QString m_serverPath;
    QString m_errorText;
    QLocalServer *m_server = nullptr;
};
