#pragma once

// The running process's mount table, parsed again only after the kernel has marked it changed.
// Callers on the window's thread look volumes up often (a task's start, a card's summary), and
// each read parses every mount of the system.
#include "platform/MountTable.h"

// What MountTable::read() would give now: never older than the last mount or unmount.
MountTableRead currentMountTable();
