#include "ui/AccessibleEvents.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

// Qt's switch for "an assistive technology listens" belongs to its platform layer, whose headers
// are not installed: the three names it takes are declared here as the library exports them. The
// base integration's accessibility() hands out one object for the process, which is the one
// QAccessible::isActive() asks.
class QPlatformAccessibility {
public:
    void setActive(bool active);
};
class QPlatformIntegration {
public:
    QPlatformAccessibility *accessibility() const;
};
class QGuiApplicationPrivate {
public:
    static QPlatformIntegration *platform_integration;
};

namespace uitest {

namespace {

AccessibleEvents *&current()
{
    static AccessibleEvents *recorder = nullptr;
    return recorder;
}

QPlatformAccessibility *platformAccessibility()
{
    QPlatformIntegration *integration = QGuiApplicationPrivate::platform_integration;
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

AccessibleEvents::AccessibleEvents()
{
    EXPECT_EQ(current(), nullptr) << "one recorder at a time";
    current() = this;
    QAccessible::installUpdateHandler(&AccessibleEvents::record);
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(true);
    EXPECT_TRUE(QAccessible::isActive());
}

AccessibleEvents::~AccessibleEvents()
{
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(false);
    QAccessible::installUpdateHandler(nullptr);
    current() = nullptr;
}

void AccessibleEvents::record(QAccessibleEvent *event)
{
    AccessibleEvents *recorder = current();
    if (!recorder)
        return;
    Event seen;
    seen.type = event->type();
    seen.object = event->object();
    if (QAccessibleInterface *iface = event->accessibleInterface()) {
        seen.role = iface->role();
        seen.name = iface->text(QAccessible::Name);
    }
    recorder->m_events.append(seen);
}

QStringList AccessibleEvents::announcements() const
{
    QStringList said;
    for (const Event &event : m_events) {
        if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
            said.append(event.name);
    }
    return said;
}

} // namespace uitest
