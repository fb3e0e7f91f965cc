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

// Wall-clock day and time to a moment. Qt gives no moment for a time inside the hour skipped by a
// change to summer time; such a time is read with the offset in force the day before, which moves
// it forward by the length of the gap (02:30 becomes 03:30), as calendars commonly resolve it.
std::optional<QDateTime> makeDate(QDate day, QTime time, const Zone &zone)
{
    const auto make = [&](QDate d) {
        return zone ? QDateTime(d, time, *zone) : QDateTime(d, time, Qt::LocalTime);
    };
    const QDateTime made = make(day);
    if (made.isValid())
        return made;
    const QDateTime dayBefore = make(day.addDays(-1));
    if (!day.isValid() || !dayBefore.isValid())
        return std::nullopt;
    const QDateTime shifted =
        inZone(QDateTime(day, time, QTimeZone(dayBefore.offsetFromUtc())), zone);
    if (!shifted.isValid())
        return std::nullopt;
    return shifted;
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

// The window's opening on a local day. Hours and minutes outside their usual range roll over into
// neighbouring days, as calendar components do; nothing when no date results.
std::optional<QDateTime> openingOn(const BackupJob &job, QDate day, const Zone &zone)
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
    return makeDate(day.addDays(days), QTime(int(rest / 60), int(rest % 60)), zone);
}

struct Opening {
    QDate day; // the local day whose opening this is
    QDateTime at;
};

// Days are stepped on the wall clock and each opening is made afresh, so an opening keeps its
// local time across a daylight-saving change.
Opening latestOpening(const BackupJob &job, const QDateTime &date, const Zone &zone)
{
    const QDate day = inZone(date, zone).date();
    const std::optional<QDateTime> candidate = openingOn(job, day, zone);
    if (!candidate)
        return {day, date};
    if (*candidate <= date)
        return {day, *candidate};
    const std::optional<QDateTime> dayBefore = openingOn(job, day.addDays(-1), zone);
    if (!dayBefore)
        return {day, *candidate};
    return {day.addDays(-1), *dayBefore};
}

QDateTime nextOpening(const BackupJob &job, const QDateTime &date, const Zone &zone)
{
    const Opening start = latestOpening(job, date, zone);
    if (start.at > date)
        return start.at;
    return openingOn(job, start.day.addDays(1), zone).value_or(start.at);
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
    return latestOpening(*this, date, std::nullopt).at;
}

QDateTime BackupJob::windowStart(const QDateTime &date, const QTimeZone &zone) const
{
    return latestOpening(*this, date, zone).at;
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
