/*
 * Reads the soft limit on open files and raises it to the hard limit, giving each limit as a
 * qint64 count.
 */
#include "platform/OpenFileLimit.h"

#include <limits>
#include <sys/resource.h>

namespace platform {

namespace {

qint64 asCount(rlim_t limit)
{
    constexpr auto most = std::numeric_limits<qint64>::max();
    // Unlimited, or a value too large for qint64, becomes qint64's maximum.
    return limit == RLIM_INFINITY || limit > rlim_t(most) ? most : qint64(limit);
}

} // namespace

qint64 raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return openFileLimit();
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit); // refused: the limit stays as it was
    }
    return openFileLimit();
}

qint64 openFileLimit()
{
    rlimit limit{};
    // 1024 stands in when the limit cannot be read.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return asCount(limit.rlim_cur);
}

} // namespace platform
