// The benchmarks' stand-in for the operator's portal: one server link, blue
// on green, which the benchmarks click with the real pointer to open the
// real program's game window.
#pragma once

#include <windows.h>

#include <string>

namespace wintest {
class ProgramRun;
}

namespace bench {

// The game window's band above its view, in pixels.
constexpr int kGameBandHeight = 27;

// The portal page, its link to "/game?server_id=3" followed by `extraQuery`
// ("a=1&b=2", or empty).
std::string PortalWithServerLink(const std::string& extraQuery = "");
// Clicks the link once the launcher shows it; the game window it opens, or
// null when any step took longer than `timeoutMs`.
HWND OpenGameFromPortal(const wintest::ProgramRun& program, int timeoutMs);

} // namespace bench
