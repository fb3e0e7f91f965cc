#include "naming/IcsParser.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages; file-local so other test files may have their own.
[[maybe_unused]] static void PrintTo(const QDateTime &instant, std::ostream *out)
{
    *out << instant.toUTC().toString(Qt::ISODate).toStdString();
}

// Test processes run with TZ=Europe/London: on 15 March 2024 local time is UTC.

namespace {

QDateTime utcTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A calendar holding one event made of the given property lines.
QString calendarWith(const QString &eventLines, const QString &lineEnd = QStringLiteral("\r\n"))
{
    QString text = QStringLiteral("BEGIN:VCALENDAR") + lineEnd + QStringLiteral("VERSION:2.0") +
                   lineEnd + QStringLiteral("BEGIN:VEVENT") + lineEnd;
    for (const QString &line : eventLines.split(u'\n'))
        text += line + lineEnd;
    return text + QStringLiteral("END:VEVENT") + lineEnd + QStringLiteral("END:VCALENDAR") +
           lineEnd;
}

std::optional<ShootEvent> onlyEvent(const QString &text)
{
    const QList<ShootEvent> events = IcsParser::parseICS(text, QStringLiteral("Studio"));
    if (events.size() != 1)
        return std::nullopt;
    return events.first();
}

} // namespace

TEST(IcsParser, ReadsDateForms)
{
    struct Case {
        const char *why;
        QString value;
        QString zone;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"UTC date-time", "20240315T100000Z", "", utcTime(2024, 3, 15, 10)},
        {"UTC wins over a named zone", "20240315T100000Z", "America/New_York",
         utcTime(2024, 3, 15, 10)},
        {"floating date-time is local", "20240315T100000", "", local(2024, 3, 15, 10)},
        {"summer local time", "20240715T100000", "", utcTime(2024, 7, 15, 9)},
        {"named zone", "20240315T100000", "America/New_York", utcTime(2024, 3, 15, 14)},
        {"quoted-free vendor prefix", "20240315T100000",
         "/freeassociation.sourceforge.net/Tzfile/America/New_York", utcTime(2024, 3, 15, 14)},
        {"Windows zone name", "20240315T100000", "Eastern Standard Time", utcTime(2024, 3, 15, 14)},
        {"unknown zone reads as local", "20240315T100000", "Mars/Olympus", local(2024, 3, 15, 10)},
        {"date is local midnight", "20240315", "", local(2024, 3, 15)},
        {"date ignores a named zone", "20240315", "America/New_York", local(2024, 3, 15)},
        {"time skipped by the clock change moves past it", "20240331T013000", "",
         utcTime(2024, 3, 31, 1, 30)},
        {"fractional seconds", "20240315T100000.5Z", "", std::nullopt},
        {"no month 13", "20241315", "", std::nullopt},
        {"no 30 February", "20240230", "", std::nullopt},
        {"no hour 24", "20240315T240000", "", std::nullopt},
        {"short date", "2024031", "", std::nullopt},
        {"date with a Z", "20240315Z", "", std::nullopt},
        {"separators", "2024-03-15T10:00:00Z", "", std::nullopt},
        {"trailing text", "20240315T100000Zx", "", std::nullopt},
        {"non-ASCII digits", QStringLiteral("\u0662\u0660\u0662\u0664\u0660\u0663\u0661\u0665"), "",
         std::nullopt},
        {"empty", "", "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IcsParser::parseICSDate(c.value, c.zone), c.expected);
    }
}

TEST(IcsParser, ReadsEventProperties)
{
    struct Case {
        const char *why;
        QString lines;
        QString title;
        std::optional<QString> notes;
        std::optional<QString> location;
    };
    const QString start = QStringLiteral("DTSTART:20240315T100000Z\n");
    const Case cases[] = {
        {"parameters after the name are ignored", start + "SUMMARY;LANGUAGE=en:Smith Wedding",
         "Smith Wedding", std::nullopt, std::nullopt},
        {"names are compared with their capitals", start + "summary:Smith Wedding", "",
         std::nullopt, std::nullopt},
        {"empty summary", start + "SUMMARY:", "", std::nullopt, std::nullopt},
        {"a later summary replaces an earlier one", start + "SUMMARY:One\nSUMMARY:Two", "Two",
         std::nullopt, std::nullopt},
        {"further colons belong to the value", start + "SUMMARY:Call: 10:30", "Call: 10:30",
         std::nullopt, std::nullopt},
        {"lines without a colon are ignored", start + "SUMMARY:Kept\nNONSENSE", "Kept",
         std::nullopt, std::nullopt},
        {"escapes", start + "SUMMARY:Smith\\, Jones\\; Studio", "Smith, Jones; Studio",
         std::nullopt, std::nullopt},
        {"capital N is no line feed", start + "SUMMARY:a\\Nb", "a\\Nb", std::nullopt, std::nullopt},
        {"\\n is undone before \\\\", start + "SUMMARY:a\\\\nb", "a\\\nb", std::nullopt,
         std::nullopt},
        {"quoted parameter values may hold colons",
         start + "DESCRIPTION;ALTREP=\"cid:part1@example.org\":Fall shoot", "", "Fall shoot",
         std::nullopt},
        {"description keeps line feeds", start + "DESCRIPTION:Line one\\nLine two", "",
         "Line one\nLine two", std::nullopt},
        {"location trimmed", start + "LOCATION:  Old Mill \\, Barn  ", "", std::nullopt,
         "Old Mill , Barn"},
        {"blank location is absent", start + "LOCATION:   ", "", std::nullopt, std::nullopt},
        {"an alarm's description is read as the event's",
         start + "DESCRIPTION:Shoot\nBEGIN:VALARM\nDESCRIPTION:Reminder\nEND:VALARM", "",
         "Reminder", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const auto event = onlyEvent(calendarWith(c.lines));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->title, c.title);
        EXPECT_EQ(event->notes, c.notes);
        EXPECT_EQ(event->location, c.location);
        EXPECT_EQ(event->calendarName, QStringLiteral("Studio"));
    }
}

TEST(IcsParser, ReadsStartsEndsAndAllDayEvents)
{
    struct Case {
        const char *why;
        QString lines;
        std::optional<QDateTime> start; // none: the event is dropped
        QDateTime end;
        bool allDay;
    };
    const Case cases[] = {
        {"timed with an end", "DTSTART:20240315T100000Z\nDTEND:20240315T120000Z",
         utcTime(2024, 3, 15, 10), utcTime(2024, 3, 15, 12), false},
        {"no end lasts an hour", "DTSTART:20240315T100000Z", utcTime(2024, 3, 15, 10),
         utcTime(2024, 3, 15, 11), false},
        {"an unreadable end lasts an hour", "DTSTART:20240315T100000Z\nDTEND:tomorrow",
         utcTime(2024, 3, 15, 10), utcTime(2024, 3, 15, 11), false},
        {"all-day without an end", "DTSTART;VALUE=DATE:20240315", local(2024, 3, 15),
         local(2024, 3, 15, 1), true},
        {"all-day ending the next day", "DTSTART;VALUE=DATE:20240315\nDTEND;VALUE=DATE:20240316",
         local(2024, 3, 15), local(2024, 3, 16), true},
        {"VALUE=DATE-TIME is not all-day", "DTSTART;VALUE=DATE-TIME:20240315T100000",
         local(2024, 3, 15, 10), local(2024, 3, 15, 11), false},
        {"zoned start and end",
         "DTSTART;TZID=America/New_York:20240315T100000\nDTEND;TZID=\"America/New_York\":"
         "20240315T110000",
         utcTime(2024, 3, 15, 14), utcTime(2024, 3, 15, 15), false},
        {"London zone equals local time", "DTSTART;TZID=Europe/London:20240715T100000",
         local(2024, 7, 15, 10), local(2024, 7, 15, 11), false},
        {"a quoted zone holding a colon",
         "DTSTART;TZID=\"(UTC-05:00) Eastern Time\":20240315T100000", local(2024, 3, 15, 10),
         local(2024, 3, 15, 11), false},
        {"a later start replaces an earlier one",
         "DTSTART:20240315T100000Z\nDTSTART:20240316T100000Z", utcTime(2024, 3, 16, 10),
         utcTime(2024, 3, 16, 11), false},
        {"unreadable start drops the event",
         "DTSTART:20240315T100000.000Z",
         std::nullopt,
         {},
         false},
        {"no start drops the event", "SUMMARY:Nothing planned", std::nullopt, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QList<ShootEvent> events =
            IcsParser::parseICS(calendarWith(c.lines), QStringLiteral("Studio"));
        if (!c.start) {
            EXPECT_TRUE(events.isEmpty());
            continue;
        }
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events[0].start, *c.start);
        EXPECT_EQ(events[0].end, c.end);
        EXPECT_EQ(events[0].isAllDay, c.allDay);
    }
}

TEST(IcsParser, UnfoldsLinesAtEveryKindOfBreak)
{
    struct Case {
        const char *why;
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {"CRLF is one break", "A\r\nB", {"A", "B"}},
        {"lone LF, CR and the other Unicode breaks",
         QStringLiteral("A\nB\rC\vD\fE\u0085F\u2028G\u2029H"),
         {"A", "B", "C", "D", "E", "F", "G", "H"}},
        {"folded over three lines",
         "DESCRIPTION:one\r\n two\r\n\tthree",
         {"DESCRIPTION:onetwothree"}},
        {"two leading spaces keep one", "SUMMARY:a\r\n  b", {"SUMMARY:a b"}},
        {"a continuation is not trimmed at its end",
         "SUMMARY:a\r\n b  \r\nX",
         {"SUMMARY:ab  ", "X"}},
        {"other lines are trimmed", QStringLiteral("  SUMMARY:a\u00a0 \r\nX"), {"SUMMARY:a", "X"}},
        {"a first line with a leading space stands alone", " SUMMARY:a\r\n b", {"SUMMARY:ab"}},
        {"a blank line breaks a fold", "SUMMARY:a\r\n\r\n b", {"SUMMARY:a", "b"}},
        {"trailing break leaves an empty line", "A\r\n", {"A", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IcsParser::unfoldedLines(c.text), c.lines);
    }
}

TEST(IcsParser, ReadsAFoldedDescriptionInACrlfFile)
{
    const QString text = calendarWith(QStringLiteral("DTSTART:20240315T100000Z\n"
                                                     "DESCRIPTION:Bride and groom\\,\n"
                                                     "  family portraits\n"
                                                     "  after the ceremony"));
    const auto event = onlyEvent(text);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->notes, QStringLiteral("Bride and groom, family portraits after the ceremony"));
}

TEST(IcsParser, KeepsEventsInTheOrderTheyEndAndSkipsBrokenOnes)
{
    const QString text =
        QStringLiteral("END:VEVENT\n"
                       "BEGIN:VEVENT\nSUMMARY:Abandoned\nDTSTART:20240301T100000Z\n"
                       "BEGIN:VEVENT\nSUMMARY:First\nDTSTART:20240302T100000Z\n"
                       "END:VEVENT\n"
                       "SUMMARY:Outside\nDTSTART:20240303T100000Z\n"
                       "BEGIN:VEVENT\nSUMMARY:Second\nDTSTART:20240304T100000Z\n"
                       "END:VEVENT\n"
                       "END:VEVENT\n"
                       "BEGIN:VEVENT\nSUMMARY:Unterminated\n"
                       "DTSTART:20240305T100000Z\n");
    const QList<ShootEvent> events = IcsParser::parseICS(text, QStringLiteral("Studio"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].title, QStringLiteral("First"));
    EXPECT_EQ(events[1].title, QStringLiteral("Second"));
}

TEST(IcsParser, NamesTheCalendarFromItsOwnProperty)
{
    struct Case {
        const char *why;
        QString text;
        std::optional<QString> name;
    };
    const Case cases[] = {
        {"calendar property", "BEGIN:VCALENDAR\nX-WR-CALNAME:Bookings\\, 2024\nEND:VCALENDAR",
         "Bookings, 2024"},
        {"folded and trimmed", "BEGIN:VCALENDAR\nX-WR-CALNAME:  Stu\n dio \nEND:VCALENDAR",
         "Studio"},
        {"an event's property is not the calendar's",
         "BEGIN:VCALENDAR\nBEGIN:VEVENT\nX-WR-CALNAME:Wrong\nEND:VEVENT\nEND:VCALENDAR",
         std::nullopt},
        {"empty name", "BEGIN:VCALENDAR\nX-WR-CALNAME:\nEND:VCALENDAR", std::nullopt},
        {"none", "BEGIN:VCALENDAR\nEND:VCALENDAR", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(IcsParser::calendarName(c.text), c.name);
    }
}

TEST(IcsParser, SurvivesHostileText)
{
    // Binary junk is not UTF-8 and is never parsed; junk that happens to decode parses to nothing
    // without harm.
    QByteArray junk(64 * 1024, '\0');
    QRandomGenerator generator(6);
    for (char &byte : junk)
        byte = static_cast<char>(generator.bounded(256));
    EXPECT_FALSE(IcsParser::decodeUtf8(junk));
    EXPECT_FALSE(IcsParser::decodeUtf8(QByteArray("caf\xe9")));
    EXPECT_EQ(IcsParser::decodeUtf8(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    EXPECT_TRUE(IcsParser::parseICS(QString::fromLatin1(junk), QStringLiteral("x")).isEmpty());

    // A huge summary and a huge run of folds are read whole.
    const QString huge(4 * 1024 * 1024, u'x');
    auto event =
        onlyEvent(calendarWith(QStringLiteral("DTSTART:20240315T100000Z\nSUMMARY:") + huge));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title.size(), huge.size());

    QString folded = QStringLiteral("DTSTART:20240315T100000Z\nSUMMARY:");
    for (int i = 0; i < 100000; ++i)
        folded += QStringLiteral("\n a");
    event = onlyEvent(calendarWith(folded));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title.size(), 100000);

    // Colons, semicolons and NULs in odd places.
    const QString odd = calendarWith(QStringLiteral("DTSTART;;;:20240315T100000Z\n:\n;:\n"
                                                    "SUMMARY;:a\nDTEND\u0000:x\n\u0000"));
    event = onlyEvent(odd);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->title, QStringLiteral("a"));
}

namespace {

// A calendar export with its own zones, the way calendar programs write them, and one event per
// given start ("TZID:yyyyMMddTHHmmss").
QString calendarWithZones(const QStringList &starts)
{
    QString text = QStringLiteral(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
        // Central European rules under a name no system knows.
        "BEGIN:VTIMEZONE\r\nTZID:Studio Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16011028T030000\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "END:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010325T020000\r\n"
        "RRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        // North American rules: second Sunday of March, first of November.
        "BEGIN:VTIMEZONE\r\nTZID:Client (Eastern)\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:20070311T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\nTZOFFSETFROM:-0500\r\nTZOFFSETTO:-0400\r\n"
        "END:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nDTSTART:20071104T020000\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\nTZOFFSETFROM:-0400\r\nTZOFFSETTO:-0500\r\n"
        "END:STANDARD\r\nEND:VTIMEZONE\r\n"
        // One fixed offset.
        "BEGIN:VTIMEZONE\r\nTZID:Venue\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0530\r\nTZOFFSETTO:+0530\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        // A name the system knows keeps the system's rules, whatever the file says.
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Paris\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
        "TZOFFSETFROM:+0900\r\nTZOFFSETTO:+0900\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n");
    for (const QString &start : starts) {
        const qsizetype colon = start.lastIndexOf(u':');
        text += QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:Shoot\r\nDTSTART;TZID=\"%1\":%2\r\n"
                               "END:VEVENT\r\n")
                    .arg(start.first(colon), start.sliced(colon + 1));
    }
    return text + QStringLiteral("END:VCALENDAR\r\n");
}

TEST(IcsParser, HonoursTimeZonesTheCalendarDefinesAcrossADaylightSavingChange)
{
    struct Case {
        const char *name;
        QString start;
        QDateTime expected;
    };
    const QList<Case> cases = {
        {"custom zone, winter", "Studio Time:20240330T100000", utcTime(2024, 3, 30, 9)},
        {"custom zone, the day summer time begins", "Studio Time:20240331T100000",
         utcTime(2024, 3, 31, 8)},
        {"custom zone, just before the change", "Studio Time:20240331T015900",
         utcTime(2024, 3, 31, 0, 59)},
        {"custom zone, a time the change skips reads as the moment after",
         "Studio Time:20240331T023000", utcTime(2024, 3, 31, 1, 30)},
        {"custom zone, summer", "Studio Time:20240715T100000", utcTime(2024, 7, 15, 8)},
        {"custom zone, the day summer time ends", "Studio Time:20241027T100000",
         utcTime(2024, 10, 27, 9)},
        {"custom zone, another year", "Studio Time:20260329T120000", utcTime(2026, 3, 29, 10)},
        {"second-Sunday rule, the day before", "Client (Eastern):20240309T120000",
         utcTime(2024, 3, 9, 17)},
        {"second-Sunday rule, the day of", "Client (Eastern):20240310T120000",
         utcTime(2024, 3, 10, 16)},
        {"first-Sunday rule, the day of", "Client (Eastern):20241103T120000",
         utcTime(2024, 11, 3, 17)},
        {"fixed offset", "Venue:20240101T100000", utcTime(2024, 1, 1, 4, 30)},
        {"a known name keeps the system's rules", "Europe/Paris:20240715T100000",
         utcTime(2024, 7, 15, 8)},
        {"a name defined nowhere is local time", "Nowhere:20240315T100000",
         local(2024, 3, 15, 10)},
    };
    QStringList starts;
    for (const Case &c : cases)
        starts.append(c.start);
    const QList<ShootEvent> events =
        IcsParser::parseICS(calendarWithZones(starts), QStringLiteral("Work"));
    ASSERT_EQ(events.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(events[i].start, cases[i].expected);
    }
}

} // namespace
