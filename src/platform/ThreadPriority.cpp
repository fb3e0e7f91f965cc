#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// An ordinary thread at the default nice. On a machine kept busy by other programs, a copy thread
// must get the same share of a core as theirs and be woken as promptly: measured under load, a
// batch thread at nice 5 took 1.6 times as long (2.4 times for small files), an ordinary one at
// nice 2 1.3 times, and a batch thread even at nice 0 was several times slower on small files (it
// waits out the running thread's slice at every wake, once per file and flush). The window's
// thread still wins a core from the copies through its short slice and its higher priority
// (raiseInterfaceThread).
constexpr BulkWorkScheduling chosenBulkScheduling{SCHED_OTHER, 0};

std::atomic<BulkWorkScheduling> currentBulkScheduling{chosenBulkScheduling};
// Counts the changes of the bulk scheduling, so that a thread marked before one is marked again.
std::atomic<int> bulkSchedulingGeneration{0};

// Short enough that a waking interface thread comes before a copy thread that holds the default
// slice (about 3 ms on eight cores); the kernel's floor is 0.1 ms.
constexpr std::uint64_t interactiveSliceNs = 300'000;

// sched_setattr(2)'s SCHED_FLAG_RESET_ON_FORK: threads and processes started by the thread begin
// at the default policy, nice value and slice. A thread may always set it; clearing it needs
// CAP_SYS_NICE, so a change to a thread that has it must carry it on.
constexpr std::uint64_t resetOnFork = 0x01;

// Gives `thread` the short slice, and `nice` when set, keeping its policy; with
// `childrenStartOrdinary` the threads it starts from then on begin at the defaults. False where
// the system refuses (a lower nice without the right to it) or the thread has a policy other than
// the ordinary ones (a real-time thread is left alone).
bool makeInteractive(pid_t thread, std::optional<int> nice, bool childrenStartOrdinary)
{
    SchedulingAttributes attributes{};
    attributes.size = sizeof attributes;
    if (syscall(SYS_sched_getattr, thread, &attributes, sizeof attributes, 0) != 0)
        return false;
    if (attributes.policy != SCHED_OTHER && attributes.policy != SCHED_BATCH)
        return false;
    attributes.size = sizeof attributes;
    attributes.flags = (attributes.flags & resetOnFork) | (childrenStartOrdinary ? resetOnFork : 0);
    if (nice)
        attributes.nice = *nice;
    attributes.runtime = interactiveSliceNs;
    return syscall(SYS_sched_setattr, thread, &attributes, 0) == 0;
}

pid_t currentThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

} // namespace

void markThreadAsBulkWork()
{
    thread_local int markedGeneration = -1;
    thread_local std::optional<int> niceBefore;
    const int generation = bulkSchedulingGeneration.load();
    if (markedGeneration == generation)
        return;
    markedGeneration = generation;
    const BulkWorkScheduling scheduling = currentBulkScheduling.load();
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    if (!niceBefore) {
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, thread);
        if (errno != 0)
            return;
        niceBefore = current;
    }
    // A plain policy change also drops a short slice inherited from the interface's thread.
    sched_param parameters{};
    parameters.sched_priority = 0;
    pthread_setschedparam(pthread_self(), scheduling.policy, &parameters);
    setpriority(PRIO_PROCESS, thread, std::max(*niceBefore, scheduling.nice));
}

BulkWorkScheduling bulkWorkScheduling()
{
    return currentBulkScheduling.load();
}

void setBulkWorkScheduling(BulkWorkScheduling scheduling)
{
    currentBulkScheduling.store(scheduling);
    ++bulkSchedulingGeneration;
}

void markThreadAsInteractive()
{
    makeInteractive(currentThread(), std::nullopt, false);
}

QDBusPendingCallWatcher *raiseInterfaceThread(const QDBusConnection &bus, const QString &service)
{
    const pid_t thread = currentThread();
    errno = 0;
    const int niceBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    // A user who started the application niced, either way, meant it.
    if (errno != 0 || niceBefore != 0) {
        makeInteractive(thread, std::nullopt, false);
        return nullptr;
    }
    if (makeInteractive(thread, interfaceNice, true))
        return nullptr;
    // Refused: the thread may still take its short slice and keep what it starts ordinary, and
    // the session's RealtimeKit may raise it. A call on a connection that never reached its bus
    // would never be answered.
    makeInteractive(thread, std::nullopt, true);
    if (!bus.isConnected())
        return nullptr;
    QDBusMessage message = QDBusMessage::createMethodCall(
        service, QStringLiteral("/org/freedesktop/RealtimeKit1"),
        QStringLiteral("org.freedesktop.RealtimeKit1"), QStringLiteral("MakeThreadHighPriority"));
    message << quint64(thread) << qint32(interfaceNice);
    auto *call = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(message));
    QObject::connect(
        call, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *answered) {
            answered->deleteLater();
            if (answered->isError())
                qInfo().noquote() << QStringLiteral(
                                         "The window's thread keeps the default priority: ") +
                                         answered->error().message();
        });
    return call;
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
    raiseInterfaceThread();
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
