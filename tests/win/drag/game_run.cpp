/*
 * Starts the real program against a local page server and gives the drag tests a game window to
 * act on. Set-up goes by way of the launcher: it waits for the portal's link to be painted, clicks
 * it, then waits for the game window and its page. The size the window has at that point is the
 * yardstick for the later normal and maximised checks. Positions are worked out afresh from the
 * window on each call, so they stay right after it moves.
 */
#include "game_run.h"

#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/drag/pointer_steps.h"

#include <utility>

namespace dragtest {
namespace {

using wintest::Near;
using wintest::OnWindow;
using wintest::WindowOrigin;

constexpr int kPortWaitMs = 180000;
// The portal's server link, in the launcher (its view starts at 557, 334).
constexpr POINT kServerOnLauncher = {557 + 150, 334 + 40};

const char kPortalPage[] = "<html><head><style>"
                           "body{margin:0;background:#20c020}"
                           "a{display:block;width:300px;height:80px;background:#2020c0}"
                           "</style></head><body><a href='/game?server_id=28'></a></body></html>";

} // namespace

POINT Offset(POINT p, LONG dx, LONG dy) {
    return {p.x + dx, p.y + dy};
}

SIZE SizeOf(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

GameRunTest::GameRunTest(std::map<std::string, wintest::PageServer::Page> pages)
    : m_pages(std::move(pages)) {
    // A test that supplies its own page under this path keeps it, since emplace leaves an existing
    // entry alone.
    m_pages.emplace("/orvikwd", wintest::PageServer::Page{kPortalPage});
}

void GameRunTest::SetUp() {
    // Another run of the program's own site may hold the portal port for a
    // while.
    ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
    server = std::make_unique<wintest::PageServer>(m_pages, wintest::ProgramPortalPort());
    ASSERT_TRUE(server->IsListening());
    ASSERT_TRUE(wintest::PointerMoveTo({5, 5}));
    program = std::make_unique<wintest::ProgramRun>();
    ASSERT_TRUE(program->IsStarted());
    HWND launcher = nullptr;
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return (launcher = program->Launcher()) && IsWindowVisible(launcher); },
        kPageTimeoutMs));
    const POINT serverLink = OnWindow(launcher, kServerOnLauncher);
    // A visible launcher may not have drawn its page yet; a click before the link's colour is
    // there could be lost.
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return Near(wintest::ScreenPixel(serverLink.x, serverLink.y), kLinkBlue, 40); },
        kPageTimeoutMs));
    ASSERT_TRUE(wintest::PointerClick(serverLink));
    ASSERT_TRUE(wintest::PumpUntil([&] { return (game = program->GameWindow()) != nullptr; },
                                   kPageTimeoutMs));
    ASSERT_TRUE(wintest::PumpUntil([&] { return PageShows(); }, kPageTimeoutMs))
        << PixelsOfThePage();
    normal = SizeOf(game);
}

// Runs after a failed set-up too, when either pointer may still be null. The program goes before
// the server it loads pages from.
void GameRunTest::TearDown() {
    program.reset();
    // A test that stopped with the button held lets it go here.
    Xdotool("mouseup 1");
    server.reset();
}

// Holds only while the band is shown; a page on the full screen starts at the top.
POINT GameRunTest::OnView(POINT p) const {
    return OnWindow(game, Offset(p, 0, kBandHeight));
}

COLORREF GameRunTest::ViewPixel(POINT p) const {
    const POINT at = OnView(p);
    return wintest::ScreenPixel(at.x, at.y);
}

bool GameRunTest::PageShows() const {
    return Near(ViewPixel(kLinkInView), kLinkBlue, 40) &&
           Near(ViewPixel(kPlainInView), kPageGreen, 40);
}

std::string GameRunTest::PixelsOfThePage() const {
    char text[64];
    // A COLORREF prints blue first: the link's #2020c0 reads c02020.
    wsprintfA(text, "link %06x, page %06x", ViewPixel(kLinkInView), ViewPixel(kPlainInView));
    return text;
}

// `fromRight` is the distance from the window's right edge to the button's left part: 112 in a
// window 1000 wide gives x = 902. If no button turns up in time, the last point tried is returned
// all the same.
POINT GameRunTest::TitleButton(int fromRight) const {
    // The window takes a new size before its band's buttons follow it to
    // the new right edge: a click meant for one waits until it is there.
    POINT at = {};
    wintest::PumpUntil([&] {
        at = OnWindow(game, {SizeOf(game).cx - fromRight + 14, 11});
        POINT inClient = at;
        ScreenToClient(game, &inClient);
        const HWND button = ChildWindowFromPointEx(game, inClient, CWP_SKIPINVISIBLE);
        RECT place = {};
        return button && button != game && GetWindowRect(button, &place) && PtInRect(&place, at);
    });
    return at;
}

bool GameRunTest::HasNormalSize() const {
    const SIZE size = SizeOf(game);
    return size.cx == normal.cx && size.cy == normal.cy;
}

// A full-screen window passes as well, so this alone does not tell the two apart.
bool GameRunTest::IsMaximised() const {
    const SIZE size = SizeOf(game);
    return size.cx > normal.cx && size.cy > normal.cy && WindowOrigin(game).x == 0 &&
           WindowOrigin(game).y == 0;
}

} // namespace dragtest
