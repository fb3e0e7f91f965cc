/*
 * Exercises CalendarService against a local calendar store laid out as one folder per calendar
 * holding a calendar.ics file, and against ICS feeds served by a loopback HTTP server. Helpers
 * build minimal VCALENDAR text with UTC times and collect event titles. They also turn the
 * callback-based searches into blocking calls by pumping events until the handler fires. The
 * fixture wipes the store before and after every test, so each test starts with no calendars until
 * it writes one.
 */
#include "naming/CalendarService.h"
#include "support/QtPrinters.h"

#include "platform/ThreadPriority.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <ostream>

using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

// Every booking falls in one fixed month, so only day and time vary; UTC keeps local-zone shifts
// out when times are written to ICS and read back.
QDateTime utc(int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute, second), QTimeZone::utc());
}

struct Booking {
    QString title;
    QDateTime start;
    QDateTime end;
};

// Writes one VEVENT per booking with SUMMARY, DTSTART and DTEND in the basic UTC form ending in Z;
// for example, day 15 at 10:00 ends in T100000Z. The calendar name line is added only when a name
// is given, which lets tests see the folder name used instead.
QByteArray icsText(const QList<Booking> &bookings, const QString &calendarName = QString())
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (!calendarName.isEmpty())
        text += "X-WR-CALNAME:" + calendarName.toUtf8() + "\r\n";
    for (const Booking &booking : bookings) {
        text += "BEGIN:VEVENT\r\nSUMMARY:" + booking.title.toUtf8() + "\r\n";
        text +=
            "DTSTART:" + booking.start.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8() + "\r\n";
        text += "DTEND:" + booking.end.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8() + "\r\n";
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

QStringList titlesOf(const QList<ShootEvent> &events)
{
    QStringList titles;
    for (const ShootEvent &event : events)
        titles.append(event.title);
    return titles;
}

using Search = std::function<void(QObject *, CalendarService::EventsHandler)>;

// The local QObject is the receiver context for the answer and lives until this function returns.
// waitUntil spins the event loop until the handler stores a result, and on timeout the expectation
// fails and an empty list is returned.
QList<ShootEvent> awaitEvents(const Search &search)
{
    QObject context;
    std::optional<QList<ShootEvent>> result;
    search(&context, [&result](QList<ShootEvent> events) { result = std::move(events); });
    EXPECT_TRUE(waitUntil([&result] { return result.has_value(); }));
    return result.value_or(QList<ShootEvent>());
}

// The desktop's local calendar store in the test's own XDG_DATA_HOME, emptied around each test.
class CalendarServiceTest : public ::testing::Test {
protected:
    // Clearing the store both before and after keeps calendars from one test out of the next.
    void SetUp() override { QDir(storeRoot()).removeRecursively(); }
    void TearDown() override { QDir(storeRoot()).removeRecursively(); }

    static QString storeRoot()
    {
        // The root sits under the generic data location, so it follows whatever XDG_DATA_HOME the
        // test run sets.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
               QStringLiteral("/evolution/calendar");
    }

    // ASSERT macros in a void helper return only from the helper, so a failed write stops the
    // write but not the calling test.
    static void writeCalendar(const QString &folder, const QByteArray &contents)
    {
        ASSERT_TRUE(QDir().mkpath(storeRoot() + u'/' + folder));
        QFile file(storeRoot() + u'/' + folder + QStringLiteral("/calendar.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(contents), contents.size());
    }

    // Only the name and URL text are set; the URL may be any string, including one that is not a
    // link.
    static ICSFeed feed(const QString &name, const QUrl &url)
    {
        ICSFeed feed;
        feed.name = name;
        feed.urlString = url.toString();
        return feed;
    }
};

} // namespace

TEST_F(CalendarServiceTest, ReadsTheCalendarsOfTheLocalStore)
{
    // With no store folder, the service reports restricted access and finds no calendars or
    // events.
    const CalendarService service;
    EXPECT_EQ(service.authorizationStatus(), CalendarService::AuthorizationStatus::restricted);
    EXPECT_TRUE(service.calendars().isEmpty());
    EXPECT_TRUE(service.eventKitEvents(utc(1, 0), utc(31, 0)).isEmpty());

    writeCalendar(QStringLiteral("a1b2"),
                  icsText({{QStringLiteral("Smith Wedding"), utc(15, 10), utc(15, 18)},
                           {QStringLiteral("Next month"), utc(30, 10), utc(30, 11)}},
                          QStringLiteral("Personal")));
    // A file of non-calendar bytes still counts as a calendar named after its folder, while the
    // folder without a calendar.ics is skipped.
    writeCalendar(QStringLiteral("binary"), QByteArray("\xff\xfe\x00junk", 7));
    writeCalendar(QStringLiteral("work"),
                  icsText({{QStringLiteral("Jones Portraits"), utc(15, 9), utc(15, 10)}}));
    ASSERT_TRUE(QDir().mkpath(storeRoot() + QStringLiteral("/no-file-here")));

    EXPECT_EQ(service.authorizationStatus(), CalendarService::AuthorizationStatus::fullAccess);
    QStringList names;
    for (const auto &calendar : service.calendars())
        names.append(calendar.name);
    // Each calendar is named by X-WR-CALNAME when present and by its folder otherwise; the list
    // here matches the folders' name order.
    EXPECT_EQ(names, (QStringList{"Personal", "binary", "work"}));

    // Events come calendar by calendar rather than merged by time, so the Personal 10:00 event
    // precedes the work 09:00 one; the day-30 event lies outside the range and is left out.
    const QList<ShootEvent> events = service.eventKitEvents(utc(15, 0), utc(16, 0));
    EXPECT_EQ(titlesOf(events), (QStringList{"Smith Wedding", "Jones Portraits"}));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].calendarName, QStringLiteral("Personal"));
    EXPECT_EQ(events[1].calendarName, QStringLiteral("work"));
}

TEST_F(CalendarServiceTest, GrantsAccessOnlyToAStoreThatExists)
{
    const CalendarService service;
    // Wraps the asynchronous access request in a blocking call with its own context object; the
    // answer counts as false if the callback never arrives.
    const auto ask = [&service] {
        QObject context;
        std::optional<bool> granted;
        service.requestEventKitAccess(&context, [&granted](bool answer) { granted = answer; });
        EXPECT_TRUE(waitUntil([&granted] { return granted.has_value(); }));
        return granted.value_or(false);
    };
    // Access is refused while the store is missing and granted once any calendar folder exists,
    // even one with no events.
    EXPECT_FALSE(ask());
    writeCalendar(QStringLiteral("system"), icsText({}));
    EXPECT_TRUE(ask());
}

TEST_F(CalendarServiceTest, SearchesAroundASpanWithMarginsAndDropsRepeats)
{
    // The span is 15 March 12:00 to 14:00 UTC; the search reaches from 06:00 to 20:00.
    writeCalendar(QStringLiteral("system"),
                  icsText({{QStringLiteral("Three hours before"), utc(15, 8), utc(15, 9)},
                           {QStringLiteral("Seven hours before"), utc(15, 4), utc(15, 5)},
                           {QStringLiteral("Smith Wedding"), utc(15, 13), utc(15, 18)}},
                          QStringLiteral("Personal")));
    // The feeds are a good one, a failing one, one whose URL is not a link, and a second good one,
    // showing that a bad feed is skipped without stopping later ones.
    LoopbackHttpServer server;
    CannedReply first;
    // The first feed repeats the local event in lower case with the same times, adds a copy
    // starting one second later, and adds an event on the next day outside the search.
    first.body = icsText({{QStringLiteral("smith wedding"), utc(15, 13), utc(15, 18)},
                          {QStringLiteral("Smith Wedding"), utc(15, 13, 0, 1), utc(15, 18)},
                          {QStringLiteral("Tomorrow"), utc(16, 10), utc(16, 11)}});
    server.setReply("GET", "/first.ics", first);
    CannedReply broken;
    broken.status = 503;
    server.setReply("GET", "/broken.ics", broken);
    CannedReply second;
    second.body = icsText({{QStringLiteral("Evening gig"), utc(15, 19), utc(15, 23)}});
    server.setReply("GET", "/second.ics", second);
    const QList<ICSFeed> feeds{
        feed(QStringLiteral("First"), server.url(QStringLiteral("/first.ics"))),
        feed(QStringLiteral("Broken"), server.url(QStringLiteral("/broken.ics"))),
        feed(QStringLiteral("Not a link"), QUrl(QStringLiteral("abc"))),
        feed(QStringLiteral("Second"), server.url(QStringLiteral("/second.ics")))};
    const CalendarService service;

    const QList<ShootEvent> events = awaitEvents([&](QObject *context, auto done) {
        service.eventsAround(utc(15, 12), utc(15, 14), true, feeds, context, done);
    });
    // The lower-case feed copy of the local event is dropped as a repeat, because title case is
    // ignored and the times match, while the copy starting one second later stays. Results keep
    // source order: the local store first, then the feeds in list order.
    EXPECT_EQ(titlesOf(events),
              (QStringList{"Three hours before", "Smith Wedding", "Smith Wedding", "Evening gig"}));
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[1].calendarName, QStringLiteral("Personal")); // the first copy wins
    EXPECT_EQ(events[2].calendarName, QStringLiteral("First"));
    EXPECT_EQ(events[2].start, utc(15, 13, 0, 1));
    EXPECT_EQ(events[3].calendarName, QStringLiteral("Second"));

    // Feeds are fetched one after the other, in list order.
    QStringList paths;
    for (const auto &request : server.requests())
        paths.append(QString::fromUtf8(request.path()));
    EXPECT_EQ(paths, (QStringList{"/first.ics", "/broken.ics", "/second.ics"}));

    // Without the local store only the feeds count; with no source at all nothing is found.
    EXPECT_EQ(titlesOf(awaitEvents([&](QObject *context, auto done) {
                  // Without the local store, the lower-case copy has nothing earlier to repeat, so
                  // it is kept beside the one-second-later copy.
                  service.eventsAround(utc(15, 12), utc(15, 14), false, feeds, context, done);
              })),
              (QStringList{"smith wedding", "Smith Wedding", "Evening gig"}));
    // With neither the store nor any feed, the handler still fires, with an empty list.
    EXPECT_TRUE(awaitEvents([&](QObject *context, auto done) {
                    service.eventsAround(utc(15, 12), utc(15, 14), false, {}, context, done);
                }).isEmpty());
}

TEST_F(CalendarServiceTest, ListsUpcomingEventsThatHaveNotEnded)
{
    // Now is 15 March 12:00 UTC.
    writeCalendar(QStringLiteral("system"),
                  icsText({{QStringLiteral("Next week"), utc(22, 10), utc(22, 12)},
                           {QStringLiteral("Started yesterday"), utc(14, 12), utc(15, 13)},
                           {QStringLiteral("Ended an hour ago"), utc(15, 9), utc(15, 11)},
                           {QStringLiteral("Tonight"), utc(15, 17), utc(15, 19)},
                           {QStringLiteral("Also tonight"), utc(15, 17), utc(15, 18)}}));
    CalendarService::Options options;
    // Injecting the clock fixes "now" for the service without depending on the system time.
    options.now = [] { return utc(15, 12); };
    const CalendarService service(options);

    // An event counts while it has not ended, so the one that began the day before and ends at
    // 13:00 leads, and the one that ended at 11:00 is gone. The two 17:00 events appear in the
    // order the file lists them.
    EXPECT_EQ(titlesOf(awaitEvents([&](QObject *context, auto done) {
                  service.upcomingEvents(31, true, {}, context, done);
              })),
              (QStringList{"Started yesterday", "Tonight", "Also tonight", "Next week"}));
    // A horizon of zero days still includes events later the same day but drops the one a week
    // away.
    EXPECT_EQ(titlesOf(awaitEvents([&](QObject *context, auto done) {
                  service.upcomingEvents(0, true, {}, context, done);
              })),
              (QStringList{"Started yesterday", "Tonight", "Also tonight"}));
}

TEST_F(CalendarServiceTest, DropsTheAnswerWhenTheCallerHasGone)
{
    writeCalendar(QStringLiteral("system"),
                  icsText({{QStringLiteral("Smith Wedding"), utc(15, 13), utc(15, 18)}}));
    const CalendarService service;
    bool answered = false;
    {
        // The context is destroyed right after the call returns, before any answer can come back
        // through the event loop.
        QObject context;
        service.eventsAround(utc(15, 12), utc(15, 14), true, {}, &context,
                             [&answered](QList<ShootEvent>) { answered = true; });
    }
    // Waiting for the worker pool and then pumping events twice gives any queued answer the chance
    // to arrive; the handler must stay silent because its context is gone.
    platform::workPool().waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(CalendarServiceKeywords, DropsEventsWhoseTitleHoldsAKeyword)
{
    // Every event carries the matching word in its location and calendar name, and one also has it
    // in its notes, so only a title match can explain a dropped event.
    const auto event = [](const QString &title, const QString &notes = QString()) {
        ShootEvent e;
        e.title = title;
        if (!notes.isEmpty())
            e.notes = notes;
        e.location = QStringLiteral("wedding venue");
        e.calendarName = QStringLiteral("wedding");
        return e;
    };
    const QList<ShootEvent> events{
        event(QStringLiteral("Smith WEDDING")), event(QStringLiteral("Wedding fair")),
        event(QStringLiteral("Portraits"), QStringLiteral("after the wedding")),
        event(QStringLiteral("Viewing: Mill"))};
    struct Case {
        const char *why;
        QStringList keywords;
        QStringList kept;
    };
    // Keywords match titles as substrings in any case. Blank keywords made of spaces or tabs are
    // ignored and surrounding spaces are trimmed, but a trailing line break stays part of the
    // keyword, so it matches no title.
    const Case cases[] = {
        {"no keywords", {}, {"Smith WEDDING", "Wedding fair", "Portraits", "Viewing: Mill"}},
        {"empty and blank keywords",
         {"", "   ", "\t"},
         {"Smith WEDDING", "Wedding fair", "Portraits", "Viewing: Mill"}},
        {"any case, titles only", {"wed"}, {"Portraits", "Viewing: Mill"}},
        {"trimmed of spaces", {"  viewing "}, {"Smith WEDDING", "Wedding fair", "Portraits"}},
        {"several keywords", {"FAIR", "mill"}, {"Smith WEDDING", "Portraits"}},
        {"a line break is part of the keyword",
         {"wed\n"},
         {"Smith WEDDING", "Wedding fair", "Portraits", "Viewing: Mill"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(titlesOf(CalendarService::excludingKeywords(events, c.keywords)), c.kept);
    }
}
