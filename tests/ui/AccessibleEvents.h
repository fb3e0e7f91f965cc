#pragma once

// The accessibility events the windows send while a recorder lives, as a screen reader's bridge
// receives them: each event's type, and the role and name of what it is about at that moment.
// Offscreen no bridge listens and Qt sends nothing; the recorder switches the platform's
// accessibility on for its life, which also makes Qt ask for interfaces as early as a real screen
// reader's session does (while a widget is still being built).

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace uitest {

class AccessibleEvents {
public:
    struct Event {
        QAccessible::Event type = QAccessible::InvalidEvent;
        QPointer<QObject> object;
        QAccessible::Role role = QAccessible::NoRole;
        QString name;
    };

    AccessibleEvents();
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents &) = delete;
    AccessibleEvents &operator=(const AccessibleEvents &) = delete;

    const QList<Event> &events() const { return m_events; }
    // What the windows told a screen reader by themselves: the names of the notices shown, in
    // order.
    QStringList announcements() const;
    void clear() { m_events.clear(); }

private:
    static void record(QAccessibleEvent *event);

    QList<Event> m_events;
};

} // namespace uitest
