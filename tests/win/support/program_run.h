// The whole program as the player runs it: TavemoKelvarn.exe from the
// build, with its real page engine, its windows found by their process,
// and ended with the test.
#pragma once

#include <winsock2.h>

#include <windows.h>

namespace wintest {

// The port of the portal address the program was built with.
int ProgramPortalPort();
// Waits, pumping messages, until nothing listens on the loopback port, as
// when another run of the program's demo site has ended; whether it is free.
bool WaitForFreePort(int port, int timeoutMs);

class ProgramRun {
public:
    // Starts the program; see IsStarted.
    ProgramRun();
    // Ends the program if it still runs and lets its page engine go.
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool IsStarted() const { return m_process.hProcess != nullptr; }
    HANDLE Process() const { return m_process.hProcess; }

    // The launcher window, shown or hidden: the program's window that no
    // other window owns.
    HWND Launcher() const;
    // The shown game window: the program's window that the launcher owns.
    HWND GameWindow() const;
    // The shown window that `owner` owns, a message box for instance.
    HWND OwnedBy(HWND owner) const;

private:
    PROCESS_INFORMATION m_process = {};
};

// Ends `process` as the player would, by the system close of `window` (when
// there is one), and forcibly only when it has not ended within
// `timeoutMs`: a program ended in the middle of its work, the desktop
// shortcut for one, can leave the platform's helper processes waiting for it.
void CloseProgram(HANDLE process, HWND window, DWORD timeoutMs = 3000);

// The top-left corner of a window on the screen.
POINT WindowOrigin(HWND hwnd);
// A point of a window, in screen coordinates.
POINT OnWindow(HWND hwnd, POINT p);

} // namespace wintest
