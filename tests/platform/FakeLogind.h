#pragma once

// Stands in for logind on the test session bus, under its own connection's unique name so tests
// running side by side never meet. Inhibit answers with the write end of a fresh pipe and keeps
// the read end: the test sees end-of-file there once every copy handed out has been closed.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <unistd.h>
#include <utility>

class FakeLogind final : public QDBusVirtualObject {
public:
    FakeLogind()
        : m_name(QStringLiteral("fake-logind-") + QUuid::createUuid().toString(QUuid::Id128)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
    {
        m_bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), this);
    }

    ~FakeLogind() override
    {
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        QDBusConnection::disconnectFromBus(m_name);
        for (int readEnd : m_readEnds)
            ::close(readEnd);
    }

    bool isConnected() const { return m_bus.isConnected(); }
    QString service() const { return m_bus.baseService(); }

    // Inhibit calls are answered only when the test says so.
    void holdAnswers() { m_holding = true; }
    void answerHeld()
    {
        std::lock_guard lock(m_mutex);
        m_holding = false;
        for (const QDBusMessage &call : std::exchange(m_held, {}))
            answer(call);
    }

    // The arguments of each Inhibit call, in order.
    QList<QStringList> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // Whether every copy of the descriptor handed out for the call has been closed.
    bool isReleased(qsizetype call) const
    {
        std::lock_guard lock(m_mutex);
        pollfd readEnd{m_readEnds.value(call, -1), POLLIN, 0};
        return readEnd.fd >= 0 && ::poll(&readEnd, 1, 0) == 1 && (readEnd.revents & POLLHUP);
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.login1.Manager") ||
            message.member() != QLatin1String("Inhibit"))
            return false;
        std::lock_guard lock(m_mutex);
        QStringList arguments;
        for (const QVariant &argument : message.arguments())
            arguments << argument.toString();
        m_calls << arguments;
        if (m_holding)
            m_held << message;
        else
            answer(message);
        return true;
    }

    QString introspect(const QString &) const override { return {}; }

private:
    void answer(const QDBusMessage &call)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_readEnds << ends[0];
        const QDBusUnixFileDescriptor writeEnd(ends[1]); // keeps its own copy
        ::close(ends[1]);
        m_bus.send(call.createReply(QVariant::fromValue(writeEnd)));
    }

    QString m_name;
    QDBusConnection m_bus;
    mutable std::mutex m_mutex;
    bool m_holding = false;
    QList<QStringList> m_calls;
    QList<QDBusMessage> m_held;
    QList<int> m_readEnds;
};
