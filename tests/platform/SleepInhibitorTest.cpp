/*
 * Runs SleepInhibitor against FakeLogind on the session bus. While a request is outstanding it
 * must not ask again, and it holds one descriptor per answer until release() closes it. A late
 * answer after release is closed at once, and a request repeated in time keeps the pending one.
 * Without logind nothing is held, and each new acquire() tries again.
 */
#include "platform/SleepInhibitor.h"

#include "platform/FakeLogind.h"
#include "support/EventWait.h"

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

// The inhibitor's own connection to the bus the fake serves on.
QDBusConnection inhibitorBus()
{
    // Qt returns the already open connection when one of that name exists, so repeated calls share
    // it.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("sleep-inhibitor-under-test"));
}

} // namespace

TEST(SleepInhibitor, HoldsOneDescriptorFromOneRequestUntilReleased)
{
    FakeLogind logind;
    ASSERT_TRUE(logind.isConnected());
    SleepInhibitor inhibitor(inhibitorBus(), logind.service());

    inhibitor.acquire();
    inhibitor.acquire(); // still on its way: not asked twice
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
    // Once held, a further acquire() sends no new request, which the single recorded call below
    // confirms.
    inhibitor.acquire();
    // The four recorded Inhibit arguments are what, who, why and mode, in the order logind takes
    // them.
    const QStringList expected{QStringLiteral("idle:sleep"), QStringLiteral("Tarnwick Copy"),
                               QStringLiteral("Tarnwick Copy is copying files"),
                               QStringLiteral("block")};
    EXPECT_EQ(logind.calls(), QList<QStringList>{expected});
    EXPECT_FALSE(logind.isReleased(0));

    inhibitor.release();
    // isHeld() turns false at once, but the fake sees the descriptor closed only after the event
    // loop runs, hence the wait.
    EXPECT_FALSE(inhibitor.isHeld());
    EXPECT_TRUE(waitUntil([&] { return logind.isReleased(0); }));

    inhibitor.acquire();
    ASSERT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
    // A new acquire() after a release makes a second request, whose descriptor is recorded at
    // index 1.
    EXPECT_EQ(logind.calls().size(), 2);
    EXPECT_FALSE(logind.isReleased(1));
}

// With answers held back, release() arrives while the request is still pending, and the descriptor
// that then comes in must be closed right away.
TEST(SleepInhibitor, AnAnswerAfterTheReleaseIsClosedAtOnce)
{
    FakeLogind logind;
    logind.holdAnswers();
    SleepInhibitor inhibitor(inhibitorBus(), logind.service());

    inhibitor.acquire();
    ASSERT_TRUE(waitUntil([&] { return logind.calls().size() == 1; }));
    inhibitor.release();
    logind.answerHeld();

    EXPECT_TRUE(waitUntil([&] { return !inhibitor.isAsking() && logind.isReleased(0); }));
    EXPECT_FALSE(inhibitor.isHeld());
}

// release() followed by acquire() before the answer keeps the pending request. It sends no second
// call, and the descriptor that arrives is kept.
TEST(SleepInhibitor, AskedAgainBeforeTheAnswerKeepsIt)
{
    FakeLogind logind;
    logind.holdAnswers();
    SleepInhibitor inhibitor(inhibitorBus(), logind.service());

    inhibitor.acquire();
    ASSERT_TRUE(waitUntil([&] { return logind.calls().size() == 1; }));
    inhibitor.release();
    inhibitor.acquire();
    logind.answerHeld();

    ASSERT_TRUE(waitUntil([&] { return inhibitor.isHeld(); }));
    EXPECT_EQ(logind.calls().size(), 1);
    EXPECT_FALSE(logind.isReleased(0));
}

// A reachable bus without the service is asked and answers with an error. An unconnected bus is
// never asked. In both cases nothing is held, and the second attempt repeats the first.
TEST(SleepInhibitor, WithoutLogindNothingIsHeldAndTheNextRequestTriesAgain)
{
    const struct {
        const char *name;
        QDBusConnection bus;
        bool asks; // a bus that was never reached is not asked at all
    } cases[] = {
        {"no service under the name", inhibitorBus(), true},
        {"no bus", QDBusConnection(QStringLiteral("never-connected")), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SleepInhibitor inhibitor(c.bus, QStringLiteral("org.freedesktop.login1"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            inhibitor.acquire();
            EXPECT_EQ(inhibitor.isAsking(), c.asks);
            ASSERT_TRUE(waitUntil([&] { return !inhibitor.isAsking(); }));
            EXPECT_FALSE(inhibitor.isHeld());
        }
        inhibitor.release();
        EXPECT_FALSE(inhibitor.isHeld());
    }
}
