// The update check against a real TLS server on loopback: the feed's newest version against the
// running one, the failures a user must be told about, and when a check can start.

#include "platform/Updater.h"

#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::TestCertificates;
using Kind = UpdateCheckResult::Kind;
using namespace std::chrono_literals;

namespace {

// Builds one feed item with `version` in the title and in sparkle:version. The link is left out
// when `page` is empty, and shortVersionString is added only when one is given.
QByteArray item(const QByteArray &version, const QByteArray &page,
                const QByteArray &shortVersion = {})
{
    QByteArray text = "<item><title>Version " + version + "</title>";
    if (!page.isEmpty())
        text += "<link>" + page + "</link>";
    text += "<sparkle:version>" + version + "</sparkle:version>";
    if (!shortVersion.isEmpty())
        text += "<sparkle:shortVersionString>" + shortVersion + "</sparkle:shortVersionString>";
    return text + "</item>";
}

// Wraps items in an RSS 2.0 channel that binds the sparkle prefix to the namespace readFeed looks
// for. A prefix bound elsewhere yields no version, as the foreign case below shows.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Tarnwick Copy</title>" +
           items + "</channel></rss>";
}

// Wraps a body in a reply labelled as RSS, with the status left at CannedReply's default.
CannedReply ok(const QByteArray &body)
{
    CannedReply reply;
    reply.body = body;
    reply.addHeader("Content-Type", "application/rss+xml");
    return reply;
}

// `server` is initialised from `certificates`, so `certificates` must stay declared first.
struct Server {
    const TestCertificates &certificates = TestCertificates::shared();
    LoopbackHttpServer server{certificates.server().serverConfiguration()};

    // An updater for the route, trusting the test authority only.
    std::unique_ptr<Updater> updater(const QString &running = QStringLiteral("1.2.0"))
    {
        auto made = std::make_unique<Updater>(server.url(QStringLiteral("/appcast.xml")), running);
        // Without this client configuration the updater would rely on the system's authorities,
        // which reject the test server.
        made->setSslConfiguration(certificates.clientConfiguration());
        return made;
    }
};

// Starts one check and waits for checkFinished. If the signal never comes, the EXPECT fails and a
// default result is returned, so the caller's comparisons still run.
UpdateCheckResult runCheck(Updater &updater)
{
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));
    // The result is the first argument of the first emission.
    return finished.isEmpty() ? UpdateCheckResult{}
                              : finished.first().first().value<UpdateCheckResult>();
}

TEST(Updater, ComparesTheFeedWithTheRunningVersion)
{
    Server fixture;
    ASSERT_TRUE(fixture.certificates.isValid()) << fixture.certificates.errorString().toStdString();
    const QByteArray page = "https://www.tarnwickcopy.com/download";
    struct Case {
        const char *name;
        CannedReply reply;
        Kind kind;
        QString newestVersion;
        QUrl downloadPage;
    };
    // The first case lists 1.1.0, 1.10.0 and 1.9.9. Segments compare as numbers, so 1.10.0 wins
    // whatever its position, and it is newer than the running 1.2.0. "1.2" equals "1.2.0", so it
    // is up to date. A download page that is plain http or a file, or a redirect to plain http,
    // fails the check.
    const QList<Case> cases{
        {"newer, listed after older ones",
         ok(feed(item("1.1.0", page) + item("1.10.0", page, "1.10") + item("1.9.9", page))),
         Kind::updateAvailable, QStringLiteral("1.10"), QUrl(QString::fromUtf8(page))},
        {"the same version",
         ok(feed(item("1.2", page))),
         Kind::upToDate,
         QStringLiteral("1.2"),
         {}},
        {"an older version",
         ok(feed(item("1.1.9", page))),
         Kind::upToDate,
         QStringLiteral("1.1.9"),
         {}},
        {"malformed XML", ok("<rss><channel><item>"), Kind::failed, {}, {}},
        {"no items", ok(feed({})), Kind::failed, {}, {}},
        {"items without a version",
         ok(feed("<item><title>x</title></item>")),
         Kind::failed,
         {},
         {}},
        {"not found", CannedReply{404, {}, "no such feed"}, Kind::failed, {}, {}},
        {"a plain http page",
         ok(feed(item("2.0", "http://www.tarnwickcopy.com/download"))),
         Kind::failed,
         {},
         {}},
        {"a file page", ok(feed(item("2.0", "file:///usr/bin/xterm"))), Kind::failed, {}, {}},
        {"a redirect to plain http",
         CannedReply::redirect("http://127.0.0.1:" + QByteArray::number(fixture.server.port()) +
                               "/appcast.xml"),
         Kind::failed,
         {},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fixture.server.setReply("GET", "/appcast.xml", c.reply);
        // Each case gets an updater of its own.
        const std::unique_ptr<Updater> updater = fixture.updater();
        const UpdateCheckResult result = runCheck(*updater);
        EXPECT_EQ(result.kind, c.kind) << result.message.toStdString();
        // A failure must carry a message for the user; its version and page are not checked.
        if (c.kind == Kind::failed) {
            EXPECT_FALSE(result.message.isEmpty());
            continue;
        }
        EXPECT_EQ(result.newestVersion, c.newestVersion);
        EXPECT_EQ(result.downloadPage, c.downloadPage);
    }
}

TEST(Updater, RefusesAnUntrustedServerAndOneThatStaysSilent)
{
    Server fixture;
    fixture.server.setReply("GET", "/appcast.xml",
                            ok(feed(item("9.0", "https://www.tarnwickcopy.com/download"))));

    // The system's authorities do not know the test one.
    Updater untrusted(fixture.server.url(QStringLiteral("/appcast.xml")), QStringLiteral("1.0"));
    EXPECT_EQ(runCheck(untrusted).kind, Kind::failed);

    // A held reply never answers until releaseHeldReplies, so the 50 ms timeout fires first, and
    // its message says the answer did not come in time.
    CannedReply silent = ok({});
    silent.hold = true;
    fixture.server.setReply("GET", "/appcast.xml", silent);
    const std::unique_ptr<Updater> updater = fixture.updater();
    updater->setTimeout(50ms);
    const UpdateCheckResult result = runCheck(*updater);
    // Released only after the result is in, which frees the connection the server kept open.
    fixture.server.releaseHeldReplies();
    EXPECT_EQ(result.kind, Kind::failed);
    EXPECT_TRUE(result.message.contains(QStringLiteral("in time"))) << result.message.toStdString();
    // A timed-out check leaves the updater free to start another.
    EXPECT_TRUE(updater->canCheckForUpdates());
}

TEST(Updater, CanCheckOnlyWithAnHttpsFeedAndNoCheckRunning)
{
    // An empty address, a plain http feed and a file feed all make checking unavailable.
    // checkForUpdates then returns without emitting either signal.
    for (const QString &address : {QString(), QStringLiteral("http://www.tarnwickcopy.com/a.xml"),
                                   QStringLiteral("file:///tmp/appcast.xml")}) {
        SCOPED_TRACE(address.toStdString());
        Updater updater{QUrl(address), QStringLiteral("1.0")};
        QSignalSpy finished(&updater, &Updater::checkFinished);
        QSignalSpy changed(&updater, &Updater::canCheckForUpdatesChanged);
        EXPECT_FALSE(updater.canCheckForUpdates());
        updater.checkForUpdates();
        EXPECT_TRUE(finished.isEmpty());
        EXPECT_TRUE(changed.isEmpty());
    }

    Server fixture;
    CannedReply held = ok(feed(item("1.2.0", "https://www.tarnwickcopy.com/download")));
    // Holding the reply keeps the first check running, so a second call can be tried during it.
    held.hold = true;
    fixture.server.setReply("GET", "/appcast.xml", held);
    const std::unique_ptr<Updater> updater = fixture.updater();
    QSignalSpy changed(updater.get(), &Updater::canCheckForUpdatesChanged);
    QSignalSpy finished(updater.get(), &Updater::checkFinished);
    EXPECT_TRUE(updater->canCheckForUpdates());

    updater->checkForUpdates();
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Waits until the server has the request, so the second call surely lands while the first
    // check is still in flight.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !fixture.server.requests().isEmpty(); }));
    updater->checkForUpdates(); // ignored while the first one runs
    fixture.server.releaseHeldReplies();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));

    EXPECT_TRUE(updater->canCheckForUpdates());
    // Only one request reached the server. Availability changed exactly twice: false at the start
    // and true at the finish.
    EXPECT_EQ(fixture.server.requests().size(), 1);
    EXPECT_EQ(finished.size(), 1);
    ASSERT_EQ(changed.size(), 2);
    EXPECT_FALSE(changed[0][0].toBool());
    EXPECT_TRUE(changed[1][0].toBool());
}

TEST(Updater, ReadsVersionsAndPagesInEitherFeedForm)
{
    // In enclosure form the versions are attributes and the page is the enclosure url.
    const QByteArray enclosureOnly =
        "<item><enclosure url=\"https://downloads.tarnwickcopy.com/tc-2.1.tar.gz\" "
        "sparkle:version=\"210\" sparkle:shortVersionString=\"2.1\" length=\"1\" "
        "type=\"application/octet-stream\"/></item>";
    // Delta enclosures sit one level deeper and are not versions of their own.
    const QByteArray withDeltas =
        "<item><sparkle:version>300</sparkle:version><link>https://www.tarnwickcopy.com/3</link>"
        "<sparkle:deltas><enclosure url=\"https://x.test/d\" sparkle:version=\"999\"/>"
        "</sparkle:deltas></item>";
    struct Case {
        const char *name;
        QByteArray items;
        QString newestVersion;
        QUrl page;
    };
    // In the third case the sparkle:version element (500) overrides the enclosure attribute (1),
    // and whitespace around the link and the version is trimmed.
    const QList<Case> cases{
        {"enclosure attributes, page from its url", enclosureOnly, QStringLiteral("2.1"),
         QUrl(QStringLiteral("https://downloads.tarnwickcopy.com/tc-2.1.tar.gz"))},
        {"deltas ignored", withDeltas, QStringLiteral("300"),
         QUrl(QStringLiteral("https://www.tarnwickcopy.com/3"))},
        {"element wins over the enclosure attribute, spaces trimmed",
         "<item><link>\n  https://www.tarnwickcopy.com/5 \n</link>"
         "<enclosure url=\"https://x.test/e\" sparkle:version=\"1\"/>"
         "<sparkle:version> 500 </sparkle:version></item>",
         QStringLiteral("500"), QUrl(QStringLiteral("https://www.tarnwickcopy.com/5"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Comparison against the running "100" uses sparkle:version. For the enclosure item that
        // is 210, while newestVersion shows the short string "2.1"; compared by itself, 2.1 would
        // be lower than 100.
        const UpdateCheckResult result = Updater::readFeed(feed(c.items), QStringLiteral("100"));
        EXPECT_EQ(result.kind, Kind::updateAvailable) << result.message.toStdString();
        EXPECT_EQ(result.newestVersion, c.newestVersion);
        EXPECT_EQ(result.downloadPage, c.page);
    }

    // A sparkle:version outside the sparkle namespace is not a version.
    const UpdateCheckResult foreign = Updater::readFeed(
        "<rss xmlns:sparkle=\"urn:other\"><channel><item><sparkle:version>9</sparkle:version>"
        "</item></channel></rss>",
        QStringLiteral("1"));
    // The prefix is bound to another URI, so the element is not a version, and a feed without one
    // fails.
    EXPECT_EQ(foreign.kind, Kind::failed);
}

TEST(Updater, ComparesDottedVersionsSegmentBySegment)
{
    struct Case {
        const char *left;
        const char *right;
        int expected;
    };
    const Case cases[]{
        {"1.2.0", "1.2.0", 0}, {"1.2", "1.2.0", 0}, {"1.2.0.0", "1.2", 0},
        {"1.10", "1.9", 1},    {"1.9", "1.10", -1}, {"2", "1.99.99", 1},
        {"1.2.1", "1.2", 1},   {"01.2", "1.02", 0}, {"1.2b", "1.2a", 1},
        {"1.2", "1.2b", -1},   {"1.3", "1.2b", 1},  {"123456789012345678901", "9", 1},
        {"", "0", 0},          {"1.0.0", "", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        const int result =
            Updater::compareVersions(QString::fromUtf8(c.left), QString::fromUtf8(c.right));
        // Only the sign of the result is specified, so it is reduced to -1, 0 or 1 before
        // comparing.
        EXPECT_EQ((result > 0) - (result < 0), c.expected);
    }
}

} // namespace
