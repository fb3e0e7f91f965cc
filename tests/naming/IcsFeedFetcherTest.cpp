#include "naming/IcsFeedFetcher.h"
#include "support/QtPrinters.h"

#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QTimeZone>

#include <gtest/gtest.h>
#include <ostream>

using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::TestCertificates;
using testsupport::waitUntil;

namespace {

QDateTime utcInMarch(int day, int hour)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, 0), QTimeZone::utc());
}

const QByteArray feedPath = "/studio/basic.ics";

// Three events around the window of 15 March 10:00 to 12:00 UTC: one touching each edge and one
// inside.
const QByteArray feedBody = "BEGIN:VCALENDAR\r\n"
                            "BEGIN:VEVENT\r\nSUMMARY:Ends at the start\r\n"
                            "DTSTART:20240315T090000Z\r\nDTEND:20240315T100000Z\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nSUMMARY:Smith Wedding\r\n"
                            "DTSTART:20240315T093000Z\r\nDTEND:20240315T110000Z\r\nEND:VEVENT\r\n"
                            "BEGIN:VEVENT\r\nSUMMARY:Starts at the end\r\n"
                            "DTSTART:20240315T120000Z\r\nEND:VEVENT\r\n"
                            "END:VCALENDAR\r\n";

CannedReply feedReply(const QByteArray &body = feedBody)
{
    CannedReply reply;
    reply.body = body;
    reply.addHeader("Content-Type", "text/calendar; charset=utf-8");
    return reply;
}

// The titles of the events fetchFeed delivers for the window 15 March 10:00 to 12:00 UTC.
QStringList fetchTitles(const QString &urlString, const FeedFetchOptions &options = {})
{
    IcsFeedFetcher fetcher(options);
    std::optional<QList<ShootEvent>> result;
    ICSFeed feed;
    feed.name = QStringLiteral("Studio bookings");
    feed.urlString = urlString;
    fetcher.fetchFeed(feed, utcInMarch(15, 10), utcInMarch(15, 12),
                      [&result](QList<ShootEvent> events) { result = std::move(events); });
    EXPECT_TRUE(waitUntil([&result] { return result.has_value(); }));
    QStringList titles;
    for (const ShootEvent &event : result.value_or(QList<ShootEvent>())) {
        EXPECT_EQ(event.calendarName, QStringLiteral("Studio bookings"));
        titles.append(event.title);
    }
    return titles;
}

const QStringList wedding{QStringLiteral("Smith Wedding")};

} // namespace

TEST(IcsFeedFetcher, TurnsFeedLinksIntoAddresses)
{
    struct Case {
        const char *link;
        const char *address; // empty: refused
    };
    const Case cases[] = {
        {"https://cal.example/basic.ics", "https://cal.example/basic.ics"},
        {"http://cal.example:8080/a.ics?k=1", "http://cal.example:8080/a.ics?k=1"},
        {"webcal://cal.example/basic.ics", "https://cal.example/basic.ics"},
        {"WEBCALS://cal.example:8443/basic.ics", "https://cal.example:8443/basic.ics"},
        {"https://user:secret@cal.example/basic.ics", "https://cal.example/basic.ics"},
        {"ftp://cal.example/basic.ics", ""},
        {"file:///home/me/basic.ics", ""},
        {"javascript:alert(1)", ""},
        {"cal.example/basic.ics", ""},
        {"abc", ""},
        {"", ""},
        {" https://cal.example/basic.ics", ""},
        {"https:///basic.ics", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const auto url = IcsFeedFetcher::feedUrl(QString::fromUtf8(c.link));
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromUtf8(c.address));
    }
}

TEST(IcsFeedFetcher, KeepsTheEventsThatOverlapTheWindow)
{
    LoopbackHttpServer server;
    server.setReply("GET", feedPath, feedReply());
    EXPECT_EQ(fetchTitles(server.url(QString::fromUtf8(feedPath)).toString()), wedding);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(server.requests()[0].header("Authorization").isEmpty());
    EXPECT_TRUE(server.requests()[0].header("Cookie").isEmpty());
}

TEST(IcsFeedFetcher, GivesNoEventsForRepliesThatCannotBeRead)
{
    struct Case {
        const char *why;
        CannedReply reply;
        qint64 maxBodyBytes;
    };
    CannedReply notFound = feedReply("<html>Not found</html>");
    notFound.status = 404;
    CannedReply serverError = feedReply("<html>Internal error</html>");
    serverError.status = 500;
    CannedReply dropped = feedReply();
    dropped.dropAfterBytes = 0;
    CannedReply truncated = feedReply();
    // The headers and the body up to the last event, so the part that arrived holds a whole
    // event: a reply cut short is still not read.
    const QByteArray headers = "HTTP/1.1 200 Canned\r\nContent-Type: text/calendar; "
                               "charset=utf-8\r\nContent-Length: " +
                               QByteArray::number(feedBody.size()) + "\r\n\r\n";
    truncated.dropAfterBytes = headers.size() + feedBody.indexOf("BEGIN:VEVENT\r\nSUMMARY:Starts");
    const Case cases[] = {
        {"not found", notFound, 1 << 20},
        {"server error", serverError, 1 << 20},
        {"connection dropped before a reply", dropped, 1 << 20},
        {"body cut short", truncated, 1 << 20},
        {"Latin-1 text", feedReply(QByteArray(feedBody).replace("Smith", "Sm\xeftt")), 1 << 20},
        {"body over the size limit", feedReply(), feedBody.size() - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LoopbackHttpServer server;
        server.setReply("GET", feedPath, c.reply);
        FeedFetchOptions options;
        options.maxBodyBytes = c.maxBodyBytes;
        EXPECT_TRUE(
            fetchTitles(server.url(QString::fromUtf8(feedPath)).toString(), options).isEmpty());
    }

    // The limit itself is allowed.
    LoopbackHttpServer server;
    server.setReply("GET", feedPath, feedReply());
    FeedFetchOptions options;
    options.maxBodyBytes = feedBody.size();
    EXPECT_EQ(fetchTitles(server.url(QString::fromUtf8(feedPath)).toString(), options), wedding);
}

TEST(IcsFeedFetcher, GivesUpOnAServerThatDoesNotAnswer)
{
    LoopbackHttpServer server;
    CannedReply silent = feedReply();
    silent.hold = true;
    server.setReply("GET", feedPath, silent);
    FeedFetchOptions options;
    options.timeout = std::chrono::milliseconds(100);
    EXPECT_TRUE(fetchTitles(server.url(QString::fromUtf8(feedPath)).toString(), options).isEmpty());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(IcsFeedFetcher, FollowsRedirectsWithoutCredentials)
{
    LoopbackHttpServer server;
    server.setReply("GET", "/old.ics",
                    CannedReply::redirect(server.url(QString::fromUtf8(feedPath)).toEncoded()));
    server.setReply("GET", feedPath, feedReply());
    QString link = server.url(QStringLiteral("/old.ics")).toString();
    link.replace(QStringLiteral("http://"), QStringLiteral("http://me:secret@"));
    EXPECT_EQ(fetchTitles(link), wedding);
    // Qt now and then sends the first request twice before it follows the redirect.
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(server.requests().last().path(), feedPath);
    for (const auto &request : server.requests())
        EXPECT_TRUE(request.header("Authorization").isEmpty());

    // A login the server asks for is never offered.
    LoopbackHttpServer locked;
    CannedReply challenge = feedReply("Unauthorised");
    challenge.status = 401;
    challenge.addHeader("WWW-Authenticate", "Basic realm=\"feeds\"");
    locked.setReply("GET", feedPath, challenge);
    link = locked.url(QString::fromUtf8(feedPath)).toString();
    link.replace(QStringLiteral("http://"), QStringLiteral("http://me:secret@"));
    EXPECT_TRUE(fetchTitles(link).isEmpty());
    ASSERT_EQ(locked.requests().size(), 1);
    EXPECT_TRUE(locked.requests()[0].header("Authorization").isEmpty());
}

TEST(IcsFeedFetcher, FetchesSubscriptionLinksOverVerifiedTls)
{
    const TestCertificates &certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.isValid()) << certificates.errorString().toStdString();
    LoopbackHttpServer server(certificates.server().serverConfiguration());
    ASSERT_TRUE(server.isListening());
    server.setReply("GET", feedPath, feedReply());
    FeedFetchOptions trusting;
    trusting.tls = certificates.clientConfiguration();

    QString link = server.url(QString::fromUtf8(feedPath)).toString();
    ASSERT_TRUE(link.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(fetchTitles(link, trusting), wedding);
    link.replace(QStringLiteral("https://"), QStringLiteral("webcals://"));
    EXPECT_EQ(fetchTitles(link, trusting), wedding);
    link.replace(QStringLiteral("webcals://"), QStringLiteral("webcal://"));
    EXPECT_EQ(fetchTitles(link, trusting), wedding);

    // A certificate the system does not trust is refused, never ignored.
    EXPECT_TRUE(fetchTitles(link).isEmpty());

    // Nor does a redirect lead from https down to plain http.
    LoopbackHttpServer plain;
    plain.setReply("GET", feedPath, feedReply());
    server.setReply("GET", "/moved.ics",
                    CannedReply::redirect(plain.url(QString::fromUtf8(feedPath)).toEncoded()));
    EXPECT_TRUE(
        fetchTitles(server.url(QStringLiteral("/moved.ics")).toString(), trusting).isEmpty());
    EXPECT_TRUE(plain.requests().isEmpty());
}
