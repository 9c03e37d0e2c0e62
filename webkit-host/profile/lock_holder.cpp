#include "lock_holder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A handle on the process itself, which stays that process's after it
// ends and its pid is given to another; -1 where the system has none.
int PinProcess(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool SignalPinned(int process) {
#ifdef SYS_pidfd_send_signal
    return syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0;
#else
    (void)process;
    return false;
#endif
}

} // namespace

pid_t LockHolder(int file) {
    struct flock query = {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    if (fcntl(file, F_GETLK, &query) != 0 || query.l_type == F_UNLCK)
        return 0;
    return query.l_pid > 0 ? query.l_pid : 0;
}

bool EndLockHolder(int file, pid_t pid) {
    if (pid <= 0 || LockHolder(file) != pid)
        return false;
    const int process = PinProcess(pid);
    if (process < 0 && errno != ENOSYS)
        return false; // gone already
    // The pinned process holds the lock now: it is the one to end. Without
    // a pin, this check is as close to the signal as it can be.
    bool ended = false;
    if (LockHolder(file) == pid)
        ended = process >= 0 ? SignalPinned(process) : kill(pid, SIGKILL) == 0;
    if (process >= 0)
        close(process);
    return ended;
}
