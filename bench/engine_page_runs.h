// The game engine pages of game_engine_bench run in one window each: the
// game window of the real program, the engine's bare native window, the
// distribution's chromium. Each run serves the page from a server of its
// own, waits for the page's first frame, lets it warm up, counts the frames
// reaching the screen at the page's marker while the page counts its own,
// and ends the window.
#pragma once

#include "tests/win/support/page_server.h"

#include <map>
#include <string>

namespace bench {

struct EnginePage {
    const char* id;    // short, for the figures' lines
    const char* name;  // what it shows
    const char* file;  // under bench/engine-pages
    const char* query; // the page's own settings, may be empty
};

// The files every page is made of (the engines, the pages, the script they
// share), by their path on the bench's server; empty when any is missing.
using PageFiles = std::map<std::string, wintest::PageServer::Page>;
PageFiles LoadPageFiles();

// What one run measured; a figure not measured is -1.
struct PageRun {
    double pageFps = -1;      // counted by the page itself
    double screenFps = -1;    // counted on the X screen
    double firstFrameMs = -1; // from the navigation's start, by the page's clock
    double memoryMB = -1;     // the window's processes, proportional set sizes
    int width = 0, height = 0;
    std::string gl; // what draws the page's WebGL, as the page is told
    std::string error;
};

// In the game window, at its own size or maximised.
PageRun RunInGameWindow(const EnginePage& page, const PageFiles& files, bool maximised);
// In the engine's bare window as large as the game window's view.
PageRun RunInBareWindow(const EnginePage& page, const PageFiles& files);
// In chromium, an app window whose page is as large as the game window's view.
PageRun RunInChromium(const EnginePage& page, const PageFiles& files);

} // namespace bench
