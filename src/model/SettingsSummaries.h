#pragma once

// Two texts the settings panes show, built afresh from the live settings each time they draw.

#include <QList>
#include <QString>

class AppSettings;
struct NamingField;

namespace settingssummaries {

// "1 day, -30 minutes": each non-zero part of the capture-time shift in the order days, hours,
// minutes, singular only for 1 and -1; empty when there is no shift.
QString timeShiftSummary(const AppSettings &settings);
QString timeShiftSummary(qint64 days, qint64 hours, qint64 minutes);

// ", {venue} / {second shooter} = your custom details": the custom naming tokens, as the folder
// naming help appends them after the built-in ones; empty when there are no naming fields.
QString namingFieldTokenSummary(const AppSettings &settings);
QString namingFieldTokenSummary(const QList<NamingField> &fields);

} // namespace settingssummaries
