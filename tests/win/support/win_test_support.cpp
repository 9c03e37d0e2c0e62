/*
 * Keeps the test's GUI thread handling messages while it waits, and reads the screen, the pointer
 * and the environment for the tests. PumpUntil carries the waits, taking turns between a condition
 * and the message queue. RunInLoop puts work in a list and posts a message, so the work runs in
 * whichever loop dispatches next. That list has no lock, so it belongs to the one thread that
 * pumps.
 */
#include "win_test_support.h"

#include "framework/win_app.h"
#include "framework/wnd.h"

#include <cstdlib>
#include <vector>

namespace wintest {

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A message the framework has taken must not be dispatched as well, or it would be handled
        // twice.
        if (!CWnd::WalkPreTranslateTree(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DropTemporaryObjects();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // The unsigned difference stays right when the tick count wraps to zero. The condition is
        // tested before the time, so one that already holds succeeds even with a timeout of 0.
        if (static_cast<int>(GetTickCount() - start) > timeoutMs)
            return false;
        PumpMessages();
        // Wakes on input or after 10 ms, so conditions that no message announces, such as a file's
        // size, are still polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    // The channels are bytes widened to int, so the difference may be negative. The limit itself
    // is outside: with 48, a difference of 47 passes and 48 does not.
    return std::abs(GetRValue(a) - GetRValue(b)) < tolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) < tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) < tolerance;
}

COLORREF ScreenPixel(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF color = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return color;
}

// Whatever covers the window at that point is what gets read.
COLORREF ClientPixel(HWND hWnd, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(hWnd, &p);
    return ScreenPixel(p.x, p.y);
}

std::vector<DWORD> IconPixels(HICON icon, int width, int height) {
    ICONINFO info = {};
    GetIconInfo(icon, &info);
    BITMAPINFO bmi = {};
    // The negative height asks for the top row first, so the pixel at (x, y) is at y * width + x.
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(width * height));
    HDC dc = GetDC(nullptr);
    GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    // GetIconInfo makes new bitmaps that the caller owns; without this each call would leak two.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

namespace {

constexpr UINT kRunActions = WM_APP + 77;
std::vector<std::function<void()>> g_pendingActions;

LRESULT CALLBACK ActionWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunActions)
        return DefWindowProcW(hWnd, message, wParam, lParam);
    // The list is emptied before anything runs, because an action may call RunInLoop again or pump
    // messages itself: new work then waits for its own message, and nothing runs twice. One
    // message runs all that is queued, so later ones may find nothing.
    auto actions = std::move(g_pendingActions);
    g_pendingActions.clear();
    for (auto& action : actions)
        action();
    return 0;
}

// A message-only window whose messages any loop of this thread dispatches.
HWND ActionWindow() {
    // Made once, by the first call, and its messages go to the thread that made that call.
    static HWND hWnd = [] {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ActionWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TkTestActions";
        RegisterClassW(&wc);
        return CreateWindowW(L"TkTestActions", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    }();
    return hWnd;
}

} // namespace

void RunInLoop(std::function<void()> action) {
    g_pendingActions.push_back(std::move(action));
    PostMessageW(ActionWindow(), kRunActions, 0, 0);
}

bool RunXdotool(const std::string& commands) {
    // The first word of a command line is the program's own name, so the commands have to follow
    // it.
    std::wstring commandLine = L"xdotool " + std::wstring(commands.begin(), commands.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\usr\\bin\\xdotool", commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return false;
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    return true;
}

bool WaitForPointerAt(int x, int y, int timeoutMs) {
    return PumpUntil(
        [&] {
            POINT at = {};
            GetCursorPos(&at);
            return at.x == x && at.y == y;
        },
        timeoutMs);
}

std::wstring ExecutableDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // Cut before the last separator, so callers add their own backslash.
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

std::string EnvironmentValue(const char* name) {
    char value[1024] = {};
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, the call returns the size it needs; such a value, over 1023
    // characters, reads as empty, like one not set.
    return length && length < sizeof value ? value : "";
}

} // namespace wintest
