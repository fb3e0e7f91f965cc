#pragma once

// How many files the process may hold open at once.

#include <QtGlobal>

namespace platform {

// Raises the process's soft limit of open files to its hard limit. A desktop session's usual soft
// limit of 1024 is soon reached by several copies to several destinations at once, and then the
// settings, history and lock files of the same process fail to open too. Returns the soft limit
// it leaves.
qint64 raiseOpenFileLimit();

// The process's soft limit of open files now; a limit of "unlimited" is a very large number.
qint64 openFileLimit();

} // namespace platform
