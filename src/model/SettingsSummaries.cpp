/*
 * Builds the two summary texts the settings panes show; each overload taking AppSettings reads the
 * current values and passes them to the overload that takes plain values, which does the
 * formatting.
 */
#include "model/SettingsSummaries.h"

#include "model/AppSettings.h"

#include <QStringList>

namespace sk = settingkeys;

namespace settingssummaries {

QString timeShiftSummary(const AppSettings &settings)
{
    return timeShiftSummary(settings.get(sk::timeShiftDays), settings.get(sk::timeShiftHours),
                            settings.get(sk::timeShiftMinutes));
}

QString timeShiftSummary(qint64 days, qint64 hours, qint64 minutes)
{
    // The parts are listed in display order and zero parts are skipped, so (1, 0, -30) gives "1
    // day, -30 minutes".
    const struct {
        qint64 value;
        const char *unit;
    } parts[] = {{days, " day"}, {hours, " hour"}, {minutes, " minute"}};
    QStringList texts;
    for (const auto &part : parts) {
        if (part.value == 0)
            continue;
        // Minus one is singular too, so -1 reads "-1 hour" while -2 reads "-2 hours".
        const bool singular = part.value == 1 || part.value == -1;
        texts.append(QString::number(part.value) + QLatin1String(part.unit) +
                     (singular ? QString() : QStringLiteral("s")));
    }
    return texts.join(QStringLiteral(", "));
}

QString namingFieldTokenSummary(const AppSettings &settings)
{
    return namingFieldTokenSummary(settings.get(sk::namingFields));
}

QString namingFieldTokenSummary(const QList<NamingField> &fields)
{
    if (fields.isEmpty())
        return {};
    QStringList tokens;
    for (const NamingField &field : fields)
        tokens.append(u'{' + field.label.toLower() + u'}');
    // The leading comma lets the caller append this directly after its built-in tokens.
    return QStringLiteral(", ") + tokens.join(QStringLiteral(" / ")) +
           QStringLiteral(" = your custom details");
}

} // namespace settingssummaries
