#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <cerrno>
#include <cstdint>
#include <memory>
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

// Short enough that a waking interface thread comes before a copy thread that holds the default
// slice (about 3 ms on eight cores); the kernel's floor is 0.1 ms.
constexpr std::uint64_t interactiveSliceNs = 300'000;

// The sched_setattr(2) argument, as the manual page lays it out (the first 56 bytes are every
// kernel's since 4.13).
struct SchedulingAttributes {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilisationMin;
    std::uint32_t utilisationMax;
};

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

void markThreadAsInteractive()
{
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return;
    // Only the ordinary policies have a slice to shorten; a real-time thread is left alone.
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return;
    attributes.size = sizeof attributes;
    attributes.flags = 0;
    attributes.runtime = interactiveSliceNs;
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

QThreadPool &workPool()
{
    // Most of this work waits on disks and services, so it gets more threads than cores. Its jobs
    // hand their results to the application object, so the application waits for them as it ends
    // (as it does for Qt's shared pool), while it can still take them.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(16);
        qAddPostRoutine([] { workPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

void markInterfaceThreads()
{
    markThreadAsInteractive();
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    const auto arrived = std::make_shared<QSemaphore>(0);
    const auto leave = std::make_shared<QSemaphore>(0);
    for (int i = 0; i < count; ++i) {
        pool->start([arrived, leave] {
            markThreadAsInteractive();
            arrived->release();
            // Held until every task has a thread, so that each runs on a thread of its own.
            leave->tryAcquire(1, 2000);
        });
    }
    arrived->tryAcquire(count, 2000);
    leave->release(count);
}

} // namespace platform
