#include "x_pointer.h"

#include "process_table.h"
#include "win_test_support.h"

#include <fstream>

namespace wintest {

namespace {

constexpr wchar_t kShell[] = L"Z:\\bin\\sh";
// How long a button stays down before the pointer moves on: a window
// manager starts a move only once it has seen the press.
constexpr char kHold[] = "0.4";
constexpr int kDragSteps = 12;
// Milliseconds between the two clicks of a double-click, well inside the
// system's double-click time.
constexpr char kDoubleClickGap[] = "120";

std::string At(POINT p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

} // namespace

int RunNativeShell(const std::string& command, int timeoutMs) {
    // A native program started from Wine gives back no process handle; it
    // leaves its status in a file instead.
    const std::string unixPath = ScratchPath("native");
    const std::wstring drivePath = DrivePath(unixPath);
    const std::string windowsPath(drivePath.begin(), drivePath.end());
    DeleteFileA(windowsPath.c_str());
    const std::string script = "(" + command + ") >/dev/null 2>&1; echo $? > " + unixPath +
                               ".part && mv " + unixPath + ".part " + unixPath;
    std::wstring commandLine = L"sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(kShell, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return -1;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    const bool ended = PumpUntil(
        [&] { return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES; },
        timeoutMs);
    if (!ended)
        return -1;
    int status = -1;
    std::ifstream(windowsPath) >> status;
    DeleteFileA(windowsPath.c_str());
    return status;
}

bool PointerMoveTo(POINT to) {
    return RunNativeShell("xdotool mousemove " + At(to) + " sleep 0.2") == 0;
}

bool PointerClick(POINT at) {
    return RunNativeShell("xdotool mousemove " + At(at) + " sleep 0.2 mousedown 1 sleep 0.15 " +
                          "mouseup 1 sleep 0.2") == 0;
}

bool PointerDoubleClick(POINT at) {
    return RunNativeShell("xdotool mousemove " + At(at) + " sleep 0.2 click --repeat 2 --delay " +
                          kDoubleClickGap + " 1 sleep 0.3") == 0;
}

bool PointerDrag(POINT from, POINT to) {
    std::string moves;
    for (int i = 1; i <= kDragSteps; ++i) {
        const POINT step = {from.x + (to.x - from.x) * i / kDragSteps,
                            from.y + (to.y - from.y) * i / kDragSteps};
        moves += " mousemove " + At(step) + " sleep 0.05";
    }
    return RunNativeShell("xdotool mousemove " + At(from) + " sleep 0.2 mousedown 1 sleep " +
                          kHold + moves + " sleep 0.3 mouseup 1 sleep 0.3") == 0;
}

} // namespace wintest
