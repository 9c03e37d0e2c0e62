// Start-up as the player sees it, measured from outside: the time from the
// creation of the process until the launcher's skin is on the screen, and
// until the portal's server list is painted in it, against the time a bare
// Win32 program (bare_skin_window.exe) takes to show the same bitmap in a
// popup window. The two run alternately, one at a time, on the same display;
// the screen is read back, nothing of the program is asked.
//
// startup_bench [ROUNDS [PROGRAM]]   (PROGRAM: another build of the launcher,
//                                     with its engine beside it)
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using wintest::Near;

constexpr int kDefaultRounds = 12;
constexpr double kTimeoutMs = 30000;
// The portal view's place in the launcher, and the column through the gold
// "Enter" buttons of the server rows the demo portal lists.
constexpr RECT kPortalView = {557, 334, 557 + 590, 334 + 408};
constexpr int kEnterColumn = 528;
constexpr int kGoldRun = 8; // pixels in a row that make a button
// A grid of points of the skin, away from the portal view, read back to
// tell whether the skin is on the screen.
constexpr int kGridColumns = 6;
constexpr int kGridRows = 5;
// The share of them that must show the skin's colour.
constexpr double kSkinShare = 0.9;

double NowMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct SkinPoint {
    POINT at; // in the window
    COLORREF color;
};

// Points of the skin bitmap on a grid, with their colours.
std::vector<SkinPoint> SkinPoints(SIZE& size) {
    std::vector<SkinPoint> points;
    const auto skin = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                      MAKEINTRESOURCEW(IDB_LAUNCHER_BG),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (!skin)
        return points;
    BITMAP bm = {};
    GetObjectW(skin, sizeof bm, &bm);
    size = {bm.bmWidth, bm.bmHeight};
    const HDC memory = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(memory, skin);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const POINT at = {bm.bmWidth * column / (kGridColumns + 1),
                              bm.bmHeight * row / (kGridRows + 1)};
            if (!PtInRect(&kPortalView, at))
                points.push_back({at, GetPixel(memory, at.x, at.y)});
        }
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(skin);
    return points;
}

struct Found {
    DWORD pid;
    SIZE size;
    HWND hwnd;
};

BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM lParam) {
    auto* found = reinterpret_cast<Found*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    RECT rect = {};
    if (pid != found->pid || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &rect) ||
        rect.right - rect.left != found->size.cx || rect.bottom - rect.top != found->size.cy)
        return TRUE;
    found->hwnd = hwnd;
    return FALSE;
}

// The shown top-level window of the skin's size of process `pid`.
HWND SkinWindow(DWORD pid, SIZE size) {
    Found found = {pid, size, nullptr};
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&found));
    return found.hwnd;
}

// Whether the screen shows the skin in `hwnd`: at the points of its shape.
bool SkinShows(HWND hwnd, const std::vector<SkinPoint>& points) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    const bool shaped = GetWindowRgn(hwnd, shape) > NULLREGION;
    const HDC screen = GetDC(nullptr);
    int seen = 0;
    int matching = 0;
    for (const SkinPoint& point : points) {
        if (shaped && !PtInRegion(shape, point.at.x, point.at.y))
            continue;
        ++seen;
        if (Near(GetPixel(screen, rect.left + point.at.x, rect.top + point.at.y), point.color, 24))
            ++matching;
    }
    ReleaseDC(nullptr, screen);
    DeleteObject(shape);
    return seen > 0 && matching >= kSkinShare * seen;
}

bool IsGold(COLORREF c) {
    return GetRValue(c) > 0xB0 && GetGValue(c) > 0x80 && GetBValue(c) < 0x80;
}

// Whether the portal's server list is painted in the launcher `hwnd`: gold
// buttons down the column through them.
bool PortalShows(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    const int height = kPortalView.bottom - kPortalView.top;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP strip = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(memory, strip);
    BitBlt(memory, 0, 0, 1, height, screen, rect.left + kPortalView.left + kEnterColumn,
           rect.top + kPortalView.top, SRCCOPY);
    GdiFlush();
    int run = 0;
    int buttons = 0;
    for (int y = 0; y < height; ++y) {
        const DWORD pixel = static_cast<const DWORD*>(bits)[y];
        const COLORREF color = RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        run = IsGold(color) ? run + 1 : 0;
        if (run == kGoldRun)
            ++buttons;
    }
    SelectObject(memory, old);
    DeleteObject(strip);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return buttons >= 2;
}

struct Times {
    double skin = -1;
    double portal = -1;
};

// One run of `exe`: when the skin showed and, if asked, the portal.
Times Run(const std::wstring& exe, bool portal, const std::vector<SkinPoint>& points, SIZE size) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    Times times;
    const double start = NowMs();
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return times;
    HWND hwnd = nullptr;
    while (NowMs() - start < kTimeoutMs) {
        if (!hwnd)
            hwnd = SkinWindow(process.dwProcessId, size);
        if (hwnd && times.skin < 0 && SkinShows(hwnd, points))
            times.skin = NowMs() - start;
        if (hwnd && portal && times.skin >= 0 && PortalShows(hwnd))
            times.portal = NowMs() - start;
        if (times.skin >= 0 && (!portal || times.portal >= 0))
            break;
        Sleep(1);
    }
    wintest::CloseProgram(process.hProcess, hwnd);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // The page engine goes with its program; the next run starts alone.
    Sleep(portal ? 1500 : 300);
    return times;
}

struct Summary {
    double min = 0, median = 0, max = 0;
    int failed = 0;
};

Summary Summarise(std::vector<double> values) {
    Summary s;
    s.failed = static_cast<int>(
        std::count_if(values.begin(), values.end(), [](double v) { return v < 0; }));
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return s;
}

void Print(const char* what, const Summary& s) {
    std::printf("%-34s min %7.1f  median %7.1f  max %7.1f ms", what, s.min, s.median, s.max);
    if (s.failed)
        std::printf("  (%d runs never showed it)", s.failed);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    SIZE size = {};
    const std::vector<SkinPoint> points = SkinPoints(size);
    if (points.empty()) {
        std::printf("the skin bitmap is missing\n");
        return 1;
    }
    if (!wintest::WaitForFreePort(wintest::ProgramPortalPort(), 60000)) {
        std::printf("the portal port %d is taken\n", wintest::ProgramPortalPort());
        return 1;
    }
    wintest::DemoSite site(wintest::ProgramPortalPort());
    if (!site.IsReady()) {
        std::printf("the demo site did not start\n");
        return 1;
    }
    const std::wstring bare = wintest::ExecutableDirectory() + L"\\bare_skin_window.exe";
    std::wstring launcher = wintest::ExecutableDirectory() + L"\\TavemoKelvarn.exe";
    if (argc > 2)
        launcher = std::wstring(argv[2], argv[2] + std::strlen(argv[2]));
    // Once each first: the first start of anything in a prefix is slow.
    Run(bare, false, points, size);
    Run(launcher, true, points, size);

    std::vector<double> bareSkin, skin, portal;
    for (int round = 0; round < rounds; ++round) {
        // Which goes first alternates, so that neither always follows the
        // other's leftovers.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                bareSkin.push_back(Run(bare, false, points, size).skin);
            } else {
                const Times t = Run(launcher, true, points, size);
                skin.push_back(t.skin);
                portal.push_back(t.portal);
            }
        }
    }
    const Summary b = Summarise(bareSkin), s = Summarise(skin), p = Summarise(portal);
    std::printf("%d runs each, alternating, from process creation:\n", rounds);
    Print("bare window: bitmap on screen", b);
    Print("launcher: skin on screen", s);
    Print("launcher: portal page painted", p);
    if (b.median > 0) {
        std::printf("skin / bare window (medians):      %.2f  (goal <= 1.3)\n",
                    s.median / b.median);
        std::printf("portal / bare window (medians):    %.2f  (goal <= 2.5)\n",
                    p.median / b.median);
    }
    return 0;
}
