#include "platform/ThreadPriority.h"

#include <cerrno>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Nice 5 weighs about a third of a thread at the default: the window's thread wins a core from
// the copies it drives, while a copy still runs flat out whenever a core is free and is not
// starved by other programs' work at the default priority.
constexpr int bulkNice = 5;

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
