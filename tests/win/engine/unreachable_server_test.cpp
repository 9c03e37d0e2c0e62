// The game view with the real page engine, on a game server that is down:
// the view says so in the system's own page, in the game window's colours,
// and the game appears by itself once its server answers.
#include "browser/my_html_view2.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wintest::Near;

constexpr COLORREF kNoticeBackground = RGB(0x2A, 0x06, 0x06);
constexpr COLORREF kGreen = RGB(0x20, 0xC0, 0x20);
constexpr int kPageTimeoutMs = 30000;
const char kGamePage[] = "<html><body style='margin:0;background:#20c020'>game</body></html>";

bool IsGold(COLORREF c) {
    return GetRValue(c) > 0xB0 && GetGValue(c) > 0x80 && GetBValue(c) < 0x80;
}

class UnreachableServerTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // A port that nothing listens on any more.
        closesocket(wintest::ListenOnLoopback(port));
        ASSERT_NE(port, 0);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "unreachable server test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 680, 480), nullptr, 0));
        view = new CMyHtmlView2;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 440),
                                 &parent, AFX_IDW_PANE_FIRST));
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        WSACleanup();
    }
    COLORREF Pixel(int x, int y) { return wintest::ClientPixel(view->m_hWnd, x, y); }
    // Some of the title's gold letters, in the band where the notice has it:
    // the band read from the screen at once, not pixel by pixel.
    bool TitleShows() {
        constexpr int kLeft = 120, kTop = 150, kWidth = 400, kHeight = 60;
        POINT origin = {kLeft, kTop};
        ClientToScreen(view->m_hWnd, &origin);
        BITMAPINFO info = {};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP band = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(memory, band);
        BitBlt(memory, 0, 0, kWidth, kHeight, screen, origin.x, origin.y, SRCCOPY);
        bool gold = false;
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (int i = 0; i < kWidth * kHeight && !gold; ++i) {
            const DWORD p = pixels[i]; // 0x00RRGGBB
            gold = IsGold(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
        }
        SelectObject(memory, old);
        DeleteObject(band);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        return gold;
    }

    int port = 0;
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
    CWnd parent;
    CMyHtmlView2* view = nullptr;
};

TEST_F(UnreachableServerTest, ANoticeShowsUntilTheServerAnswersThenTheGameComesByItself) {
    const std::string game = "http://127.0.0.1:" + std::to_string(port) + "/game?server_id=7";
    view->Navigate2(game.c_str());
    ASSERT_TRUE(
        wintest::PumpUntil([&] { return Near(Pixel(10, 10), kNoticeBackground); }, kPageTimeoutMs))
        << std::hex << Pixel(10, 10);
    EXPECT_TRUE(wintest::PumpUntil([&] { return TitleShows(); }, 5000));

    wintest::PageServer site({{"/game", {kGamePage}}}, port);
    ASSERT_TRUE(site.IsListening());
    EXPECT_TRUE(wintest::PumpUntil([&] { return Near(Pixel(10, 10), kGreen); }, kPageTimeoutMs))
        << std::hex << Pixel(10, 10);
    EXPECT_EQ(site.CountRequests("/game?server_id=7"), 1);
}

// An operator's own error page (the server down for maintenance, a game
// not found) is the operator's word to the player: shown as it came, not
// taken for a server that does not answer, and not asked for again.
TEST_F(UnreachableServerTest, AnOperatorsErrorPageIsShownAsItIs) {
    const char kErrorPage[] =
        "<html><body style='margin:0;background:#2040d0'>closed for maintenance</body></html>";
    constexpr COLORREF kBlue = RGB(0x20, 0x40, 0xD0);
    for (const char* status : {"503 Service Unavailable", "404 Not Found", "500 Internal Error"}) {
        SCOPED_TRACE(status);
        // A port of the case's own: no other server may answer in its place.
        wintest::PageServer site({{"/game", {kErrorPage, 0, 0, "text/html", status}}});
        ASSERT_TRUE(site.IsListening());
        view->Navigate2(site.Url("/game?server_id=7").c_str());
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return Near(Pixel(300, 200), kBlue); }, kPageTimeoutMs))
            << std::hex << Pixel(300, 200);
        // Past the first try again of a server that does not answer (2 s).
        wintest::PumpFor(3000);
        EXPECT_TRUE(Near(Pixel(300, 200), kBlue)) << std::hex << Pixel(300, 200);
        EXPECT_EQ(site.CountRequests("/game?server_id=7"), 1);
    }
}

} // namespace
