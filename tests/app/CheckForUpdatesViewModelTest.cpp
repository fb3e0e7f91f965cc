// The File menu's enabled state: the updater's value at once, then every change while a real
// check against a loopback TLS feed runs and ends.

#include "app/CheckForUpdatesViewModel.h"

#include "platform/Updater.h"
#include "support/EventWait.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(CheckForUpdatesViewModel, ShowsTheUpdatersValueAtOnceAndFollowsIt)
{
    const testsupport::TestCertificates &certificates = testsupport::TestCertificates::shared();
    ASSERT_TRUE(certificates.isValid()) << certificates.errorString().toStdString();
    testsupport::LoopbackHttpServer server(certificates.server().serverConfiguration());
    testsupport::CannedReply held;
    held.body = "<rss><channel/></rss>";
    // A held reply keeps the check running until releaseHeldReplies, so the disabled state can be
    // observed.
    held.hold = true;
    server.setReply("GET", "/appcast.xml", held);
    Updater updater(server.url(QStringLiteral("/appcast.xml")), QStringLiteral("1.0"));
    // The client trusts the test certificates, so the TLS handshake with the loopback server
    // succeeds.
    updater.setSslConfiguration(certificates.clientConfiguration());

    CheckForUpdatesViewModel model(updater);
    // Right after construction the model shows the updater's value without any signal.
    EXPECT_TRUE(model.canCheckForUpdates());

    QSignalSpy changed(&model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
    QSignalSpy finished(&updater, &Updater::checkFinished);
    updater.checkForUpdates();
    EXPECT_FALSE(model.canCheckForUpdates());
    // The reply is released only once the request has arrived at the server.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !server.requests().isEmpty(); }));
    server.releaseHeldReplies();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(model.canCheckForUpdates());
    // Exactly two changes: false when the check starts, then true when it finishes.
    ASSERT_EQ(changed.size(), 2);
    EXPECT_FALSE(changed[0][0].toBool());
    EXPECT_TRUE(changed[1][0].toBool());
}

TEST(CheckForUpdatesViewModel, StaysOffWithoutAFeed)
{
    // An empty feed URL leaves checking off from the start.
    Updater updater(QUrl(), QStringLiteral("1.0"));
    CheckForUpdatesViewModel model(updater);
    EXPECT_FALSE(model.canCheckForUpdates());
}

} // namespace
