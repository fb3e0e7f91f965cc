#pragma once

// Bulk work (copying, hashing, uploading): the calling thread takes the bulk work's policy and
// nice value (bulkWorkScheduling()), and drops a short slice inherited from the interface.
// Threads the calling thread starts afterwards inherit the mark. The nice value only lowers: a
// thread never gains priority over what it had before its first mark, and a refusal by the
// system is ignored (the work runs as before).
#include <QDBusConnection>
#include <QString>

#include <cstdint>

class QDBusPendingCallWatcher;
class QThreadPool;

namespace platform {

void markThreadAsBulkWork();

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

// How bulk work is scheduled: a policy (SCHED_BATCH or SCHED_OTHER) and a nice value.
struct BulkWorkScheduling {
    int policy = 0;
    int nice = 0;

    friend bool operator==(const BulkWorkScheduling &, const BulkWorkScheduling &) = default;
};

// What markThreadAsBulkWork applies: the application's choice unless set otherwise.
BulkWorkScheduling bulkWorkScheduling();
// For the benchmarks that weigh other choices against it: threads marked before take the new
// one at their next mark.
void setBulkWorkScheduling(BulkWorkScheduling scheduling);

// The calling thread asks the scheduler for a short time slice, so that when it wakes it takes a
// core from bulk work at once instead of after the running copy's slice. Its policy and
// priority stay as they are. Kernels without per-thread slices ignore the request.
void markThreadAsInteractive();

// The nice value the window's thread asks for. At the default nice, with every core busy with
// other programs and five cards copying, the window's thread shares a core with four others or
// more and a card's change of look waited 60-180 ms for its turns; at -10 it gets most of a core
// whenever it has work. RealtimeKit grants down to -15 unless configured otherwise.
constexpr int interfaceNice = -10;

// Marks the calling thread, the window's, as interactive and raises it to interfaceNice: at once
// where the process may (CAP_SYS_NICE, or a nice limit that allows it), otherwise by asking
// RealtimeKit (`service` on `bus`), the desktop's service that raises threads of the programs of
// the active session. Returns that request, or null when none went out; its answer is taken on
// the calling thread's event loop, and a refusal leaves the thread at its nice value. A thread
// the user started at another nice value keeps it. Threads and programs the raised thread starts
// begin at the default nice and slice.
QDBusPendingCallWatcher *
raiseInterfaceThread(const QDBusConnection &bus = QDBusConnection::systemBus(),
                     const QString &service = QStringLiteral("org.freedesktop.RealtimeKit1"));

// The pool for the application's own work off the main thread (counting, listing, reports,
// ejecting, erasing). Never Qt's shared pool: a repaint waits on that pool's threads (see below),
// and work that blocks there for seconds would freeze the window.
QThreadPool &workPool();

// Raises the main thread (raiseInterfaceThread) and marks every thread of Qt's shared thread pool
// as interactive. Qt's raster painting blends large translucent fills in slices on that pool
// while the main thread waits, so a repaint is only as quick as the slowest of those threads to
// get a core. The pool keeps its threads from then on: one that expired would come back
// unmarked. Call once, from the main thread, before the first window is shown.
void markInterfaceThreads();

} // namespace platform
