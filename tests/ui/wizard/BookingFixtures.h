#pragma once

// Bookings and booking items as the two folder-name steps' tests write them.

#include "model/CopyTypes.h"
#include "ui/wizard/WizardState.h"

#include <QDateTime>

#include <optional>

namespace wizardtest {

// Monday 10 March 2025, 14:00 local time.
inline const QDateTime bookingStart{QDate(2025, 3, 10), QTime(14, 0)};

// An hour-long booking at bookingStart in the calendar "Work".
inline ShootEvent booking(const QString &title, const std::optional<QString> &notes = std::nullopt,
                          const std::optional<QString> &location = std::nullopt)
{
    ShootEvent event;
    event.title = title;
    event.notes = notes;
    event.location = location;
    event.start = bookingStart;
    event.end = bookingStart.addSecs(3600);
    event.calendarName = QStringLiteral("Work");
    return event;
}

inline wizard::BookingItem item(const QString &text, const QString &label, bool enabled,
                                const QString &source = {},
                                std::optional<int> segment = std::nullopt)
{
    wizard::BookingItem made;
    made.text = text;
    made.label = label;
    made.enabled = enabled;
    made.source = source;
    made.segmentIndex = segment;
    return made;
}

} // namespace wizardtest
