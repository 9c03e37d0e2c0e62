// Frames per second as the player sees them: an animated page in the game
// window of the real program, against the same page in a bare native window
// of the same engine with the same settings (bare_engine_window), runs
// alternating, each counted from outside by frame_counter, which watches
// one pixel of the X screen that the page recolours on every frame. Two
// pages: a light one (one small square) and a heavy one (a canvas as large
// as the window, redrawn whole every frame).
//
// frame_bench [ROUNDS [SECONDS]]
#include "bench/portal_link.h"
#include "bench/screen_frames.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using wintest::OnWindow;

constexpr int kDefaultRounds = 3;
constexpr int kDefaultSeconds = 5;
constexpr int kTimeoutMs = 30000;
// The square every page recolours each frame, in the page.
constexpr POINT kSquare = {35, 35};

// Eight colours in turn: two frames in a row never look alike.
const char kColours[] = "const colours=['#f00','#0f0','#00f','#ff0','#0ff','#f0f','#fff','#888'];"
                        "let n=0;";
const std::string kLightPage =
    std::string("<html><body style='margin:0;background:#000'><div id='s' style='position:absolute;"
                "left:10px;top:10px;width:50px;height:50px'></div><script>") +
    kColours +
    "function frame(){s.style.background=colours[n++%8];requestAnimationFrame(frame);}"
    "requestAnimationFrame(frame);</script></body></html>";
const std::string kHeavyPage =
    std::string("<html><body style='margin:0;overflow:hidden'><canvas id='c'></canvas><script>") +
    kColours +
    "const g=c.getContext('2d');function frame(){c.width=innerWidth;c.height=innerHeight;"
    "for(let i=0;i<400;i++){g.fillStyle='hsl('+((i*7+n)%360)+',80%,50%)';"
    "g.fillRect((i*37+n*5)%c.width,(i*53+n*3)%c.height,90,90);}"
    "g.fillStyle=colours[n++%8];g.fillRect(10,10,50,50);requestAnimationFrame(frame);}"
    "requestAnimationFrame(frame);</script></body></html>";

// The game window of a fresh run of the program, showing `page` in a view
// of `view`'s size; measured, then the program ends.
double GameWindowFrames(const std::string& page, int seconds, SIZE& view) {
    if (!wintest::WaitForFreePort(wintest::ProgramPortalPort(), 180000))
        return -1;
    wintest::PageServer server({{"/orvikwd", {bench::PortalWithServerLink()}}, {"/game", {page}}},
                               wintest::ProgramPortalPort());
    wintest::ProgramRun program;
    const HWND game = bench::OpenGameFromPortal(program, kTimeoutMs);
    if (!game)
        return -1;
    RECT client = {};
    GetClientRect(game, &client);
    view = {client.right, client.bottom - bench::kGameBandHeight};
    // Away from the page: the pointer over it would be a hover to draw.
    wintest::PointerMoveTo({0, GetSystemMetrics(SM_CYSCREEN) - 1});
    wintest::PumpFor(3000); // the page settles into its frames
    return bench::CountScreenFrames(OnWindow(game, {kSquare.x, bench::kGameBandHeight + kSquare.y}),
                                    seconds);
}

// The same page in the engine's bare window of the same size.
double BareWindowFrames(const std::string& url, SIZE view, int seconds) {
    const std::string pid = wintest::ScratchPath("bare-engine") + ".pid";
    if (wintest::RunNativeShell(bench::NativeTool("bare_engine_window") + " " + url + " " +
                                std::to_string(view.cx) + " " + std::to_string(view.cy) +
                                " & echo $! > " + pid) != 0)
        return -1;
    wintest::PumpFor(4000); // started, loaded, settled
    const double frames = bench::CountScreenFrames(kSquare, seconds);
    wintest::RunNativeShell("kill $(cat " + pid + ") && rm -f " + pid);
    wintest::PumpFor(500);
    return frames;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs both windows on one page, alternating, and prints their figures.
void Measure(const char* name, const std::string& page, int rounds, int seconds) {
    std::vector<double> game, bare;
    for (int round = 0; round < rounds; ++round) {
        SIZE view = {};
        game.push_back(GameWindowFrames(page, seconds, view));
        wintest::PageServer server({{"/page", {page}}});
        bare.push_back(BareWindowFrames(server.Url("/page"), view, seconds));
        std::printf("%s page, round %d: game window %.1f, bare engine window %.1f frames/s "
                    "(view %ldx%ld)\n",
                    name, round + 1, game.back(), bare.back(), view.cx, view.cy);
        std::fflush(stdout);
    }
    const double g = Median(game), b = Median(bare);
    std::printf("%s page: game window median %.1f frames/s, bare engine window median %.1f "
                "frames/s, ratio %.2f (goal >= 0.95)\n",
                name, g, b, b > 0 ? g / b : 0);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSeconds;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    Measure("light", kLightPage, rounds, seconds);
    Measure("heavy", kHeavyPage, rounds, seconds);
    WSACleanup();
    return 0;
}
