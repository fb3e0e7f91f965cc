// The booking preview: the next month read from a local calendar store and a loopback feed,
// likely bookings first, the user's non-shoot words left out, moving through the candidates, and
// loads whose page or wizard is gone before they answer.
#include "WizardFixture.h"

#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "ui/kit/AccentButtonStyle.h"
#include "ui/wizard/BookingPreview.h"
#include "ui/wizard/WizardComponents.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace wizardtest;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::waitUntil;

namespace {

// One event as the helpers below write it into an iCalendar text. For an all-day event only the
// dates of start and end are written, so end should be the midnight after the last day; the times
// are then ignored.
struct Booking {
    QString title;
    QDateTime start;
    QDateTime end;
    bool allDay = false;
};

// Converts to UTC before formatting, so the reader sees the same instant whatever the local zone
// is. A 14:00 local moment in a zone one hour ahead of UTC is written with T130000Z.
QByteArray stamp(const QDateTime &moment)
{
    return moment.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'").toUtf8();
}

// Builds a minimal calendar with CRLF line ends. The calendar name header is written only when a
// name is given. Without it, the tests expect the page to show the store folder's name ("personal"
// below). With it, they expect the header's name ("Studio" in the nothing-found test).
QByteArray icsText(const QList<Booking> &bookings, const QString &calendarName = {})
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    if (!calendarName.isEmpty())
        text += "X-WR-CALNAME:" + calendarName.toUtf8() + "\r\n";
    for (const Booking &booking : bookings) {
        text += "BEGIN:VEVENT\r\nSUMMARY:" + booking.title.toUtf8() + "\r\n";
        // All-day events are written as VALUE=DATE with bare dates; timed events are written as
        // UTC stamps.
        if (booking.allDay) {
            text += "DTSTART;VALUE=DATE:" + booking.start.date().toString(u"yyyyMMdd").toUtf8() + "\r\n";
            text += "DTEND;VALUE=DATE:" + booking.end.date().toString(u"yyyyMMdd").toUtf8() + "\r\n";
        } else {
            text += "DTSTART:" + stamp(booking.start) + "\r\nDTEND:" + stamp(booking.end) + "\r\n";
        }
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// A calendar of the local store the wizard's calendar service reads.
void writeCalendar(WizardWorld &world, const QString &folder, const QByteArray &contents)
{
    // The file goes to calendars/<folder>/calendar.ics under the world's folder, the layout these
    // tests expect the local store reader to scan. The ASSERTs only return from this void helper,
    // not from the calling test.
    const QString dir = world.folder.filePath(QStringLiteral("calendars/") + folder);
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile file(dir + QStringLiteral("/calendar.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Comparing the count written with the size catches a short write. The QFile destructor closes
    // and flushes the file before the wizard reads it.
    ASSERT_EQ(file.write(contents), contents.size());
}

// Keeps the events' order, so a candidate order can be compared as one list.
QStringList titlesOf(const QList<ShootEvent> &events)
{
    QStringList titles;
    for (const ShootEvent &event : events)
        titles.append(event.title);
    return titles;
}

// Each lookup goes through view.page() at call time, so it sees whichever page the view shows
// then. A name that is not found gives null, which the accessors dereference without a check.
struct PreviewPage {
    SetupWizardView &view;

    QWidget *find(const char *name) const
    {
        return view.page()->findChild<QWidget *>(QString::fromLatin1(name));
    }
    bool loadingShown() const { return find("readingCalendar")->isVisible(); }
    bool bookingShown() const { return find("bookingShown")->isVisible(); }
    bool nothingShown() const { return find("noEventsFound")->isVisible(); }
    // Assumes the named widget is a QLabel.
    QString text(const char *name) const { return static_cast<QLabel *>(find(name))->text(); }
    AccentButtonStyle *showNext() const
    {
        return view.page()->findChild<AccentButtonStyle *>(QStringLiteral("showNextEvent"));
    }
};

// Waits until loadingEvents drops and returns false on timeout, which callers ASSERT. If no load
// was started, it is already true.
bool loaded(SetupWizardView &view)
{
    return waitUntil([&view] { return !view.wizardState().loadingEvents; });
}

} // namespace

TEST(BookingPreview, LikelyBookingsComeFirstAndNonShootWordsAreLeftOut)
{
    // Each case lists events relative to world.now and the candidate titles in the order expected.
    struct Case {
        const char *what;
        // Days from now, start hour, length in hours; all day when the length is 0.
        struct Event {
            const char *title;
            int day;
            double hour;
            double hours;
        };
        std::vector<Event> events;
        QStringList candidates;
    };
    // The expected orders show the rule: timed events without non-shoot words come first, in start
    // order, and are followed by all-day and non-shoot events. The fifth case relies on world.now
    // lying between 08:00 and 10:00 of its day, and on day 40 falling outside the month that is
    // read.
    const std::vector<Case> cases = {
        {"timed bookings, then all-day and non-shoot events",
         {{"Smith wedding", 3, 14, 4}, {"Day off", 1, 0, 0}, {"Lunch with Anna", 1, 12, 1},
          {"Jones portraits", 7, 10, 2}},
         {"Smith wedding", "Jones portraits", "Day off", "Lunch with Anna"}},
        {"an all-day wedding goes behind every timed booking",
         {{"Wedding", 1, 0, 0}, {"Portraits", 5, 10, 1}, {"Headshots", 9, 10, 1}},
         {"Portraits", "Headshots", "Wedding"}},
        {"non-shoot words are found in any case and inside words",
         {{"BIRTHDAY shoot", 1, 10, 1}, {"Cleaver family portraits", 2, 10, 1},
          {"Smith wedding", 3, 10, 1}},
         {"Smith wedding", "BIRTHDAY shoot", "Cleaver family portraits"}},
        {"the user's non-shoot words leave events out altogether",
         {{"Viewing, Smith family", 1, 10, 1}, {"Smith wedding", 2, 10, 1}},
         {"Smith wedding"}},
        {"a booking under way is shown, one that is over is not, next month's neither",
         {{"Earlier call", 0, 6, 2}, {"Running session", 0, 8, 2}, {"Far away", 40, 10, 1}},
         {"Running session"}},
        {"only non-shoot events: the first of them is shown",
         {{"Holiday", 2, 0, 0}, {"Dentist reminder", 1, 15, 1}},
         {"Dentist reminder", "Holiday"}},
    };
    for (const Case &c : cases) {
        WizardWorld world;
        QList<Booking> bookings;
        for (const auto &e : c.events) {
            // Local midnight of the day e.day days after now.
            const QDateTime day(world.now.date().addDays(e.day), QTime(0, 0));
            // A length of 0 makes an all-day event ending at the next midnight. Otherwise the
            // fractional hours become seconds, so 10.5 would be 37800 s after midnight.
            if (e.hours == 0)
                bookings.append({QString::fromUtf8(e.title), day, day.addDays(1), true});
            else
                bookings.append({QString::fromUtf8(e.title), day.addSecs(qint64(e.hour * 3600)),
                                 day.addSecs(qint64((e.hour + e.hours) * 3600))});
        }
        // The folder is written with no calendar name header, which is why the page is expected to
        // show "personal".
        writeCalendar(world, QStringLiteral("personal"), icsText(bookings));
        world.settings.set(sk::useEventKit, true);
        auto view = world.open();
        WizardWorld::onStep(*view, Step::calendarPreview);
        ASSERT_TRUE(loaded(*view)) << c.what;
        EXPECT_EQ(titlesOf(view->wizardState().candidates), c.candidates) << c.what;
        EXPECT_EQ(view->wizardState().candidateIndex, 0) << c.what;
        PreviewPage page{*view};
        EXPECT_TRUE(page.bookingShown()) << c.what;
        EXPECT_EQ(page.text("bookingTitle"), c.candidates.first()) << c.what;
        EXPECT_EQ(page.text("bookingCalendar"), QStringLiteral("personal")) << c.what;
        // Showing the next candidate is only possible when there is more than one candidate.
        EXPECT_EQ(page.showNext()->isEnabled(), c.candidates.size() > 1) << c.what;
        EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Yes, that's a booking")) << c.what;
    }
}

TEST(BookingPreview, OrderingRuleOnItsOwn)
{
    // The events carry no times, so the order depends only on all-day and title words. The plain
    // timed title comes first, then the timed title with a non-shoot word, then the all-day one.
    ShootEvent timed;
    timed.title = QStringLiteral("Time Off request");
    ShootEvent allDay;
    allDay.title = QStringLiteral("Smith wedding");
    allDay.isAllDay = true;
    ShootEvent booking;
    booking.title = QStringLiteral("Jones portraits");
    EXPECT_EQ(titlesOf(wizard::likelyBookingsFirst({timed, allDay, booking})),
              (QStringList{"Jones portraits", "Time Off request", "Smith wedding"}));
    // The built-in word list holds seven entries. Changing it fails here, and the cases above may
    // then change too.
    EXPECT_EQ(wizard::nonShootWords().size(), 7);
}

TEST(BookingPreview, FeedFromTheCalendarStepLoadsShowsAndSteps)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    WizardWorld world;
    const QDateTime day(world.now.date(), QTime(0, 0));
    // "Album meeting…" is later dropped by the user's keyword. "Lunch…" stays but goes behind both
    // timed bookings.
    const QList<Booking> bookings = {
        {QStringLiteral("Smith wedding"), day.addDays(3).addSecs(14 * 3600),
         day.addDays(3).addSecs(20 * 3600)},
        {QStringLiteral("Jones family portraits at Clifton Suspension Bridge and the harbour"),
         day.addDays(5).addSecs(10 * 3600), day.addDays(5).addSecs(12 * 3600)},
        {QStringLiteral("Lunch with Anna"), day.addDays(1).addSecs(12 * 3600),
         day.addDays(1).addSecs(13 * 3600)},
        {QStringLiteral("Album meeting with the Smiths"), day.addDays(2).addSecs(9 * 3600),
         day.addDays(2).addSecs(10 * 3600)},
    };
    CannedReply feed;
    feed.body = icsText(bookings);
    // A held reply is kept back until releaseHeldReplies, so the loading state can be seen.
    feed.hold = true;
    server.setReply("GET", "/studio.ics", feed);

    auto view = world.open();
    auto &state = view->wizardState();
    WizardWorld::pressNext(*view);
    // The link card is chosen and the feed fields are typed on the calendar step. Pressing Next
    // then writes the feed into the settings and starts the load.
    view->page()->findChild<wizard::ChoiceCard *>(QStringLiteral("calendarLinkCard"))->click();
    QTest::keyClicks(view->page()->findChild<QLineEdit *>(QStringLiteral("icsName")),
                     QStringLiteral("Studio"));
    QTest::keyClicks(view->page()->findChild<QLineEdit *>(QStringLiteral("icsURL")),
                     server.url(QStringLiteral("/studio.ics")).toString());
    WizardWorld::pressNext(*view);
    ASSERT_EQ(state.step, Step::calendarPreview);

    // The feed is held back: the page reads the calendar and Next waits.
    PreviewPage page{*view};
    EXPECT_TRUE(state.loadingEvents);
    EXPECT_TRUE(page.loadingShown());
    EXPECT_FALSE(page.bookingShown());
    EXPECT_FALSE(page.nothingShown());
    EXPECT_FALSE(view->nextButton()->isEnabled());
    // Waiting for the request to arrive ensures the later release reaches it.
    ASSERT_TRUE(waitUntil([&server] { return server.requests().size() == 1; }));
    shoot(*view, QStringLiteral("booking-preview-loading"));

    // The user's own words are read once the events are in.
    world.settings.set(sk::excludeKeywords, QStringList{QStringLiteral(" Meeting\t"), QString()});
    server.releaseHeldReplies();
    ASSERT_TRUE(loaded(*view));
    EXPECT_EQ(titlesOf(state.candidates),
              (QStringList{"Smith wedding", bookings[1].title, "Lunch with Anna"}));
    EXPECT_TRUE(page.bookingShown());
    EXPECT_FALSE(page.loadingShown());
    EXPECT_EQ(page.text("bookingTitle"), QStringLiteral("Smith wedding"));
    EXPECT_EQ(page.text("bookingStart"), wizard::longDateFormatter(bookings[0].start));
    EXPECT_EQ(page.text("bookingCalendar"), QStringLiteral("Studio"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Yes, that's a booking"));
    EXPECT_TRUE(page.showNext()->isEnabled());
    shoot(*view, QStringLiteral("booking-preview-shown"));

    // With three candidates, the index goes to 1, to 2, wraps to 0, and the last click leaves it
    // at 1.
    page.showNext()->click();
    EXPECT_EQ(state.candidateIndex, 1);
    EXPECT_EQ(page.text("bookingTitle"), bookings[1].title);
    shoot(*view, QStringLiteral("booking-preview-long-title"));
    page.showNext()->click();
    page.showNext()->click();
    EXPECT_EQ(state.candidateIndex, 0);
    page.showNext()->click();

    // Next keeps the booking on show; Back shows it again without reading the calendar again.
    WizardWorld::pressNext(*view);
    EXPECT_EQ(state.step, Step::notAShoot);
    EXPECT_EQ(state.currentCandidate()->title, bookings[1].title);
    view->backButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state.step, Step::calendarPreview);
    PreviewPage back{*view};
    EXPECT_FALSE(state.loadingEvents);
    EXPECT_EQ(back.text("bookingTitle"), bookings[1].title);
    // A second pass through the event loop gives any new request time to appear. The count stays
    // at one because the candidates are not empty.
    QApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(BookingPreview, NothingFoundLetsTheWizardGoOn)
{
    WizardWorld world;
    // No calendars folder exists, and the feed link cannot be fetched. Both sources fail, yet the
    // load still ends, with an empty list.
    world.settings.set(sk::useEventKit, true); // no local store here: nothing can be read
    world.settings.set(sk::icsFeeds, QList<ICSFeed>{{QUuid::createUuid(), QStringLiteral("Bad"),
                                                     QStringLiteral("not a link")}});
    auto view = world.open();
    WizardWorld::onStep(*view, Step::calendarPreview);
    ASSERT_TRUE(loaded(*view));
    PreviewPage page{*view};
    EXPECT_TRUE(page.nothingShown());
    EXPECT_FALSE(page.bookingShown());
    EXPECT_TRUE(view->wizardState().candidates.isEmpty());
    // With nothing found, Next reads "Continue" and stays enabled, so the wizard can still go on.
    EXPECT_EQ(view->nextButton()->text(), QStringLiteral("Continue"));
    EXPECT_TRUE(view->nextButton()->isEnabled());
    shoot(*view, QStringLiteral("booking-preview-nothing-found"));

    // Leaving and coming back with nothing found reads the calendar again.
    WizardWorld::onStep(*view, Step::notAShoot);
    writeCalendar(world, QStringLiteral("studio"),
                  icsText({{QStringLiteral("Smith wedding"), world.now.addDays(2),
                            world.now.addDays(2).addSecs(3600)}},
                          QStringLiteral("Studio")));
    WizardWorld::onStep(*view, Step::calendarPreview);
    ASSERT_TRUE(loaded(*view));
    PreviewPage again{*view};
    EXPECT_EQ(again.text("bookingTitle"), QStringLiteral("Smith wedding"));
    EXPECT_EQ(again.text("bookingCalendar"), QStringLiteral("Studio"));
    // A single candidate leaves showing the next one disabled.
    EXPECT_FALSE(again.showNext()->isEnabled());
}

TEST(BookingPreview, LoadsWhosePageOrWizardIsGoneAreDropped)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    WizardWorld world;
    CannedReply feed;
    feed.body = icsText({{QStringLiteral("Smith wedding"), world.now.addDays(2),
                          world.now.addDays(2).addSecs(3600)}});
    feed.hold = true;
    server.setReply("GET", "/studio.ics", feed);
    const ICSFeed studio{QUuid::createUuid(), QStringLiteral("Studio"),
                         server.url(QStringLiteral("/studio.ics")).toString()};
    // With the local store off, each load makes exactly one feed request, so the request counts
    // below are exact.
    world.settings.set(sk::useEventKit, false);
    world.settings.set(sk::icsFeeds, QList<ICSFeed>{studio});

    // A search of our own over the same held feed tells when the held replies have been read.
    const auto readAlongside = [&world, &studio](QObject *context, bool *done) {
        world.calendar.upcomingEvents(31, false, {studio}, context,
                                      [done](QList<ShootEvent>) { *done = true; });
    };

    {
        // The page is left while the feed downloads: its answer is not applied.
        auto view = world.open();
        auto &state = view->wizardState();
        // The history is set so that Back leads to the calendar step.
        state.history = {Step::welcome, Step::calendarSource};
        WizardWorld::onStep(*view, Step::calendarPreview);
        ASSERT_TRUE(state.loadingEvents);
        QObject probe;
        bool probeDone = false;
        readAlongside(&probe, &probeDone);
        // Two requests are expected: the page's and the probe's.
        ASSERT_TRUE(waitUntil([&server] { return server.requests().size() == 2; }));
        view->backButton()->click();
        // The left page goes as soon as control is back in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(state.step, Step::calendarSource);
        EXPECT_FALSE(state.loadingEvents);
        server.releaseHeldReplies();
        ASSERT_TRUE(waitUntil([&probeDone] { return probeDone; }));
        // Any queued delivery runs here; the candidates must stay empty.
        QApplication::processEvents();
        EXPECT_TRUE(state.candidates.isEmpty());
        EXPECT_FALSE(state.loadingEvents);
    }
    {
        // The wizard is closed and destroyed while the feed downloads.
        auto view = world.open();
        WizardWorld::onStep(*view, Step::calendarPreview);
        ASSERT_TRUE(view->wizardState().loadingEvents);
        QObject probe;
        bool probeDone = false;
        readAlongside(&probe, &probeDone);
        // The server's count carries over from the block above, so the page and probe requests
        // bring it to four.
        ASSERT_TRUE(waitUntil([&server] { return server.requests().size() == 4; }));
        view->close();
        // The wizard is destroyed while its reply is still pending. Passing here means the late
        // delivery is not applied to it.
        view.reset();
        server.releaseHeldReplies();
        ASSERT_TRUE(waitUntil([&probeDone] { return probeDone; }));
        QApplication::processEvents();
    }
    // The settings are as the wizard left them; a new wizard reads the feed afresh.
    EXPECT_EQ(world.settings.get(sk::icsFeeds), QList<ICSFeed>{studio});
    // A copy that is not held, so the new wizard gets its answer at once.
    CannedReply answered = feed;
    answered.hold = false;
    server.setReply("GET", "/studio.ics", answered);
    auto view = world.open();
    WizardWorld::onStep(*view, Step::calendarPreview);
    ASSERT_TRUE(loaded(*view));
    EXPECT_EQ(titlesOf(view->wizardState().candidates), QStringList{"Smith wedding"});
}
