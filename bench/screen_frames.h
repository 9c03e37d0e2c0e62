// Frames counted from outside whatever draws them, for the benchmarks that
// run under Wine: the native frame counter of the build beside this one,
// watching one point of the X screen.
#pragma once

#include <windows.h>

#include <string>

namespace bench {

// The path of a native tool of the native build beside this one.
std::string NativeTool(const char* name);
// Frames per second at the screen point `at` over `seconds`; -1 when the
// counter could not run.
double CountScreenFrames(POINT at, double seconds);

} // namespace bench
