/*
 * Checks how NamingService turns a capture window into a folder-name suggestion: pure rules for
 * picking the best booking, spotting a shoot type, cleaning a name and merging a model reply, then
 * whole runs driven by the engine setting. The fixture wires settings held in memory, a fake
 * calendar that records each queried window, a fake keyword filter and a loopback HTTPS server
 * standing in for the Messages API, so each test can count model requests. A run returns a future
 * that resultOf waits on, and each suggestion names its origin, which is how the fallbacks are
 * told apart. Two tests use the real calendar service, reading a local store file or an ICS feed.
 */
#include "naming/NamingService.h"

#include "FutureWait.h"
#include "model/AppSettings.h"
#include "platform/DefaultsStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::TestCertificates;
namespace k = settingkeys;

// Readable failures.
void PrintTo(const NamingService::Suggestion &s, std::ostream *out)
{
    *out << "{" << s.name.toStdString() << " | " << s.origin.toStdString() << " | "
         << s.type.value_or(QStringLiteral("(no type)")).toStdString();
    // Extras print as key=value in the map's iteration order.
    for (auto extra = s.extras.cbegin(); extra != s.extras.cend(); ++extra)
        *out << " | " << extra.key().toStdString() << "=" << extra.value().toStdString();
    *out << "}";
}

namespace {

using Suggestion = NamingService::Suggestion;

// All times fall on one day; the seconds argument lets overlap cases differ by under a minute.
QDateTime at(int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2024, 3, 15), QTime(hour, minute, second));
}

// The capture window most tests use: one hour from 10:00.
const FileCopier::CaptureWindow tenToEleven{at(10), at(11)};

// With the defaults a timed booking covers tenToEleven exactly.
ShootEvent booking(const QString &title, QDateTime start = at(10), QDateTime end = at(11),
                   bool allDay = false)
{
    ShootEvent event;
    event.title = title;
    event.start = std::move(start);
    event.end = std::move(end);
    event.isAllDay = allDay;
    event.calendarName = QStringLiteral("Work");
    return event;
}

ShootEvent withNotes(ShootEvent event, const QString &notes)
{
    event.notes = notes;
    return event;
}

NamingExample correction(const QString &eventTitle, const QString &name)
{
    NamingExample example;
    example.eventTitle = eventTitle;
    example.name = name;
    return example;
}

NamingField roomField()
{
    NamingField field;
    field.label = QStringLiteral("Room");
    field.example = QStringLiteral("Room: STUDIO");
    return field;
}

// Shapes a body as the service reads it, a content array holding one text block; status lets a
// case send an error with the same body.
CannedReply modelReply(const QString &text, int status = 200)
{
    const QJsonObject content{{"type", "text"}, {"text", text}};
    CannedReply reply;
    reply.status = status;
    reply.body = QJsonDocument(QJsonObject{{"content", QJsonArray{content}}}).toJson();
    return reply;
}

// A suggestion run against settings in memory, a table of bookings and the test's own Messages
// API server.
class NamingServiceTest : public ::testing::Test {
protected:
    // AppSettings reads and writes through the in-memory store, so each test starts from defaults.
    NamingServiceTest() : settings(store) {}

    // A fresh service per call picks up whatever settings the test has just set.
    NamingService service(std::optional<QString> key = QStringLiteral("sk-test"))
    {
        NamingService::Services services;
        services.settings = &settings;
        // Stands in for the calendar: records each window asked for and returns the test's
        // calendar list at once, ignoring the other arguments.
        services.events = [this](const FileCopier::CaptureWindow &window, bool,
                                 const QList<ICSFeed> &) {
            queriedWindows.append(window);
            return QtFuture::makeReadyFuture(calendar);
        };
        // Drops each booking whose title contains any keyword, ignoring case, and keeps the rest
        // in order.
        services.excludingKeywords = [](const QList<ShootEvent> &events,
                                        const QStringList &keywords) {
            QList<ShootEvent> kept;
            for (const ShootEvent &event : events)
                if (std::none_of(keywords.begin(), keywords.end(), [&](const QString &word) {
                        return event.title.contains(word, Qt::CaseInsensitive);
                    }))
                    kept.append(event);
            return kept;
        };
        services.claude.baseUrl = server.url(QString());
        services.claude.timeout = 2s;
        services.claude.tls = TestCertificates::shared().clientConfiguration();
        // The key is read through a callback; an empty optional means no key is set.
        services.claude.apiKey = [key] { return key; };
        return NamingService(services);
    }

    // Waits for one run over tenToEleven, optionally with a booking the user chose.
    std::optional<Suggestion> suggest(const std::optional<ShootEvent> &chosen = std::nullopt,
                                      std::optional<QString> key = QStringLiteral("sk-test"))
    {
        return namingtest::resultOf(service(key).suggest(tenToEleven, chosen));
    }

    // Counts every request the loopback server received, across all runs in the test.
    qsizetype modelRequests() const { return server.requests().size(); }

    MemoryDefaultsStore store;
    AppSettings settings;
    QList<ShootEvent> calendar;
    QList<FileCopier::CaptureWindow> queriedWindows;
    // Serves with the shared test certificate, which the client configuration above is built to
    // accept.
    LoopbackHttpServer server{TestCertificates::shared().server().serverConfiguration()};
};

} // namespace

TEST(NamingServiceRules, BestEventPrefersOverlapAndTimedBookings)
{
    const ShootEvent a = booking("A", at(9), at(10, 30));
    const ShootEvent b = booking("B", at(10, 15), at(12));
    const ShootEvent allDay = booking("All day", at(0), at(23, 59, 59), true);
    // Starts 100 s after 10:00, so it overlaps the window for 3500 s.
    const ShootEvent nearlyAll = booking("Timed", at(10, 1, 40), at(12));
    const ShootEvent early = booking("Early", at(7), at(8));
    const ShootEvent late = booking("Late", at(13), at(14));
    const ShootEvent allDayElsewhere =
        booking("Other day", at(0).addDays(1), at(0).addDays(2), true);
    const ShootEvent allDayElsewhere2 =
        booking("Other day 2", at(0).addDays(3), at(0).addDays(4), true);
    const ShootEvent sameAsA = booking("A again", at(9), at(10, 30));
    // Overlaps 10:00 to 10:31, 1860 s, exactly 60 s more than a's 1800 s.
    const ShootEvent sixtyMore = booking("All day, 60 s more", at(9), at(10, 31), true);
    // Overlap is counted in seconds and a timed booking gets 60 s more than an all-day one: 3500 +
    // 60 is 3560, under the all-day 3600, while an all-day 1860 ties a timed 1800 + 60 and the
    // earlier booking stays. With no overlap the first timed booking in list order wins, else the
    // first booking; a zero-length window overlaps nothing, even a booking that spans it.
    const struct {
        const char *why;
        QList<ShootEvent> events;
        FileCopier::CaptureWindow window;
        std::optional<QString> expected;
    } cases[] = {
        {"empty list", {}, tenToEleven, std::nullopt},
        {"larger overlap wins", {a, b}, tenToEleven, "B"},
        {"all day with 3600 s beats timed with 3500 + 60",
         {nearlyAll, allDay},
         tenToEleven,
         "All day"},
        {"nothing overlaps: the first timed booking",
         {allDayElsewhere, late, early},
         tenToEleven,
         "Late"},
        {"nothing overlaps, all all-day: the first",
         {allDayElsewhere, allDayElsewhere2},
         tenToEleven,
         "Other day"},
        {"equal scores keep the earlier", {a, sameAsA}, tenToEleven, "A"},
        {"an all-day booking exactly 60 s ahead ties", {a, sixtyMore}, tenToEleven, "A"},
        {"zero-length window: the first timed booking",
         {allDay, early, b},
         {at(10, 30), at(10, 30)},
         "Early"},
    };
    for (const auto &c : cases) {
        const auto best = NamingService::bestEvent(c.events, c.window);
        // Compares titles, so a failure shows which booking was picked.
        EXPECT_EQ(best ? std::optional(best->title) : std::nullopt, c.expected) << c.why;
    }
}

TEST(NamingServiceRules, DetectsTheFirstListedShootTypeAnywhereInTheBooking)
{
    // "Pet" is listed first and matches inside the title's first word, so substring matching in
    // list order picks it over Wedding.
    ShootEvent event = booking("Petra & Sam Wedding");
    const QStringList petThenWedding{"Pet", "Wedding"};
    EXPECT_EQ(NamingService::detectShootType({event}, tenToEleven, petThenWedding), "Pet");
    EXPECT_EQ(NamingService::detectShootType({event}, tenToEleven, {}), std::nullopt);
    EXPECT_EQ(NamingService::detectShootType({}, tenToEleven, petThenWedding), std::nullopt);

    ShootEvent plain = booking("Jones");
    // The type may come from the location; the match ignores case and returns the listed spelling.
    plain.location = QStringLiteral("Newborn suite");
    EXPECT_EQ(NamingService::detectShootType({plain}, tenToEleven, {"Portrait", "newborn"}),
              "newborn");
    plain.location.reset();
    plain.calendarName = QStringLiteral("Portraits");
    // An empty listed type is skipped rather than matching everything, and the calendar name is
    // searched too.
    EXPECT_EQ(NamingService::detectShootType({plain}, tenToEleven, {"", "Portrait"}), "Portrait");
}

TEST(NamingServiceRules, ReplySuggestionsKeepTheNamingFieldsValues)
{
    // The reply has no type segment, so the type comes from the booking title; the passed room
    // value replaces the reply's Room=A, while the reply's floor is added.
    const Suggestion s = NamingService::suggestionFromReply(
        "Sarah & James || Room=A || Floor=2", "Claude", {"Wedding"},
        {booking("Sarah & James Wedding")}, tenToEleven, {{"room", "B"}});
    EXPECT_EQ(s,
              (Suggestion{"Sarah & James", "Claude", "Wedding", {{"room", "B"}, {"floor", "2"}}}));
}

TEST(NamingServiceRules, NamesFromTheBookingTitle)
{
    // Booking words such as Photoshoot are removed; an empty title gives no name, a title of dots
    // gives an empty name, and slashes and colons become hyphens.
    const struct {
        QString title;
        std::optional<QString> expected;
    } cases[] = {
        {"Smith Photoshoot", "Smith"},
        {"Booking", "Booking"}, // nothing left without booking words: the cleaned title
        {"", std::nullopt},
        {"...", ""},
        {"Client: ../../etc", "Client- ..-..-etc"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamingService::nameFromEvent({booking(c.title)}, tenToEleven), c.expected)
            << c.title.toStdString();
}

TEST_F(NamingServiceTest, OffSuggestsNothingAndAsksNoOne)
{
    // Off ends the run before the calendar is queried, even with a chosen booking and a matching
    // training example.
    settings.set(k::namingEngine, NamingEngine::off);
    settings.set(k::namingExamples, {correction("Smith Wedding", "Smith")});
    calendar = {booking("Smith Wedding")};
    EXPECT_EQ(suggest(), std::nullopt);
    EXPECT_EQ(suggest(booking("Smith Wedding")), std::nullopt);
    EXPECT_TRUE(queriedWindows.isEmpty());
}

TEST_F(NamingServiceTest, NoBookingInReachMeansNoSuggestionAndNoModelRequest)
{
    settings.set(k::namingEngine, NamingEngine::claude);
    // An empty calendar still costs one calendar query, for the capture window.
    EXPECT_EQ(suggest(), std::nullopt);
    EXPECT_EQ(queriedWindows, QList<FileCopier::CaptureWindow>{tenToEleven});

    // Once filtering leaves no booking, the run ends without a model request.
    settings.set(k::excludeKeywords, {"Holiday"});
    calendar = {booking("Holiday at the sea")};
    EXPECT_EQ(suggest(), std::nullopt);
    EXPECT_EQ(modelRequests(), 0);
}

TEST_F(NamingServiceTest, AChosenBookingIsUsedEvenWithAnExcludedKeyword)
{
    settings.set(k::excludeKeywords, {"Holiday"});
    // A chosen booking skips both the calendar query and the keyword filter; its title has no
    // booking word to strip, so it is kept whole.
    settings.set(k::namingEngine, NamingEngine::onDevice);
    const auto s = suggest(booking("Holiday Portraits Jones"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->origin, "Calendar");
    EXPECT_EQ(s->name, "Holiday Portraits Jones");
    EXPECT_TRUE(queriedWindows.isEmpty());
}

TEST_F(NamingServiceTest, TrainingExamplesMatchWholeTitlesIgnoringCase)
{
    settings.set(k::namingEngine, NamingEngine::onDevice);
    settings.set(k::shootTypes, {"Wedding"});
    // The correction's name is cleaned on the way out: trimmed, colon to hyphen.
    settings.set(k::namingExamples, {correction("Smith Wedding", " The Smiths: Day 1 ")});
    // The room field's example starts with "Room:", and the notes hold a matching line, which
    // becomes the room value after cleaning.
    settings.set(k::namingFields, {roomField()});

    // The uppercase title equals the example title ignoring case, so the training example wins
    // over the calendar.
    calendar = {withNotes(booking("SMITH WEDDING"), "room: Hall")};
    EXPECT_EQ(
        suggest(),
        (Suggestion{"The Smiths- Day 1", "Your training", "Wedding", {{"room", "room- Hall"}}}));

    // A title that only starts with the example title is no match.
    calendar = {booking("Smith Wedding 2")};
    EXPECT_EQ(suggest()->origin, "Calendar");
}

TEST_F(NamingServiceTest, TheConfirmedPatternComesBeforeContactDetails)
{
    settings.set(k::namingEngine, NamingEngine::onDevice);
    settings.set(k::shootTypes, {"Wedding"});
    settings.set(k::namePatternConfirmed, true);
    // Title and notes each offer segments for the pattern, and the notes carry a contact line for
    // the fallback.
    const ShootEvent event = withNotes(booking("Wedding - Jane's Photoshoot (Family)"),
                                       "Contact: MARY JONES (07700 900123)\nClient - Lee Park");
    // A confirmed pattern with a usable segment names the shoot; an index past the end, a segment
    // that cleans to nothing, a negative index or an unconfirmed pattern each fall through to the
    // contact line, whose upper-case name comes back in title case. The type stays Wedding, from
    // the title, throughout.
    const struct {
        const char *why;
        QString source;
        qint64 index;
        bool confirmed;
        Suggestion expected;
    } cases[] = {
        {"title segment", "title", 1, true, {"Jane", "your pattern", "Wedding", {}}},
        {"notes segment", "notes", 2, true, {"Client - Lee Park", "your pattern", "Wedding", {}}},
        {"index past the end: contact details",
         "title",
         3,
         true,
         {"Mary Jones", "the booking's contact details", "Wedding", {}}},
        {"a segment that cleans to nothing: contact details",
         "title",
         0,
         true,
         {"Mary Jones", "the booking's contact details", "Wedding", {}}},
        {"negative index skips the pattern",
         "title",
         -1,
         true,
         {"Mary Jones", "the booking's contact details", "Wedding", {}}},
        {"unconfirmed pattern is skipped",
         "title",
         1,
         false,
         {"Mary Jones", "the booking's contact details", "Wedding", {}}},
    };
    for (const auto &c : cases) {
        // Settings change between rows; each suggest builds a fresh service that reads them.
        settings.set(k::namePatternSource, c.source);
        settings.set(k::namePatternIndex, c.index);
        settings.set(k::namePatternConfirmed, c.confirmed);
        EXPECT_EQ(suggest(event), c.expected) << c.why;
    }

    // Without a listed type the bracket at the end of the title names it.
    settings.set(k::shootTypes, {});
    EXPECT_EQ(suggest(event)->type, "Family");
}

TEST_F(NamingServiceTest, ClaudeWithoutAKeyFallsBackToTheCalendarWithoutARequest)
{
    settings.set(k::namingEngine, NamingEngine::claude);
    // A reply is set so that any request made would succeed and be counted.
    server.setReply("POST", "/v1/messages", modelReply("Smith"));
    calendar = {booking("Jones Photoshoot")};
    // Without a key the calendar title is used, minus its booking word.
    EXPECT_EQ(suggest(std::nullopt, std::nullopt), (Suggestion{"Jones", "Calendar", {}, {}}));
    EXPECT_EQ(modelRequests(), 0);
}

TEST_F(NamingServiceTest, AutomaticAsksClaudeWhenTheOnDeviceModelIsMissing)
{
    // No engine is set here, so the default engine applies.
    settings.set(k::shootTypes, {"Wedding"});
    settings.set(k::namingFields, {roomField()});
    // The reply's type is lowercase and its room says A; the result takes the listed spelling and
    // the room found in the booking notes.
    server.setReply("POST", "/v1/messages", modelReply("Sarah & James || wedding || Room=A"));
    // Two candidates: an earlier booking outside the window and one inside it.
    calendar = {booking("Other", at(7), at(8)), withNotes(booking("S+J"), "room: B")};

    EXPECT_EQ(suggest(), (Suggestion{"Sarah & James", "Claude", "Wedding", {{"room", "room- B"}}}));
    // Exactly one request for the run.
    ASSERT_EQ(modelRequests(), 1);
    // The model sees every candidate, not only the best one.
    const QString user = QJsonDocument::fromJson(server.requests().first().body)
                             .object()
                             .value("messages")
                             .toArray()
                             .first()
                             .toObject()
                             .value("content")
                             .toString();
    EXPECT_TRUE(user.contains("\"Other\"") && user.contains("\"S+J\""));

    // A run outlives the service object it was started from.
    QFuture<std::optional<Suggestion>> pending;
    {
        const NamingService shortLived = service();
        pending = shortLived.suggest(tenToEleven);
    }
    // value_or gives an empty origin if the run returned nothing.
    EXPECT_EQ(namingtest::resultOf(pending).value_or(Suggestion{}).origin, "Claude");
}

TEST_F(NamingServiceTest, AFailedModelRequestFallsBackToTheCalendar)
{
    calendar = {booking("Jones Session")};
    // Every row must fall back to the calendar name; the three rows that use the API send one
    // request each, giving three in total, while on-device only sends none.
    const struct {
        const char *why;
        NamingEngine engine;
        CannedReply reply;
    } cases[] = {
        {"wrong key", NamingEngine::claude, modelReply("Smith", 401)},
        {"server error", NamingEngine::automatic, modelReply("Smith", 503)},
        {"empty name", NamingEngine::automatic, modelReply(" || Wedding")},
        {"on-device only never asks the API", NamingEngine::onDevice, modelReply("Smith")},
    };
    for (const auto &c : cases) {
        settings.set(k::namingEngine, c.engine);
        server.setReply("POST", "/v1/messages", c.reply);
        // Each row replaces the canned reply before its run.
        EXPECT_EQ(suggest(), (Suggestion{"Jones", "Calendar", {}, {}})) << c.why;
    }
    EXPECT_EQ(modelRequests(), 3);
}

TEST_F(NamingServiceTest, HostileBookingTitlesGiveSafeFolderNames)
{
    settings.set(k::namingEngine, NamingEngine::onDevice);
    // Titles probing path traversal, a lone slash, colons, control characters, a 1000-character
    // run, dot names, an emoji sequence and a letter with many combining marks.
    const QStringList hostile{
        "../../../etc",
        "/",
        ":::",
        "\u0000\u0007\t\r\n",
        QString(1000, 'x'),
        "..",
        " . ",
        "\U0001F600\u200D\U0001F600",
        "a\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301"
        "\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301\u0301",
    };
    for (const QString &title : hostile) {
        const auto s = suggest(booking(title));
        // When no suggestion comes back the formatter still gets an empty name and must produce a
        // usable folder.
        const QString folder = NamingService::formatFolderName(
            "{name}", s ? s->name : QString(), at(10), std::nullopt, {}, NameExclusions{});
        // Only 20 characters of the title go in a failure message.
        const QString shown = title.left(20);
        EXPECT_FALSE(folder.isEmpty()) << shown.toStdString();
        EXPECT_FALSE(folder.startsWith('.')) << shown.toStdString();
        EXPECT_FALSE(folder.contains('/')) << shown.toStdString();
        // The limit is counted in UTF-8 bytes, so multi-byte text is checked at its stored size.
        EXPECT_LE(folder.toUtf8().size(), 255) << shown.toStdString();
        for (const QChar c : folder)
            EXPECT_FALSE(c.category() == QChar::Other_Control) << shown.toStdString();
    }
}

TEST(NamingServiceCalendar, NamesTheShootFromTheLocalCalendarStore)
{
    // Writes a one-event calendar under the generic data folder, at the local store's calendar
    // path.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/evolution/calendar/system");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/calendar.ics"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:Bookings\r\n"
               "BEGIN:VEVENT\r\nUID:1\r\nSUMMARY:Okafor Family Session\r\n"
               "DTSTART:20240315T100000\r\nDTEND:20240315T113000\r\nEND:VEVENT\r\n"
               "END:VCALENDAR\r\n");
    file.close();

    MemoryDefaultsStore store;
    AppSettings settings(store);
    // No events callback is set, so the real calendar service reads that file; the booking word
    // Session is dropped from the name.
    settings.set(k::namingEngine, NamingEngine::onDevice);
    settings.set(k::useEventKit, true);
    NamingService::Services services;
    services.settings = &settings;
    const auto s = namingtest::resultOf(NamingService(services).suggest(tenToEleven));
    EXPECT_EQ(s, (Suggestion{"Okafor Family", "Calendar", {}, {}}));
}

TEST_F(NamingServiceTest, NamesTheShootFromAFeedBookingThroughTheMessagesApi)
{
    LoopbackHttpServer feedServer;
    CannedReply feed;
    // The SUMMARY holds an escaped comma, which the feed reader unescapes.
    feed.body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:7\r\n"
                "SUMMARY:Aoife / Tom \\, wedding\r\nDTSTART:20240315T093000\r\n"
                "DTEND:20240315T120000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    feedServer.setReply("GET", "/bookings.ics", feed);
    ICSFeed bookings;
    bookings.name = QStringLiteral("Studio bookings");
    bookings.urlString = feedServer.url(QStringLiteral("/bookings.ics")).toString();
    settings.set(k::icsFeeds, {bookings});
    // Only the feed is read, not the local store.
    settings.set(k::useEventKit, false);
    settings.set(k::shootTypes, {"Wedding"});
    server.setReply("POST", "/v1/messages", modelReply("Aoife & Tom || Wedding"));

    // The real calendar service, with the test's Messages API server.
    NamingService::Services services;
    services.settings = &settings;
    services.claude.baseUrl = server.url(QString());
    services.claude.tls = TestCertificates::shared().clientConfiguration();
    services.claude.apiKey = [] { return std::optional<QString>("sk-test"); };
    const auto s = namingtest::resultOf(NamingService(services).suggest(tenToEleven));

    EXPECT_EQ(s, (Suggestion{"Aoife & Tom", "Claude", "Wedding", {}}));
    ASSERT_EQ(modelRequests(), 1);
    const QByteArray body = server.requests().first().body;
    // The request carries the unescaped title and the feed's name as its calendar.
    EXPECT_TRUE(body.contains("Aoife / Tom , wedding")) << body.toStdString();
    EXPECT_TRUE(body.contains("Studio bookings")) << body.toStdString();
    // The ampersand is dropped from the name in the folder template and the spaces collapse to
    // one.
    const QString folder = NamingService::formatFolderName("{date} {name} {type}", s->name, at(10),
                                                           s->type, s->extras, NameExclusions{});
    EXPECT_EQ(folder, "2024-03-15 Aoife Tom Wedding");
}
