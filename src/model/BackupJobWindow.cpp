#include "model/SettingsRecords.h"

bool BackupJob::isWithinWindow(const QDateTime &date) const
{
    return isWithinWindow(date, QTimeZone::systemTimeZone());
}

bool BackupJob::isWithinWindow(const QDateTime &, const QTimeZone &) const
{
    return false;
}

QDateTime BackupJob::windowStart(const QDateTime &date) const
{
    return windowStart(date, QTimeZone::systemTimeZone());
}

QDateTime BackupJob::windowStart(const QDateTime &date, const QTimeZone &) const
{
    return date;
}

QDateTime BackupJob::nextWindowStart(const QDateTime &date) const
{
    return nextWindowStart(date, QTimeZone::systemTimeZone());
}

QDateTime BackupJob::nextWindowStart(const QDateTime &date, const QTimeZone &) const
{
    return date;
}

QString BackupJob::windowText() const
{
    return QString();
}
