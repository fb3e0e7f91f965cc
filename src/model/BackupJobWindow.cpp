// The daily time window of a backup job. Wall-clock arithmetic happens in one zone: the local
// time of the process (read afresh on each call, so a change of zone applies at once) or a given
// one.

#include "model/SettingsRecords.h"

#include <QDate>
#include <QTime>

namespace {

constexpr qint64 minutesPerDay = 24 * 60;
// Beyond this no calendar day can be reached; such values make no date.
constexpr qint64 largestField = qint64(1) << 40;

// No zone means the process's local time.
using Zone = std::optional<QTimeZone>;

QDateTime inZone(const QDateTime &date, const Zone &zone)
{
    return zone ? date.toTimeZone(*zone) : date.toLocalTime();
}

QDateTime makeDate(QDate day, QTime time, const Zone &zone)
{
    return zone ? QDateTime(day, time, *zone) : QDateTime(day, time, Qt::LocalTime);
}

qint64 minuteOfDay(qint64 hour, qint64 minute)
{
    return hour * 60 + minute;
}

bool isWithin(const BackupJob &job, const QDateTime &date, const Zone &zone)
{
    const QTime time = inZone(date, zone).time();
    const qint64 now = time.isValid() ? minuteOfDay(time.hour(), time.minute()) : 0;
    const qint64 start = minuteOfDay(job.startHour, job.startMinute);
    const qint64 end = minuteOfDay(job.endHour, job.endMinute);
    if (start == end)
        return true;
    if (start < end)
        return start <= now && now < end;
    return now >= start || now < end;
}

// The window's opening on the local day of the date. Hours and minutes outside their usual range
// roll over into neighbouring days, as calendar components do; nothing when no date results.
std::optional<QDateTime> openingOnDayOf(const BackupJob &job, const QDateTime &date,
                                        const Zone &zone)
{
    if (qAbs(job.startHour) > largestField || qAbs(job.startMinute) > largestField)
        return std::nullopt;
    const qint64 total = minuteOfDay(job.startHour, job.startMinute);
    qint64 days = total / minutesPerDay;
    qint64 rest = total % minutesPerDay;
    if (rest < 0) {
        rest += minutesPerDay;
        --days;
    }
    const QDate day = inZone(date, zone).date().addDays(days);
    const QDateTime opening = makeDate(day, QTime(int(rest / 60), int(rest % 60)), zone);
    if (!opening.isValid())
        return std::nullopt;
    return opening;
}

QDateTime latestOpening(const BackupJob &job, const QDateTime &date, const Zone &zone)
{
    const std::optional<QDateTime> candidate = openingOnDayOf(job, date, zone);
    if (!candidate)
        return date;
    if (*candidate <= date)
        return *candidate;
    // addDays keeps the wall-clock time across a daylight-saving change.
    const QDateTime dayBefore = candidate->addDays(-1);
    return dayBefore.isValid() ? dayBefore : *candidate;
}

QDateTime nextOpening(const BackupJob &job, const QDateTime &date, const Zone &zone)
{
    const QDateTime start = latestOpening(job, date, zone);
    if (start > date)
        return start;
    const QDateTime dayAfter = start.addDays(1);
    return dayAfter.isValid() ? dayAfter : start;
}

} // namespace

bool BackupJob::isWithinWindow(const QDateTime &date) const
{
    return isWithin(*this, date, std::nullopt);
}

bool BackupJob::isWithinWindow(const QDateTime &date, const QTimeZone &zone) const
{
    return isWithin(*this, date, zone);
}

QDateTime BackupJob::windowStart(const QDateTime &date) const
{
    return latestOpening(*this, date, std::nullopt);
}

QDateTime BackupJob::windowStart(const QDateTime &date, const QTimeZone &zone) const
{
    return latestOpening(*this, date, zone);
}

QDateTime BackupJob::nextWindowStart(const QDateTime &date) const
{
    return nextOpening(*this, date, std::nullopt);
}

QDateTime BackupJob::nextWindowStart(const QDateTime &date, const QTimeZone &zone) const
{
    return nextOpening(*this, date, zone);
}

QString BackupJob::windowText() const
{
    return QString::asprintf("%02lld:%02lld \u2013 %02lld:%02lld",
                             static_cast<long long>(startHour), static_cast<long long>(startMinute),
                             static_cast<long long>(endHour), static_cast<long long>(endMinute));
}
