// Game engines' frame rates as the player sees them: small game pages built
// on published engines (installed by npm into the build tree from
// bench/engine-pages), each in the game window of the real program (at its
// own size, then maximised), in the engine's bare native window of the same
// size (bare_engine_window) and in the distribution's chromium as an app
// window of the same size, one after the other, round after round. Each
// page counts its own frames for 10 s after 3 s of warm-up and tells the
// server; frame_counter counts over the same time the frames that reach
// the X screen, at the marker every page recolours on each frame.
//
// game_engine_bench [ROUNDS] [--pages=NAME,...] [--windows=KIND,...]
//   KIND: game, maximised, bare, chromium. The bare window takes the
//   engine's drawing settings from TK_BARE_ENGINE_ARGS, if set.
#include "bench/engine_page_runs.h"

#include "tests/win/support/program_run.h"

#include <winsock2.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using bench::EnginePage;
using bench::PageRun;

constexpr int kDefaultRounds = 3;

const EnginePage kPages[] = {
    {"phaser", "Phaser, 200 sprites and a player", "phaser.html", ""},
    {"phaser-canvas", "Phaser, the same in a 2D canvas", "phaser.html", "renderer=canvas"},
    {"pixi-2000", "PixiJS, 2,000 sprites", "pixi.html", "sprites=2000"},
    {"pixi-10000", "PixiJS, 10,000 sprites", "pixi.html", "sprites=10000"},
    {"excalibur", "Excalibur, 300 actors", "excalibur.html", ""},
    {"three", "three.js, 50 meshes with shadows", "three.html", ""},
};
const char* const kKinds[] = {"game", "maximised", "bare", "chromium"};

struct Options {
    int rounds = kDefaultRounds;
    std::vector<std::string> pages, kinds;
};

std::vector<std::string> Split(const char* list) {
    std::vector<std::string> parts;
    for (const char* p = list; *p;) {
        const char* comma = std::strchr(p, ',');
        const size_t length = comma ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (length > 0)
            parts.emplace_back(p, length);
        p += length + (comma ? 1 : 0);
    }
    return parts;
}

bool Wanted(const std::vector<std::string>& chosen, const std::string& name) {
    return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
}

PageRun RunIn(const std::string& kind, const EnginePage& page, const bench::PageFiles& files) {
    if (kind == "game" || kind == "maximised")
        return bench::RunInGameWindow(page, files, kind == "maximised");
    if (kind == "bare")
        return bench::RunInBareWindow(page, files);
    return bench::RunInChromium(page, files);
}

// Median and range of a figure over the rounds that measured it.
struct Spread {
    double median = -1, low = -1, high = -1;
};

Spread SpreadOf(std::vector<double> values) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }),
                 values.end());
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void PrintSpread(const char* what, const Spread& s, const char* unit) {
    std::printf(" %s %.1f (%.1f to %.1f)%s", what, s.median, s.low, s.high, unit);
}

using Rounds = std::map<std::string, std::vector<PageRun>>; // by kind

void PrintKind(const EnginePage& page, const std::string& kind, const std::vector<PageRun>& runs) {
    std::vector<double> own, screen, first, memory;
    for (const PageRun& run : runs) {
        own.push_back(run.pageFps);
        screen.push_back(run.screenFps);
        first.push_back(run.firstFrameMs);
        memory.push_back(run.memoryMB);
    }
    std::printf("%s, %s:", page.id, kind.c_str());
    PrintSpread("page", SpreadOf(own), " frames/s,");
    PrintSpread("screen", SpreadOf(screen), " frames/s,");
    PrintSpread("first frame", SpreadOf(first), " ms,");
    PrintSpread("memory", SpreadOf(memory), " MB,");
    std::printf(" view %dx%d\n", runs.back().width, runs.back().height);
}

// The ratio of two kinds' page-counted rates, round by round (each round
// ran both side by side).
void PrintRatio(const EnginePage& page, const Rounds& rounds, const char* a, const char* b,
                double goal) {
    const auto ra = rounds.find(a), rb = rounds.find(b);
    if (ra == rounds.end() || rb == rounds.end())
        return;
    std::vector<double> ratios;
    for (size_t i = 0; i < ra->second.size() && i < rb->second.size(); ++i) {
        const double x = ra->second[i].pageFps, y = rb->second[i].pageFps;
        ratios.push_back(x >= 0 && y > 0 ? x / y : -1);
    }
    const Spread s = SpreadOf(ratios);
    std::printf("%s, %s / %s: ratio %.2f (%.2f to %.2f)", page.id, a, b, s.median, s.low, s.high);
    if (goal > 0)
        std::printf(" (goal >= %.2f)", goal);
    std::printf("\n");
}

void PrintPage(const EnginePage& page, const Rounds& rounds) {
    for (const char* kind : kKinds) {
        const auto runs = rounds.find(kind);
        if (runs != rounds.end() && !runs->second.empty())
            PrintKind(page, kind, runs->second);
    }
    PrintRatio(page, rounds, "game", "chromium", 0.95);
    PrintRatio(page, rounds, "maximised", "chromium", 0);
    PrintRatio(page, rounds, "game", "bare", 0.95);
    PrintRatio(page, rounds, "bare", "chromium", 0);
    std::fflush(stdout);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--pages=", 8) == 0)
            options.pages = Split(argv[i] + 8);
        else if (std::strncmp(argv[i], "--windows=", 10) == 0)
            options.kinds = Split(argv[i] + 10);
        else
            options.rounds = std::max(1, std::atoi(argv[i]));
    }
    return options;
}

void MeasurePage(const EnginePage& page, const Options& options, const bench::PageFiles& files) {
    Rounds rounds;
    std::printf("page %s: %s\n", page.id, page.name);
    for (int round = 1; round <= options.rounds; ++round) {
        for (const char* kind : kKinds) {
            if (!Wanted(options.kinds, kind))
                continue;
            const PageRun run = RunIn(kind, page, files);
            rounds[kind].push_back(run);
            std::printf("%s, round %d, %s: page %.1f frames/s, screen %.1f frames/s, first frame "
                        "%.0f ms, memory %.1f MB, view %dx%d, WebGL by %s%s%s\n",
                        page.id, round, kind, run.pageFps, run.screenFps, run.firstFrameMs,
                        run.memoryMB, run.width, run.height, run.gl.c_str(),
                        run.error.empty() ? "" : ", ", run.error.c_str());
            std::fflush(stdout);
        }
    }
    PrintPage(page, rounds);
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const bench::PageFiles files = bench::LoadPageFiles();
    if (files.empty()) {
        std::fprintf(stderr,
                     "game_engine_bench: the engines are not installed in %s "
                     "(scripts/bench.sh installs them)\n",
                     TK_ENGINE_PAGES_DIR);
        return 1;
    }
    for (const EnginePage& page : kPages)
        if (Wanted(options.pages, page.id))
            MeasurePage(page, options, files);
    WSACleanup();
    return 0;
}
