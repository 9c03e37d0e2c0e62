// The game window's band as the player sees it in each size of the window:
// the real program with its real page engine, driven by the real X pointer
// and keyboard, every control of the band read back from the screen with
// the pointer away from i
#include "controls/window_messages.h"
#include "res/resource.h"
#include "tests/win/drag/game_run.h"
#include "tests/win/drag/pointer_steps.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace dragtest;

// A block that takes the page to the whole screen.
const std::string kBandPage =
    std::string("<html><head><style>body{margin:0;background:#20c020}button{border:0;") +
    kBlockStyle +
    "}</style></head><body><button id='b'></button><script>"
    "document.getElementById('b').onclick=()=>document.documentElement.requestFullscreen();"
    "</script></body></html>";

struct BandControl {
    int id;
    UINT icon; // its face with the pointer away
};

// The band's ten controls; the maximise button's face is the window's.
const BandControl kBandControls[] = {
    {IDC_BTN_LOGO, IDI_LOGO},           {IDC_BTN_PAY, IDI_PAY},
    {IDC_BTN_HOME, IDI_HOME},           {IDC_BTN_FORUM, IDI_FORUM},
    {IDC_BTN_SERVICE, IDI_SERVICE},     {IDC_BTN_MENU, IDI_MENU},
    {IDC_BTN_TOTRAY, IDI_TOTRAY},       {IDC_BTN_MINIMIZE, IDI_MINIMIZE},
    {IDC_BTN_MAXRESTORE, IDI_MAXIMIZE}, {IDC_BTN_EXIT, IDI_EXIT},
};

// The screen's pixels of `rect`, top-down BGRA, read in one go.
std::vector<DWORD> ScreenPixels(const RECT& rect) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    std::vector<DWORD> pixels(static_cast<size_t>(width * height));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO bmi = {};
    bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    GdiFlush();
    memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool NearPixel(DWORD a, DWORD b) {
    return wintest::Near(RGB((a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF),
                         RGB((b >> 16) & 0xFF, (b >> 8) & 0xFF, b & 0xFF), 24);
}

// Whether the control shows the icon's opaque pixels, centred as a button
// centres its image (give or take a pixel of rounding); a raised button's
// border covers some of them.
bool ShowsIcon(HWND control, UINT iconId) {
    RECT place = {};
    if (!IsWindowVisible(control) || !GetWindowRect(control, &place))
        return false;
    HICON icon = static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(iconId),
                                               IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    ICONINFO info = {};
    GetIconInfo(icon, &info);
    BITMAP image = {};
    GetObjectA(info.hbmColor, sizeof(image), &image);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    auto iconPixels = wintest::IconPixels(icon, image.bmWidth, image.bmHeight);
    DestroyIcon(icon);
    // An image without an alpha channel (the logo's) is opaque throughout.
    if (std::none_of(iconPixels.begin(), iconPixels.end(), [](DWORD p) { return p >> 24; }))
        for (DWORD& p : iconPixels)
            p |= 0xFF000000;
    const auto screen = ScreenPixels(place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int left = (width - image.bmWidth) / 2 + dx;
            const int top = (height - image.bmHeight) / 2 + dy;
            int opaque = 0, matching = 0;
            for (int y = 0; y < image.bmHeight; ++y)
                for (int x = 0; x < image.bmWidth; ++x) {
                    const DWORD p = iconPixels[static_cast<size_t>(y * image.bmWidth + x)];
                    const int sx = left + x, sy = top + y;
                    if (p >> 24 != 0xFF || sx < 0 || sy < 0 || sx >= width || sy >= height)
                        continue;
                    ++opaque;
                    matching += NearPixel(p, screen[static_cast<size_t>(sy * width + sx)]);
                }
            if (opaque > 0 && matching * 4 >= opaque * 3)
                return true;
        }
    return false;
}

class GameBandTest : public GameRunTest {
protected:
    GameBandTest() : GameRunTest({{"/game", {kBandPage}}}) {}

    // Every control of the band, once the window has settled; the names of
    // those that do not show.
    std::string ControlsNotDrawn(bool maximised) {
        std::string missing;
        const auto drawn = [&] {
            missing.clear();
            for (const BandControl& control : kBandControls) {
                const UINT icon =
                    control.id == IDC_BTN_MAXRESTORE && maximised ? IDI_RESTORE : control.icon;
                if (!ShowsIcon(GetDlgItem(game, control.id), icon))
                    missing += std::to_string(control.id) + " ";
            }
            return missing.empty();
        };
        wintest::PumpUntil(drawn, 5000);
        return missing;
    }

    // The pointer rests on the page, away from the band.
    bool PointerOnThePage() { return wintest::PointerMoveTo(OnView(kPlainInView)); }

    // The page takes the whole screen and gives it back with Escape; the
    // window is back once `isBack` holds.
    bool FullScreenAndBack(const std::function<bool()>& isBack) {
        if (!wintest::PointerClick(OnView(kLinkInView)))
            return false;
        const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        const bool covered = wintest::PumpUntil([&] {
            RECT rect = {};
            GetWindowRect(game, &rect);
            return EqualRect(&rect, &screen) != FALSE;
        });
        return covered && Xdotool("key Escape") && wintest::PumpUntil(isBack);
    }
};

struct BandStep {
    const char* name;
    std::function<bool()> step;
    bool maximised;
};

TEST_F(GameBandTest, EveryControlIsDrawnInEverySizeOfTheWindow) {
    const BandStep steps[] = {
        {"restored", [] { return true; }, false},
        {"maximised by its button",
         [this] {
             return wintest::PointerClick(MaxRestoreButton()) &&
                    wintest::PumpUntil([&] { return IsMaximised(); });
         },
         true},
        {"full screen from maximised and back",
         [this] { return FullScreenAndBack([this] { return IsMaximised(); }); }, true},
        {"restored by its button",
         [this] {
             return wintest::PointerClick(MaxRestoreButton()) &&
                    wintest::PumpUntil([&] { return HasNormalSize(); });
         },
         false},
        {"maximised by a double-click on the band",
         [this] {
             return wintest::PointerDoubleClick(wintest::OnWindow(game, {400, 13})) &&
                    wintest::PumpUntil([&] { return IsMaximised(); });
         },
         true},
        {"restored by a double-click on the band",
         [this] {
             return wintest::PointerDoubleClick(wintest::OnWindow(game, {400, 13})) &&
                    wintest::PumpUntil([&] { return HasNormalSize(); });
         },
         false},
        {"full screen and back",
         [this] { return FullScreenAndBack([this] { return HasNormalSize(); }); }, false},
        {"back from the tray",
         [this] {
             // To the tray by its button; back by the icon's click, as the
             // shell hands it to the window.
             return wintest::PointerClick(TitleButton(112)) &&
                    wintest::PumpUntil([&] { return !IsWindowVisible(game); }) &&
                    PostMessageA(game, WM_TRAY_NOTIFY, IDI_APP, WM_LBUTTONDOWN) &&
                    wintest::PumpUntil([&] { return IsWindowVisible(game) && !IsIconic(game); });
         },
         false},
    };
    for (const BandStep& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.step());
        ASSERT_TRUE(PointerOnThePage());
        EXPECT_EQ(ControlsNotDrawn(step.maximised), "");
    }
}

} // namespace
