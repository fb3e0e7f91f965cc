#pragma once

// Bulk work (copying, hashing, uploading) runs below the interface: the calling thread is marked
// as a batch thread at a lower priority, so that when every core is busy with copies the main
// thread still gets a core as soon as it wakes, and the window keeps answering. Threads the
// calling thread starts afterwards inherit the mark. It only lowers: a thread never gains
// priority through it, and a refusal by the system is ignored (the work runs as before).
class QThreadPool;

namespace platform {

void markThreadAsBulkWork();

// The calling thread asks the scheduler for a short time slice, so that when it wakes it takes a
// core from bulk work at once instead of after the running copy's slice. Its policy and
// priority stay as they are. Kernels without per-thread slices ignore the request.
void markThreadAsInteractive();

// The pool for the application's own work off the main thread (counting, listing, reports,
// ejecting, erasing). Never Qt's shared pool: a repaint waits on that pool's threads (see below),
// and work that blocks there for seconds would freeze the window.
QThreadPool &workPool();

// Marks the main thread and every thread of Qt's shared thread pool as interactive. Qt's raster
// painting blends large translucent fills in slices on that pool while the main thread waits,
// so a repaint is only as quick as the slowest of those threads to get a core. The pool keeps
// its threads from then on: one that expired would come back unmarked. Call once, from the main
// thread, before the first window is shown.
void markInterfaceThreads();

} // namespace platform
