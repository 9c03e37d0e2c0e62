// The process that holds the lock on a file, as the system sees it at this
// moment, and ending that very process. A note of a pid written beside a
// lock goes stale the moment its writer ends, and a pid may then name
// anyone; the lock's own holder does not.
#pragma once

#include <sys/types.h>

// The process that holds a write lock on the file open as `file` (any
// mode), or 0 when none does.
pid_t LockHolder(int file);

// Ends process `pid` only while it holds the lock on `file`: checked again
// once the process is pinned (a pidfd where the system has one), so that a
// pid reused meanwhile is never signalled. Whether it was signalled.
bool EndLockHolder(int file, pid_t pid);
