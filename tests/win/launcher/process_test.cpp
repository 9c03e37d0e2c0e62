// The program as a process: it starts, shows the launcher, creates its
// named event, runs beside a second copy, and ends when the launcher ends.
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Launched {
    PROCESS_INFORMATION info = {};
    HWND window = nullptr;
};

struct FindContext {
    DWORD pid;
    HWND found;
};

HWND FindLauncherWindow(DWORD pid) {
    FindContext ctx = {pid, nullptr};
    EnumWindows(
        [](HWND h, LPARAM l) -> BOOL {
            auto* c = reinterpret_cast<FindContext*>(l);
            DWORD owner = 0;
            GetWindowThreadProcessId(h, &owner);
            wchar_t title[64] = {};
            GetWindowTextW(h, title, 64);
            if (owner == c->pid && std::wstring(title) == L"TavemoKelvarn" && IsWindowVisible(h)) {
                c->found = h;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return ctx.found;
}

Launched Launch() {
    Launched l;
    std::wstring exe = wintest::ExecutableDirectory() + L"\\TavemoKelvarn.exe";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &l.info))
        return l;
    wintest::PumpUntil([&] { return (l.window = FindLauncherWindow(l.info.dwProcessId)); }, 20000);
    return l;
}

DWORD WaitForExit(Launched& l) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(l.info.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(l.info.hProcess, &code);
    CloseHandle(l.info.hProcess);
    CloseHandle(l.info.hThread);
    return code;
}

TEST(Process, TwoCopiesRunSideBySideAndEachEndsWithItsLauncher) {
    Launched first = Launch();
    ASSERT_NE(first.window, nullptr) << "the first copy shows no launcher";
    HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, "TavemoKelvarn");
    EXPECT_NE(event, nullptr) << "the named event exists while the program runs";

    Launched second = Launch();
    ASSERT_NE(second.window, nullptr) << "the second copy shows no launcher";
    EXPECT_NE(first.window, second.window);

    // Close button on one, system close on the other.
    HWND close = GetDlgItem(first.window, 1011);
    PostMessageW(first.window, WM_COMMAND, MAKEWPARAM(1011, BN_CLICKED),
                 reinterpret_cast<LPARAM>(close));
    PostMessageW(second.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(WaitForExit(first), STILL_ACTIVE);
    EXPECT_NE(WaitForExit(second), STILL_ACTIVE);
    if (event)
        CloseHandle(event);
}

} // namespace
