// The program as a process: it starts, shows the launcher, creates its
// named event, runs beside a second copy, and ends when the launcher ends.
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts the built program as separate processes and judges it from outside, through its windows,
// its named event and its exit. Launch fills a Launched with the process handles and the visible
// launcher window; a null window means that the start failed or timed out, so the tests assert on
// it before going on. A test then posts a close to that window and passes the same Launched to
// WaitForExit, which closes the handles and so may be called once per launch. The mask test runs
// this path on a temporary copy whose bitmap resource has been overwritten.
struct Launched {
    PROCESS_INFORMATION info = {};
    HWND window = nullptr;
};

struct FindContext {
    DWORD pid;
    HWND found;
};

// Two copies have windows with the same title, so the process id must match too. The callback
// returns FALSE at the first match to stop the enumeration; with no match the result stays null.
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

std::wstring ProgramPath() {
    return wintest::ExecutableDirectory() + L"\\TavemoKelvarn.exe";
}

Launched Launch(const std::wstring& exe = ProgramPath()) {
    Launched l;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    // The quotes keep a path with spaces together as one argument. The string is a local because
    // CreateProcessW needs a command line it may write to.
    std::wstring cmd = L"\"" + exe + L"\"";
    if (!CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &l.info))
        return l;
    // The assignment is also the condition: each poll stores what it found, and a null handle
    // keeps the wait going for up to 20 seconds.
    wintest::PumpUntil([&] { return (l.window = FindLauncherWindow(l.info.dwProcessId)); }, 20000);
    return l;
}

// After a timeout the code is still STILL_ACTIVE, which is what the tests compare against.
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
    // Each has the outline of the mask.
    for (HWND window : {first.window, second.window}) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        // COMPLEXREGION means an outline of more than one rectangle; a plain rectangular one would
        // give SIMPLEREGION.
        EXPECT_EQ(GetWindowRgn(window, region), COMPLEXREGION);
        DeleteObject(region);
    }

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

bool MaskBitmapLoads(const std::wstring& exe) {
    // Mapped as data, the program's resources can be read without running any of its code.
    HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return false;
    HANDLE bitmap = LoadImageW(module, MAKEINTRESOURCEW(184), IMAGE_BITMAP, 0, 0, 0);
    if (bitmap)
        DeleteObject(bitmap);
    FreeLibrary(module);
    return bitmap != nullptr;
}

// The program with a mask bitmap that cannot be loaded (its data is no
// bitmap), beside the test in the temp folder.
std::wstring CopyWithBrokenMask() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring copy = std::wstring(temp) + L"TavemoKelvarnBrokenMask.exe";
    if (!CopyFileW(ProgramPath().c_str(), copy.c_str(), FALSE))
        return {};
    HANDLE update = BeginUpdateResourceW(copy.c_str(), FALSE);
    if (!update)
        return {};
    // Four bytes are too few for even a bitmap's header, which takes 40.
    char notABitmap[4] = {};
    UpdateResourceW(update, RT_BITMAP, MAKEINTRESOURCEW(184),
                    MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), notABitmap, sizeof notABitmap);
    // FALSE writes the queued change to the copy; until this call the file is unaltered.
    if (!EndUpdateResourceW(update, FALSE))
        return {};
    return copy;
}

TEST(Process, LauncherWhoseMaskCannotBeLoadedStaysRectangular) {
    // Loading the mask from the intact program first shows that the later failure comes from the
    // replaced resource.
    ASSERT_TRUE(MaskBitmapLoads(ProgramPath()));
    const std::wstring copy = CopyWithBrokenMask();
    ASSERT_FALSE(copy.empty());
    ASSERT_FALSE(MaskBitmapLoads(copy));
    Launched launched = Launch(copy);
    ASSERT_NE(launched.window, nullptr) << "the copy shows no launcher";
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(launched.window, region), ERROR); // no outline at all
    DeleteObject(region);
    RECT rect = {};
    GetWindowRect(launched.window, &rect);
    EXPECT_GE(rect.right - rect.left, 1223);
    EXPECT_GE(rect.bottom - rect.top, 869);
    PostMessageW(launched.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_NE(WaitForExit(launched), STILL_ACTIVE);
    DeleteFileW(copy.c_str());
}

} // namespace
