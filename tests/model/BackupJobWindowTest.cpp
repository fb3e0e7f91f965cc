/*
 * Checks the daily backup window of BackupJob: whether a moment lies inside it, when the current
 * or last window opened, when the next one opens, and how the window prints. Expectations are
 * built from Berlin wall-clock times, so the cases around the spring and autumn changes cover
 * daylight saving. Most calls pass the zone explicitly. The overloads without one follow the
 * process zone, which the tests set through TZ and tzset first. Hours and minutes out of range are
 * fed in on purpose to fix how unvalidated fields behave.
 */
#include "model/SettingsRecords.h"

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <ostream>

// Google Test finds this overload for QDateTime, so a failed comparison prints the moment as ISO
// text with milliseconds. It is declared ahead of the gtest.h include.
void PrintTo(const QDateTime &date, std::ostream *out)
{
    *out << date.toString(Qt::ISODateWithMs).toStdString();
}
#include <gtest/gtest.h>

namespace {

// Berlin changes to summer time on 29 March 2026 (02:00 -> 03:00) and back on 25 October 2026.
const QTimeZone berlin("Europe/Berlin");

BackupJob window(int startHour, int startMinute, int endHour, int endMinute)
{
    BackupJob job;
    job.startHour = startHour;
    job.startMinute = startMinute;
    job.endHour = endHour;
    job.endMinute = endMinute;
    return job;
}

// Builds a Berlin wall-clock moment, with seconds defaulting to zero. QDateTime equality compares
// instants, so a UTC value for the same moment compares equal.
QDateTime at(int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
}

} // namespace

TEST(BackupJobWindow, InsideTheWindow)
{
    struct Case {
        BackupJob job;
        int hour, minute, second;
        bool inside;
    };
    const BackupJob day = window(9, 0, 17, 0);
    const BackupJob night = window(22, 0, 6, 0);
    const BackupJob allDay = window(3, 0, 3, 0);
    // The start is inclusive and the end exclusive: 09:00 is in, 17:00 is out. A start later than
    // the end wraps past midnight. Equal start and end cover the whole day, so even 02:59:59
    // counts.
    const Case cases[] = {
        {day, 8, 59, 0, false},  {day, 9, 0, 0, true},      {day, 16, 59, 0, true},
        {day, 16, 59, 59, true}, {day, 17, 0, 0, false},    {night, 21, 59, 0, false},
        {night, 22, 0, 0, true}, {night, 23, 59, 0, true},  {night, 0, 0, 0, true},
        {night, 5, 59, 0, true}, {night, 6, 0, 0, false},   {night, 12, 0, 0, false},
        {allDay, 3, 0, 0, true}, {allDay, 2, 59, 59, true}, {allDay, 15, 0, 0, true},
    };
    for (const Case &c : cases) {
        // All cases fall on one summer day far from a change, so only the window arithmetic is
        // tested.
        const QDateTime moment = at(6, 10, c.hour, c.minute, c.second);
        EXPECT_EQ(c.job.isWithinWindow(moment, berlin), c.inside)
            << c.job.windowText().toStdString() << " at " << moment.toString().toStdString();
    }
    // The question is about the wall clock of the zone, not of the moment's own representation.
    EXPECT_TRUE(
        day.isWithinWindow(QDateTime(QDate(2026, 6, 10), QTime(7, 0), QTimeZone::utc()), berlin));
}

TEST(BackupJobWindow, OpeningsAroundTheStart)
{
    struct Case {
        BackupJob job;
        QDateTime date, start, next;
    };
    const BackupJob night = window(22, 0, 6, 0);
    const BackupJob allDay = window(3, 0, 3, 0);
    // windowStart gives the latest opening at or before the moment, even after the window has
    // closed: 08:00 maps to the previous evening. nextWindowStart gives the first opening strictly
    // after it, so at exactly 22:00 it is the next day's.
    const Case cases[] = {
        {night, at(3, 21, 23, 15), at(3, 21, 22, 0), at(3, 22, 22, 0)},
        {night, at(3, 22, 1, 0), at(3, 21, 22, 0), at(3, 22, 22, 0)},
        {night, at(3, 21, 22, 0), at(3, 21, 22, 0), at(3, 22, 22, 0)},
        {night, at(3, 21, 8, 0), at(3, 20, 22, 0), at(3, 21, 22, 0)},
        {night, at(3, 21, 21, 59, 59), at(3, 20, 22, 0), at(3, 21, 22, 0)},
        {allDay, at(3, 21, 10, 0), at(3, 21, 3, 0), at(3, 22, 3, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.job.windowStart(c.date, berlin), c.start) << c.date.toString().toStdString();
        EXPECT_EQ(c.job.nextWindowStart(c.date, berlin), c.next) << c.date.toString().toStdString();
    }
}

TEST(BackupJobWindow, OpeningKeepsWallClockAcrossDaylightSaving)
{
    const BackupJob night = window(22, 0, 6, 0);

    // Spring: from 28 March 22:00 to 29 March 22:00 only 23 hours pass.
    const QDateTime beforeSpring = at(3, 28, 22, 0);
    const QDateTime afterSpring = night.nextWindowStart(beforeSpring, berlin);
    EXPECT_EQ(afterSpring, at(3, 29, 22, 0));
    EXPECT_EQ(beforeSpring.secsTo(afterSpring), 23 * 3600);
    // 01:00 the day after the spring change still belongs to the window that opened the evening of
    // the change.
    EXPECT_EQ(night.windowStart(at(3, 30, 1, 0), berlin), at(3, 29, 22, 0));
    EXPECT_EQ(night.windowStart(at(3, 29, 21, 0), berlin), beforeSpring);

    // Autumn: 25 hours.
    const QDateTime beforeAutumn = at(10, 24, 22, 0);
    const QDateTime afterAutumn = night.nextWindowStart(beforeAutumn, berlin);
    EXPECT_EQ(afterAutumn, at(10, 25, 22, 0));
    EXPECT_EQ(beforeAutumn.secsTo(afterAutumn), 25 * 3600);
    // Noon on the autumn change day is outside the window, so the result is the opening 25 real
    // hours earlier.
    EXPECT_EQ(night.windowStart(at(10, 25, 12, 0), berlin), beforeAutumn);
}

TEST(BackupJobWindow, StartInsideTheSkippedHourMovesForward)
{
    // 02:30 does not exist on 29 March in Berlin: that day the window opens at 03:30 summer time.
    const BackupJob job = window(2, 30, 4, 0);
    // 03:30 summer time is 01:30 UTC. Giving it in UTC works because equality compares instants.
    const QDateTime shifted(QDate(2026, 3, 29), QTime(1, 30), QTimeZone::utc());
    EXPECT_EQ(job.windowStart(at(3, 29, 12, 0), berlin), shifted);
    EXPECT_EQ(job.nextWindowStart(at(3, 28, 12, 0), berlin), shifted);
    EXPECT_EQ(job.nextWindowStart(at(3, 29, 12, 0), berlin), at(3, 30, 2, 30));
    // At 01:00 the next day the window has not yet opened, so the shifted opening is still the
    // latest.
    EXPECT_EQ(job.windowStart(at(3, 30, 1, 0), berlin), shifted);

    // The same through the process's local time.
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Without a zone argument the calls use the process's local time, which the TZ setting above
    // makes Berlin.
    EXPECT_EQ(job.windowStart(at(3, 29, 12, 0)), shifted);
    EXPECT_EQ(job.nextWindowStart(at(3, 29, 12, 0)), at(3, 30, 2, 30));
}

TEST(BackupJobWindow, LocalTimeFollowsTheProcessZone)
{
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const BackupJob night = window(22, 0, 6, 0);
    // Converting to UTC removes Berlin from the moment itself, so only the process zone can place
    // it at 22:00.
    const QDateTime beforeSpring = at(3, 28, 22, 0).toUTC();
    EXPECT_TRUE(night.isWithinWindow(beforeSpring));
    EXPECT_EQ(night.windowStart(beforeSpring), beforeSpring);
    const QDateTime next = night.nextWindowStart(beforeSpring);
    EXPECT_EQ(next, at(3, 29, 22, 0));
    EXPECT_EQ(next.toLocalTime().time(), QTime(22, 0));

    // The zone is read on every call: in Tokyo the same moment is 06:00 the next morning.
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    // 22:00 in Berlin winter time is 21:00 UTC, which is 06:00 the next morning in Tokyo. The end
    // is exclusive, so the moment lies outside.
    EXPECT_FALSE(night.isWithinWindow(beforeSpring));
    EXPECT_EQ(night.windowStart(beforeSpring),
              QDateTime(QDate(2026, 3, 28), QTime(22, 0), QTimeZone("Asia/Tokyo")));
}

TEST(BackupJobWindow, Text)
{
    struct Case {
        BackupJob job;
        const char *text;
    };
    // Each number is printed with at least two digits, and the pair is joined by a spaced en dash.
    // Values are not range-checked, so 123 and 99 appear as they stand.
    const Case cases[] = {
        {window(7, 5, 19, 0), "07:05 \u2013 19:00"},
        {window(22, 0, 6, 30), "22:00 \u2013 06:30"},
        {window(0, 0, 0, 0), "00:00 \u2013 00:00"},
        {window(123, 7, 9, 99), "123:07 \u2013 09:99"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.job.windowText(), QString::fromUtf8(c.text));
}

TEST(BackupJobWindow, OutOfRangeFieldsRollOver)
{
    // Unvalidated values go through the same arithmetic: 25:00 is 01:00 of the next day.
    const BackupJob job = window(25, 0, 26, 0);
    // The latest opening at or before noon is 25:00 counted from the previous day, which is 01:00
    // on the same day.
    EXPECT_EQ(job.windowStart(at(6, 10, 12, 0), berlin), at(6, 10, 1, 0));
    EXPECT_EQ(job.nextWindowStart(at(6, 10, 12, 0), berlin), at(6, 11, 1, 0));
    // The inside test does not roll over the same way: 01:30 is reported outside although it
    // follows that opening.
    EXPECT_FALSE(job.isWithinWindow(at(6, 10, 1, 30), berlin));
}
