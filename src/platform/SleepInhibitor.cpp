#include "platform/SleepInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

SleepInhibitor::SleepInhibitor(const QDBusConnection &bus, const QString &service, QObject *parent)
    : QObject(parent), m_bus(bus), m_service(service)
{
}

void SleepInhibitor::acquire()
{
    m_wanted = true;
    // A call on a connection that never reached its bus would never be answered.
    if (m_descriptor || m_pending || !m_bus.isConnected())
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        m_service, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    message << QStringLiteral("idle:sleep") << QStringLiteral("Tarnwick Copy")
            << QStringLiteral("Tarnwick Copy is copying files") << QStringLiteral("block");
    m_pending = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, &SleepInhibitor::answered);
}

void SleepInhibitor::release()
{
    m_wanted = false;
    m_descriptor.reset(); // the last copy of the descriptor: this closes it
}

void SleepInhibitor::answered(QDBusPendingCallWatcher *call)
{
    m_pending = nullptr;
    {
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (m_wanted && !reply.isError() && reply.value().isValid())
            m_descriptor = reply.value();
    }
    // The reply keeps its own copy of a descriptor nobody wants any more until the call goes.
    call->deleteLater();
}
