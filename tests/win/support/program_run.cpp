/*
 * Starts the built program as a child process, finds its windows by process, owner and title, and
 * closes it again. ProgramRun keeps only the handles and ids from CreateProcessW: each lookup goes
 * through the desktop's windows afresh, so a null result may just mean that the window is not
 * there yet. The destructor passes the launcher it finds to CloseProgram before it gives up the
 * handles.
 */
#include "program_run.h"

#include "operator_hosts.h"
#include "page_server.h"
#include "win_test_support.h"

#include <cstdlib>
#include <string>

namespace wintest {

namespace {

constexpr char kTitle[] = "TavemoKelvarn";

struct Search {
    DWORD pid;
    HWND owner;
    bool titled;
    bool shownOnly;
    HWND found;
};

// TRUE goes on to the next window and FALSE ends the enumeration, so the first match wins.
// GetWindow gives null for a window without an owner, so a null `owner` in the search picks
// unowned windows only.
BOOL CALLBACK Match(HWND hwnd, LPARAM lParam) {
    auto* s = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != s->pid || GetWindow(hwnd, GW_OWNER) != s->owner)
        return TRUE;
    if (s->shownOnly && !IsWindowVisible(hwnd))
        return TRUE;
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    if (s->titled && std::string(title) != kTitle)
        return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND Find(DWORD pid, HWND owner, bool titled, bool shownOnly) {
    Search search = {pid, owner, titled, shownOnly, nullptr};
    EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

int ProgramPortalPort() {
    const std::string host = TK_PORTAL_HOST;
    const size_t colon = host.rfind(':');
    // The last colon counts: "localhost:8090" gives 8090, and a host without a colon the HTTP
    // default, 80.
    return colon == std::string::npos ? 80 : std::atoi(host.c_str() + colon + 1);
}

bool WaitForFreePort(int port, int timeoutMs) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const bool free = PumpUntil(
        [&] {
            // A fresh copy for each attempt, so that nothing done to the argument changes the port
            // tried next.
            int wanted = port;
            const SOCKET s = ListenOnLoopback(wanted);
            if (s == INVALID_SOCKET) {
                Sleep(200);
                return false;
            }
            closesocket(s);
            return true;
        },
        timeoutMs);
    WSACleanup();
    return free;
}

ProgramRun::ProgramRun() {
    const std::wstring exe = ExecutableDirectory() + L"\\TavemoKelvarn.exe";
    // CreateProcessW may write into the command line, hence a string of its own; the quotes keep a
    // path with spaces one argument.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &m_process))
        m_process = {};
}

void CloseProgram(HANDLE process, HWND window, DWORD timeoutMs) {
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT)
        return;
    // Posted rather than sent, so a program that no longer answers cannot block the test here.
    // Without a window the loop below just waits out the timeout.
    if (window)
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && GetTickCount64() < deadline)
        PumpFor(20);
    if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        // TerminateProcess returns before the process is gone, so a second wait follows.
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
    }
}

ProgramRun::~ProgramRun() {
    if (!m_process.hProcess)
        return;
    // While the process handle is open its id is not given to another process, so the lookup
    // cannot find a stranger's window.
    CloseProgram(m_process.hProcess, Launcher());
    CloseHandle(m_process.hProcess);
    CloseHandle(m_process.hThread);
    // The engines go once the program has gone; let them, before the next
    // program comes.
    PumpFor(500);
}

HWND ProgramRun::Launcher() const {
    return Find(m_process.dwProcessId, nullptr, true, false);
}

HWND ProgramRun::GameWindow() const {
    const HWND launcher = Launcher();
    return launcher ? Find(m_process.dwProcessId, launcher, true, true) : nullptr;
}

HWND ProgramRun::OwnedBy(HWND owner) const {
    // A null owner would otherwise match the program's unowned windows, the launcher among them.
    return owner ? Find(m_process.dwProcessId, owner, false, true) : nullptr;
}

POINT WindowOrigin(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {rect.left, rect.top};
}

POINT OnWindow(HWND hwnd, POINT p) {
    const POINT origin = WindowOrigin(hwnd);
    return {origin.x + p.x, origin.y + p.y};
}

} // namespace wintest
