#include "platform/ThreadPriority.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Nice 10 weighs about a tenth of a thread at the default: a copy thread still runs flat out
// whenever a core is free.
constexpr int bulkNice = 10;

} // namespace

void markThreadAsBulkWork()
{
    thread_local bool marked = false;
    if (marked)
        return;
    marked = true;
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, thread);
    if (errno == 0 && current < bulkNice)
        setpriority(PRIO_PROCESS, thread, bulkNice);
}

} // namespace platform
