#pragma once

// A logind sleep inhibitor: while its descriptor is open, idle sleep waits. The call to logind is
// asynchronous so the main thread never waits for the system bus. Main thread only.

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

class SleepInhibitor : public QObject {
    Q_OBJECT

public:
    // `service` is logind's bus name; tests give the name of a stand-in on another bus.
    explicit SleepInhibitor(const QDBusConnection &bus = QDBusConnection::systemBus(),
                            const QString &service = QStringLiteral("org.freedesktop.login1"),
                            QObject *parent = nullptr);

    // Asks logind for the inhibitor unless it is held or already asked for. A failed request
    // (no logind, no bus) is dropped quietly; the next acquire() asks again.
    void acquire();
    // Closes the descriptor at once. An answer still on its way is closed when it arrives.
    void release();

    bool isHeld() const { return m_descriptor.has_value(); }
    // A request is on its way to logind.
    bool isAsking() const { return m_pending != nullptr; }

private:
    void answered(QDBusPendingCallWatcher *call);

    QDBusConnection m_bus;
    QString m_service;
    std::optional<QDBusUnixFileDescriptor> m_descriptor;
    QDBusPendingCallWatcher *m_pending = nullptr;
    bool m_wanted = false;
};
