#include "bench/screen_frames.h"

#include "tests/win/support/process_table.h"
#include "tests/win/support/x_pointer.h"

#include <cstdlib>
#include <fstream>

namespace bench {

std::string NativeTool(const char* name) {
    return std::string(TK_NATIVE_BIN_DIR) + "/" + name;
}

double CountScreenFrames(POINT at, double seconds) {
    const std::string out = wintest::ScratchPath("frames");
    const std::string command = NativeTool("frame_counter") + " " + std::to_string(at.x) + " " +
                                std::to_string(at.y) + " " + std::to_string(seconds) + " > " + out;
    if (wintest::RunNativeShell(command, static_cast<int>(seconds + 30) * 1000) != 0)
        return -1;
    std::ifstream file("Z:" + out);
    std::string line;
    std::getline(file, line);
    const auto colon = line.find(": ");
    return colon == std::string::npos ? -1 : std::atof(line.c_str() + colon + 2);
}

} // namespace bench
