// Checks the shared test helpers themselves: the loopback HTTP server, the test certificate
// authority, mounts and their clean-up.
#include "support/FileFixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/MountHelper.h"
#include "support/TestCertificates.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStorageInfo>

#include <gtest/gtest.h>
#include <memory>

using testsupport::CannedReply;
using testsupport::LoopbackHttpServer;
using testsupport::MountHelper;
using testsupport::TestCertificates;

namespace {

// Writes size bytes and reports whether every byte went to disk.
bool writeFile(const QString &path, qint64 size)
{
    // Writes in 64 KiB chunks and cuts the last one to the remainder, so 100000 bytes go out as
    // 65536 then 34464. A short write, such as on a full disk, returns false at once.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 left = size; left > 0; left -= chunk.size()) {
        const QByteArray part = chunk.left(int(std::min<qint64>(left, chunk.size())));
        if (file.write(part) != part.size())
            return false;
    }
    // QFile buffers, so bytes that don't fit may only fail here.
    return file.flush();
}

using testsupport::readFile;

// Builds a camera-card layout holding one small file. It serves as a MountHelper fill callback,
// where a failed ASSERT leaves only this function.
void fillWithNote(const QString &root)
{
    QDir(root).mkpath(QStringLiteral("DCIM/100CANON"));
    QFile note(root + QStringLiteral("/DCIM/100CANON/IMG_0001.CR3"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("raw");
}

// Waits for the reply (the server runs on this thread's event loop) and hands it over.
std::unique_ptr<QNetworkReply> finished(QNetworkReply *reply)
{
    // A reply that has already finished won't emit finished again, so the spy is skipped. After
    // the 10 s timeout the reply is returned unfinished, and the caller's expectations report it.
    if (!reply->isFinished()) {
        QSignalSpy spy(reply, &QNetworkReply::finished);
        spy.wait(10000);
    }
    return std::unique_ptr<QNetworkReply>(reply);
}

CannedReply textReply(int status, const QByteArray &body)
{
    CannedReply reply;
    reply.status = status;
    reply.body = body;
    reply.addHeader("Content-Type", "text/plain");
    return reply;
}

} // namespace

// A canned reply matches on method and path, with the query ignored; an unmatched path gets 404.
// Requests are recorded in arrival order with the full target. Header lookup finds a header by a
// lower-case name even though it was sent in mixed case.
TEST(LoopbackHttpServer, AnswersCannedRepliesAndRecordsRequests)
{
    LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.setReply("POST", "/v1/messages", textReply(200, "hello"));
    QNetworkAccessManager network;

    QNetworkRequest request(server.url(QStringLiteral("/v1/messages?beta=1")));
    request.setRawHeader("X-Api-Key", "test-key");
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    auto reply = finished(network.post(request, QByteArray("{\"a\":1}")));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "hello");

    auto missing = finished(network.get(QNetworkRequest(server.url(QStringLiteral("/other")))));
    EXPECT_EQ(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    ASSERT_EQ(server.requests().size(), 2);
    const testsupport::RecordedRequest &got = server.requests().first();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/v1/messages?beta=1");
    EXPECT_EQ(got.path(), "/v1/messages");
    EXPECT_EQ(got.header("x-api-key"), "test-key");
    EXPECT_EQ(got.body, "{\"a\":1}");
}

// Replies queued for one method and path are taken in order, and the last repeats once the queue
// runs out: 503, 200, 200.
TEST(LoopbackHttpServer, QueuedRepliesAreTakenInOrderAndTheLastRepeats)
{
    LoopbackHttpServer server;
    server.addReply("GET", "/feed.ics", textReply(503, "busy"));
    server.addReply("GET", "/feed.ics", textReply(200, "BEGIN:VCALENDAR"));
    QNetworkAccessManager network;
    for (int expected : {503, 200, 200}) {
        auto reply =
            finished(network.get(QNetworkRequest(server.url(QStringLiteral("/feed.ics")))));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), expected);
    }
}

// /new has no canned reply, so the fallback handler answers it once the manager follows the
// redirect. With the manual policy, the 302 and its Location header reach the caller instead.
TEST(LoopbackHttpServer, RedirectsAndFallsBackToAHandler)
{
    LoopbackHttpServer server;
    server.setReply("GET", "/old",
                    CannedReply::redirect(server.url(QStringLiteral("/new")).toEncoded()));
    server.setFallback([](const testsupport::RecordedRequest &request) {
        return textReply(200, "fallback " + request.path());
    });
    QNetworkAccessManager network;

    auto followed = finished(network.get(QNetworkRequest(server.url(QStringLiteral("/old")))));
    EXPECT_EQ(followed->readAll(), "fallback /new");

    QNetworkRequest manual(server.url(QStringLiteral("/old")));
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                        QNetworkRequest::ManualRedirectPolicy);
    auto kept = finished(network.get(manual));
    EXPECT_EQ(kept->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    EXPECT_EQ(kept->rawHeader("Location"), server.url(QStringLiteral("/new")).toEncoded());
}

// Closing after 120 bytes falls inside the 1000-byte body, so the client sees the remote host
// close mid-reply.
TEST(LoopbackHttpServer, DropsTheConnectionMidReply)
{
    LoopbackHttpServer server;
    CannedReply cut = textReply(200, QByteArray(1000, 'x'));
    cut.dropAfterBytes = 120;
    server.setReply("GET", "/big", cut);
    QNetworkAccessManager network;
    auto reply = finished(network.get(QNetworkRequest(server.url(QStringLiteral("/big")))));
    EXPECT_EQ(reply->error(), QNetworkReply::RemoteHostClosedError)
        << reply->errorString().toStdString();
}

// A held reply is sent only after releaseHeldReplies(), while a delayed one is sent 20 ms after
// its request arrives.
TEST(LoopbackHttpServer, HoldsAndDelaysReplies)
{
    LoopbackHttpServer server;
    CannedReply held = textReply(200, "late");
    held.hold = true;
    server.setReply("GET", "/held", held);
    CannedReply delayed = textReply(200, "later");
    delayed.delay = std::chrono::milliseconds(20);
    server.setReply("GET", "/delayed", delayed);
    QNetworkAccessManager network;

    // The unique_ptr owns the reply until release() passes it to finished(), which takes over
    // ownership.
    std::unique_ptr<QNetworkReply> waiting(
        network.get(QNetworkRequest(server.url(QStringLiteral("/held")))));
    // The request is sent only once the event loop runs, so a spy created after get() still
    // catches it.
    QSignalSpy received(&server, &LoopbackHttpServer::requestReceived);
    ASSERT_TRUE(received.wait(10000));
    // Runs the pending events, so a reply that was going to be sent without release would have
    // arrived by now.
    QCoreApplication::processEvents();
    EXPECT_FALSE(waiting->isFinished());
    server.releaseHeldReplies();
    EXPECT_EQ(finished(waiting.release())->readAll(), "late");

    auto reply = finished(network.get(QNetworkRequest(server.url(QStringLiteral("/delayed")))));
    EXPECT_EQ(reply->readAll(), "later");
}

// Without the test authority the handshake fails. With the client configuration that trusts it,
// the same request succeeds.
TEST(TestCertificates, TlsServerIsTrustedOnlyThroughTheTestAuthority)
{
    const TestCertificates &certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.isValid()) << certificates.errorString().toStdString();
    LoopbackHttpServer server(certificates.server().serverConfiguration());
    ASSERT_TRUE(server.isListening());
    server.setReply("GET", "/b2api/v2/b2_authorize_account", textReply(200, "secure"));
    QNetworkAccessManager network;
    QNetworkRequest request(server.url(QStringLiteral("/b2api/v2/b2_authorize_account")));

    auto untrusted = finished(network.get(request));
    EXPECT_EQ(untrusted->error(), QNetworkReply::SslHandshakeFailedError);

    // The manager keeps connections per host and port whatever their TLS configuration.
    network.clearConnectionCache();
    request.setSslConfiguration(certificates.clientConfiguration());
    auto trusted = finished(network.get(request));
    EXPECT_EQ(trusted->error(), QNetworkReply::NoError) << trusted->errorString().toStdString();
    EXPECT_EQ(trusted->readAll(), "secure");
}

TEST(TestCertificates, ServerCertificateCoversTheTestNamesAndNoOthers)
{
    const TestCertificates &certificates = TestCertificates::shared();
    ASSERT_TRUE(certificates.isValid()) << certificates.errorString().toStdString();
    LoopbackHttpServer server(certificates.server().serverConfiguration());
    server.setReply("GET", "/", textReply(200, "ok"));
    QNetworkAccessManager network;
    const struct {
        const char *peerName;
        bool accepted;
    } cases[] = {
        {"s3.test", true},   {"bucket.s3.test", true}, {"api.b2.test", true},  {"localhost", true},
        {"127.0.0.1", true}, {"a.b.s3.test", false},   {"api.b3.test", false},
    };
    for (const auto &c : cases) {
        // Connects to 127.0.0.1 but checks the certificate against the given name.
        QNetworkRequest request(server.url(QStringLiteral("/")));
        request.setSslConfiguration(certificates.clientConfiguration());
        request.setPeerVerifyName(QString::fromLatin1(c.peerName));
        auto reply = finished(network.get(request));
        EXPECT_EQ(reply->error(),
                  c.accepted ? QNetworkReply::NoError : QNetworkReply::SslHandshakeFailedError)
            << c.peerName << ": " << reply->errorString().toStdString();
    }
}

// Each issued certificate names the shared authority as issuer, and both the certificate and the
// authority are written to files.
TEST(TestCertificates, IssuesFurtherCertificatesFromTheSameAuthority)
{
    const TestCertificates &certificates = TestCertificates::shared();
    const testsupport::ServerCredentials other = certificates.issue({QStringLiteral("feeds.test")});
    ASSERT_FALSE(other.isNull()) << certificates.errorString().toStdString();
    EXPECT_EQ(other.certificate.issuerDisplayName(), certificates.authority().subjectDisplayName());
    EXPECT_TRUE(QFileInfo::exists(other.certificatePath));
    EXPECT_TRUE(QFileInfo::exists(certificates.authorityPath()));
}

// A 1 MiB write must fail on a 256 KiB tmpfs. When the helper goes out of scope, the mount point
// folder must be gone as well.
TEST(MountHelper, TmpfsRunsOutOfSpaceAtItsSizeAndVanishesAfterwards)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QString mountPoint;
    {
        MountHelper disk = MountHelper::tmpfs(256 * 1024);
        ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
        mountPoint = disk.mountPoint();
        // The root path equals the mount point only when a filesystem is mounted exactly there.
        EXPECT_EQ(QStorageInfo(mountPoint).rootPath(), mountPoint);
        EXPECT_EQ(disk.source(), QStringLiteral("tmpfs"));
        EXPECT_FALSE(writeFile(mountPoint + QStringLiteral("/big"), 1024 * 1024));
    }
    EXPECT_FALSE(QFileInfo::exists(mountPoint));
}

// The image is attached through a loop device and must refuse a 16 MiB write. An explicit
// unmount() must leave nothing mounted at the point.
TEST(MountHelper, Ext4ImageIsALoopMountThatRunsOutOfSpace)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    MountHelper disk = MountHelper::ext4(8);
    ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
    EXPECT_TRUE(disk.source().startsWith(QStringLiteral("/dev/loop")))
        << disk.source().toStdString();
    EXPECT_EQ(QStorageInfo(disk.mountPoint()).fileSystemType(), "ext4");
    EXPECT_FALSE(writeFile(disk.mountPoint() + QStringLiteral("/big"), 16 * 1024 * 1024));
    EXPECT_TRUE(disk.unmount()) << disk.errorString().toStdString();
    EXPECT_NE(QStorageInfo(disk.mountPoint()).rootPath(), disk.mountPoint());
}

// The fill callback writes into the card before the test sees it. The label is read back from the
// device with blkid.
TEST(MountHelper, ExfatCardAppearsFilledWithItsLabel)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    MountHelper::Options options;
    options.fill = fillWithNote;
    MountHelper card = MountHelper::exfatCard(QStringLiteral("EOS_DIGITAL"), 16, options);
    ASSERT_TRUE(card.isMounted()) << card.errorString().toStdString();
    EXPECT_EQ(readFile(card.mountPoint() + QStringLiteral("/DCIM/100CANON/IMG_0001.CR3")), "raw");
    // exFAT is expected to show up as a FUSE block filesystem here.
    EXPECT_EQ(QStorageInfo(card.mountPoint()).fileSystemType(), "fuseblk");
    const testsupport::ProgramResult label = testsupport::runProgram(
        QStringLiteral("blkid"), {QStringLiteral("-o"), QStringLiteral("value"),
                                  QStringLiteral("-s"), QStringLiteral("LABEL"), card.source()});
    ASSERT_TRUE(label.ok) << label.errorText.toStdString();
    EXPECT_EQ(label.standardOutput.trimmed(), "EOS_DIGITAL");
}

// The helper creates the nested media/CARD folders for the chosen point and removes both on
// destruction. The temporary base folder it did not create must remain.
TEST(MountHelper, MountsAtAChosenPointAndRemovesOnlyTheFoldersItMade)
{
    TARNWICK_REQUIRE_ROOT_NAMESPACE();
    QTemporaryDir base;
    const QString mountPoint = base.filePath(QStringLiteral("media/CARD"));
    {
        MountHelper::Options options;
        options.mountPoint = mountPoint;
        MountHelper disk = MountHelper::tmpfs(64 * 1024, options);
        ASSERT_TRUE(disk.isMounted()) << disk.errorString().toStdString();
        EXPECT_EQ(disk.mountPoint(), mountPoint);
        EXPECT_EQ(QStorageInfo(mountPoint).rootPath(), mountPoint);
    }
    EXPECT_FALSE(QFileInfo::exists(base.filePath(QStringLiteral("media"))));
    EXPECT_TRUE(QFileInfo::exists(base.path()));
}

// Runs only where mounting is not allowed, and expects mounting to fail with a non-empty error
// message.
TEST(MountHelper, RefusesOutsideAPrivateMountNamespace)
{
    if (MountHelper::mayMount())
        GTEST_SKIP() << "only meaningful where mounting is not allowed";
    MountHelper disk = MountHelper::tmpfs(64 * 1024);
    EXPECT_FALSE(disk.isMounted());
    EXPECT_FALSE(disk.errorString().isEmpty());
}
