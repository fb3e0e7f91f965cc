#pragma once

// What the process does as it exits.

namespace platform {

// OpenSSL frees its global and per-thread state from an exit handler unless told otherwise. A
// thread that Qt's network access runs on is detached: it can still be ending (running its
// thread-local destructors) while the process exits, and OpenSSL's handler then frees that
// thread's state as the thread frees it too. Call first thing in main(), before any OpenSSL or
// TLS use, so the exit handler is never installed; the operating system takes back the memory.
void leaveOpenSslStateToProcessExit();

} // namespace platform
