// Pointer scripts for the drag tests that need more than the shared click
// and drag: the button held across checks, moves with no pause between.
#pragma once

#include "tests/win/support/x_pointer.h"

#include <string>

namespace dragtest {

inline std::string At(POINT p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Moves the pointer from `from` to `to` in `steps` steps, `pause` seconds
// apart (none: as fast as the X server takes them), the button as it is.
inline std::string MovesTo(POINT from, POINT to, int steps, const char* pause) {
    std::string moves;
    for (int i = 1; i <= steps; ++i) {
        const POINT step = {from.x + (to.x - from.x) * i / steps,
                            from.y + (to.y - from.y) * i / steps};
        moves += (i > 1 ? " mousemove " : "mousemove ") + At(step);
        if (*pause)
            moves += std::string(" sleep ") + pause;
    }
    return moves;
}

// Runs the xdotool commands on the test display; true when all ran.
inline bool Xdotool(const std::string& commands) {
    return wintest::RunNativeShell("xdotool " + commands) == 0;
}

} // namespace dragtest
