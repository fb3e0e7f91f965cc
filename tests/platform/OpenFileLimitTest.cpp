/*
 * Lowers the soft open-file limit to at most 256, with a scope guard that restores the original
 * limits. It then checks that raiseOpenFileLimit() returns the hard limit and that openFileLimit()
 * reports it afterwards.
 */
#include "platform/OpenFileLimit.h"

#include <QScopeGuard>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Started with a desktop session's soft limit, the process takes what its hard limit allows.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne)
{
    rlimit kept{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &kept), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &kept); });
    rlimit lowered = kept;
    // Capping at the hard limit keeps setrlimit from failing when the hard limit is already below
    // 256.
    lowered.rlim_cur = std::min<rlim_t>(256, kept.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ASSERT_EQ(platform::openFileLimit(), qint64(lowered.rlim_cur));

    const qint64 raised = platform::raiseOpenFileLimit();

    // An unlimited hard limit is expected back as the largest qint64.
    const qint64 hard =
        kept.rlim_max == RLIM_INFINITY ? std::numeric_limits<qint64>::max() : qint64(kept.rlim_max);
    EXPECT_EQ(raised, hard);
    EXPECT_EQ(platform::openFileLimit(), hard);
}

} // namespace
