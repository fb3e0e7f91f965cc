#pragma once

// Bulk work (copying, hashing, uploading) runs below the interface: the calling thread is marked
// as a batch thread at a lower priority, so that when every core is busy with copies the main
// thread still gets a core as soon as it wakes, and the window keeps answering. Threads the
// calling thread starts afterwards inherit the mark. It only lowers: a thread never gains
// priority through it, and a refusal by the system is ignored (the work runs as before).
namespace platform {

void markThreadAsBulkWork();

} // namespace platform
