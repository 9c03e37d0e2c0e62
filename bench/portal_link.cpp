/*
 * Builds a page that is one large link and opens the game by clicking it, going by what the screen
 * shows. The page's layout and colour must agree with the point and the blue that the click waits
 * for.
 */
#include "bench/portal_link.h"

#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

namespace bench {
namespace {

// The link, in the launcher (the portal's view starts at 557, 334).
constexpr POINT kServerOnLauncher = {557 + 150, 334 + 40};
constexpr COLORREF kLinkBlue = RGB(0x20, 0x20, 0xC0);

} // namespace

std::string PortalWithServerLink(const std::string& extraQuery) {
    // Without a margin the 300 by 80 block starts at the view's corner, so the clicked offset
    // (150, 40) is its middle.
    return "<html><head><style>body{margin:0;background:#20c020}"
           "a{display:block;width:300px;height:80px;background:#2020c0}</style>"
           "</head><body><a href='/game?server_id=3" +
           (extraQuery.empty() ? std::string() : "&" + extraQuery) + "'></a></body></html>";
}

HWND OpenGameFromPortal(const wintest::ProgramRun& program, int timeoutMs) {
    HWND launcher = nullptr, game = nullptr;
    if (!wintest::PumpUntil([&] { return (launcher = program.Launcher()) != nullptr; }, timeoutMs))
        return nullptr;
    const POINT link = wintest::OnWindow(launcher, kServerOnLauncher);
    // The launcher's window can exist before its page is painted, so the click waits for the
    // link's blue.
    if (!wintest::PumpUntil(
            [&] { return wintest::Near(wintest::ScreenPixel(link.x, link.y), kLinkBlue); },
            timeoutMs) ||
        !wintest::PointerClick(link) ||
        !wintest::PumpUntil([&] { return (game = program.GameWindow()) != nullptr; }, timeoutMs))
        return nullptr;
    return game;
}

} // namespace bench
