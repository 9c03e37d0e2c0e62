#include "bench/engine_page_runs.h"

#include "bench/portal_link.h"
#include "bench/screen_frames.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

namespace bench {
namespace {

using wintest::PageServer;

constexpr int kTimeoutMs = 60000;
constexpr int kWarmUpMs = 3000;
constexpr double kCountSeconds = 10;
// The middle of the marker every page recolours each frame, in the page.
constexpr POINT kMarker = {35, 35};
// The game window's view at its own size: the other windows' page size.
constexpr SIZE kView = {1440, 909};
const char kScript[] = "text/javascript; charset=utf-8";

std::string ReadMachineFile(const std::string& path) {
    std::ifstream file("Z:" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string PagePath(const EnginePage& page) {
    return std::string("/pages/") + page.file;
}

std::string Query(const EnginePage& page) {
    return *page.query ? std::string("?") + page.query : "";
}

// What the server serves for one run: the page's files, the page at
// /page, and the portal whose link opens it in the game window at /game.
std::map<std::string, PageServer::Page> Routes(const EnginePage& page, const PageFiles& files) {
    std::map<std::string, PageServer::Page> routes = files;
    const std::string html = files.at(PagePath(page)).html;
    routes["/page"] = {html};
    routes["/game"] = {html};
    routes["/orvikwd"] = {PortalWithServerLink(page.query)};
    for (const char* report : {"/bench/first", "/bench/frames", "/bench/error"})
        routes[report] = {"", 0, 0, "text/plain"};
    return routes;
}

std::string Decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+')
            out += ' ';
        else if (text[i] == '%' && i + 2 < text.size())
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)),
                i += 2;
        else
            out += text[i];
    }
    return out;
}

// The value of `key` in what the page last told at /bench/`what`; empty
// when it has not told it.
std::string Told(const PageServer& server, const std::string& what, const std::string& key) {
    const std::string prefix = "/bench/" + what + "?";
    const auto requests = server.Requests();
    for (auto r = requests.rbegin(); r != requests.rend(); ++r) {
        if (r->compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream query(r->substr(prefix.size()));
        std::string pair;
        while (std::getline(query, pair, '&'))
            if (pair.compare(0, key.size() + 1, key + "=") == 0)
                return Decoded(pair.substr(key.size() + 1));
        return "";
    }
    return "";
}

PageRun Failed(const std::string& why) {
    PageRun run;
    run.error = why;
    return run;
}

// Proportional set size of the processes, in MB.
double MemoryMB(const std::set<unsigned long>& pids) {
    unsigned long kib = 0;
    for (const unsigned long pid : pids)
        kib += wintest::ProportionalSetKiB(pid);
    return static_cast<double>(kib) / 1024.0;
}

// The native process whose id is in `pidFile` and those below it.
std::set<unsigned long> NativeTree(const std::string& pidFile) {
    unsigned long pid = 0;
    std::ifstream("Z:" + pidFile) >> pid;
    return pid ? wintest::ProcessTree(pid) : std::set<unsigned long>{};
}

// The program of this run's Wine prefix and its engine with WebKit's
// processes.
std::set<unsigned long> ProgramAndEngine() {
    std::set<unsigned long> pids;
    std::string out;
    wintest::RunShell("for p in $(pgrep ^TavemoKelvarn); do "
                      "grep -qz WINEPREFIX=$WINEPREFIX /proc/$p/environ 2>/dev/null && echo $p; "
                      "done; true",
                      out);
    std::istringstream program(out);
    for (unsigned long pid = 0; program >> pid;)
        pids.insert(pid);
    for (const unsigned long host : wintest::EnginesOfThisPrefix())
        for (const unsigned long pid : wintest::ProcessTree(host))
            pids.insert(pid);
    return pids;
}

// Waits for the page's first frame and its warm-up, counts the frames at
// the screen point `marker()` gives then, takes the page's own count and
// what the window's `processes()` hold.
PageRun Measure(const PageServer& server, const std::function<POINT()>& marker,
                const std::function<std::set<unsigned long>()>& processes) {
    if (!wintest::PumpUntil(
            [&] {
                return !Told(server, "first", "ms").empty() ||
                       !Told(server, "error", "message").empty();
            },
            kTimeoutMs))
        return Failed("no frame within a minute");
    if (!Told(server, "error", "message").empty())
        return Failed("the page failed: " + Told(server, "error", "message"));
    PageRun run;
    run.firstFrameMs = std::atof(Told(server, "first", "ms").c_str());
    run.gl = Told(server, "first", "gl");
    wintest::PumpFor(kWarmUpMs);
    run.screenFps = CountScreenFrames(marker(), kCountSeconds);
    run.memoryMB = MemoryMB(processes());
    if (!wintest::PumpUntil([&] { return !Told(server, "frames", "frames").empty(); }, 20000)) {
        run.error = "the page did not tell its count";
        return run;
    }
    const double ms = std::atof(Told(server, "frames", "ms").c_str());
    run.pageFps = ms > 0 ? std::atof(Told(server, "frames", "frames").c_str()) * 1000 / ms : -1;
    run.width = std::atoi(Told(server, "frames", "width").c_str());
    run.height = std::atoi(Told(server, "frames", "height").c_str());
    return run;
}

// Runs a command of the machine's shell in the background, keeping its
// process id in `pidFile`.
bool StartNative(const std::string& command, const std::string& pidFile) {
    return wintest::RunNativeShell("{ " + command + " >/dev/null 2>&1 & echo $! > " + pidFile +
                                   "; }") == 0;
}

// Ends what StartNative started and waits until it is gone.
void EndNative(const std::string& pidFile) {
    wintest::RunNativeShell("p=$(cat " + pidFile +
                                "); kill $p; for i in $(seq 100); do "
                                "kill -0 $p 2>/dev/null || break; sleep 0.1; done; rm -f " +
                                pidFile,
                            30000);
}

// Where the page's marker is on the screen in chromium's window: its X
// window's place, below what the browser shows above the page (an
// information bar at most, in an app window).
POINT ChromiumMarker(const PageServer& server) {
    std::string out;
    wintest::RunShell("xdotool search --onlyvisible --name '^engine page$' | head -1 | "
                      "xargs -r xwininfo -id | grep Absolute | awk '{print $NF}'",
                      out);
    long x = -1, y = -1;
    std::istringstream(out) >> x >> y;
    const int outerWidth = std::atoi(Told(server, "first", "outerWidth").c_str());
    const int outerHeight = std::atoi(Told(server, "first", "outerHeight").c_str());
    const int width = std::atoi(Told(server, "first", "width").c_str());
    const int height = std::atoi(Told(server, "first", "height").c_str());
    return {x + (outerWidth - width) / 2 + kMarker.x, y + (outerHeight - height) + kMarker.y};
}

// One run in a chromium app window of `window`'s size, with a profile of
// its own made for it and removed after it.
PageRun ChromiumRun(const EnginePage& page, const PageFiles& files, SIZE window) {
    PageServer server(Routes(page, files));
    const std::string profile = wintest::ScratchPath("chromium");
    const std::string pidFile = profile + ".pid";
    if (!StartNative("mkdir -p " + profile + " && chromium --app='" + server.Url("/page") +
                         Query(page) +
                         "' --window-position=0,0 --window-size=" + std::to_string(window.cx) +
                         "," + std::to_string(window.cy) + " --user-data-dir=" + profile +
                         " --ignore-gpu-blocklist --no-first-run --disable-background-networking"
                         " --disable-component-update --disable-sync"
                         " $(test $(id -u) -eq 0 && echo --no-sandbox)",
                     pidFile))
        return Failed("chromium did not start");
    const PageRun run = Measure(
        server, [&] { return ChromiumMarker(server); }, [&] { return NativeTree(pidFile); });
    EndNative(pidFile);
    wintest::RunNativeShell("rm -rf " + profile, 30000);
    return run;
}

} // namespace

PageFiles LoadPageFiles() {
    const std::string modules = std::string(TK_ENGINE_PAGES_DIR) + "/node_modules/";
    const std::string pages = std::string(TK_SOURCE_DIR) + "/bench/engine-pages/";
    const std::pair<std::string, std::string> sources[] = {
        {"/lib/frames.js", pages + "frames.js"},
        {"/lib/phaser.min.js", modules + "phaser/dist/phaser.min.js"},
        {"/lib/pixi.min.js", modules + "pixi.js/dist/pixi.min.js"},
        {"/lib/excalibur.min.js", modules + "excalibur/build/esm/excalibur.min.js"},
        {"/lib/three.module.js", modules + "three/build/three.module.js"},
        {"/lib/three.core.js", modules + "three/build/three.core.js"},
    };
    PageFiles files;
    for (const auto& [path, source] : sources) {
        files[path] = {ReadMachineFile(source), 0, 0, kScript};
        if (files[path].html.empty())
            return {};
    }
    for (const char* html : {"phaser.html", "pixi.html", "excalibur.html", "three.html"})
        files[std::string("/pages/") + html] = {ReadMachineFile(pages + html)};
    return files;
}

PageRun RunInGameWindow(const EnginePage& page, const PageFiles& files, bool maximised) {
    const int port = wintest::ProgramPortalPort();
    if (!wintest::WaitForFreePort(port, 180000))
        return Failed("the portal's port stays taken");
    PageServer server(Routes(page, files), port);
    wintest::ProgramRun program;
    const HWND game = OpenGameFromPortal(program, kTimeoutMs);
    if (!game)
        return Failed("no game window");
    if (maximised) {
        PostMessageW(game, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        if (!wintest::PumpUntil([&] { return IsZoomed(game) != FALSE; }, kTimeoutMs))
            return Failed("the game window was not maximised");
    }
    // Away from the page: the pointer over it would be a hover to draw.
    wintest::PointerMoveTo({0, GetSystemMetrics(SM_CYSCREEN) - 1});
    return Measure(
        server,
        [&] {
            return wintest::OnWindow(game, {kMarker.x, kGameBandHeight + kMarker.y});
        },
        ProgramAndEngine);
}

PageRun RunInBareWindow(const EnginePage& page, const PageFiles& files) {
    PageServer server(Routes(page, files));
    const std::string pidFile = wintest::ScratchPath("bare-engine") + ".pid";
    const char* settings = std::getenv("TK_BARE_ENGINE_ARGS");
    if (!StartNative(NativeTool("bare_engine_window") + " '" + server.Url("/page") + Query(page) +
                         "' " + std::to_string(kView.cx) + " " + std::to_string(kView.cy) + " " +
                         (settings ? settings : ""),
                     pidFile))
        return Failed("the bare window did not start");
    const PageRun run = Measure(
        server, [] { return kMarker; }, [&] { return NativeTree(pidFile); });
    EndNative(pidFile);
    return run;
}

PageRun RunInChromium(const EnginePage& page, const PageFiles& files) {
    // What the browser takes of its window's size for itself, learnt from
    // the first run whose page came out smaller than asked.
    static SIZE extra = {0, 0};
    PageRun run = ChromiumRun(page, files, {kView.cx + extra.cx, kView.cy + extra.cy});
    if (run.width > 0 && (run.width != kView.cx || run.height != kView.cy) && extra.cx == 0 &&
        extra.cy == 0) {
        extra = {kView.cx - run.width, kView.cy - run.height};
        run = ChromiumRun(page, files, {kView.cx + extra.cx, kView.cy + extra.cy});
    }
    return run;
}

} // namespace bench
