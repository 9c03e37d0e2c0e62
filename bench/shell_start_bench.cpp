// Start-up as the player meets it, seen from outside: the time from the exec
// of the command a double-click runs until the launcher's skin is on the X
// screen, and until the portal's server list is painted in it. Measured
// cold (no Wine server of the prefix running, the files cached) and warm
// (Wine running), for the start script and for a plain `wine
// TavemoKelvarn.exe`, against the bare window (bare_skin_window.exe) started
// with `wine` the same way, all alternating, one at a time; and the engine's
// floor: its own bare native window showing the same page. Nothing of the
// programs is asked: the screen is read back. The goals: through the start
// script the skin at most 1.1 times the bare window and the portal at most
// 100 ms after the skin; through plain `wine` the portal at most the
// engine's floor plus 50 ms after the skin.
//
//   shell_start_bench WINDOWS_BUILD NATIVE_BUILD [ROUNDS]
//
// Runs on $DISPLAY in $WINEPREFIX, with the demo site started here on the
// hosts WINDOWS_BUILD was configured with. With TK_BENCH_CPUS set (a CPU
// list, as taskset takes it), everything measured runs on those CPUs only.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 6;
constexpr double kTimeoutMs = 30000;
// The launcher's skin, the portal view's place in it and the column through
// the gold "Enter" buttons of the demo portal's server rows.
constexpr int kSkinWidth = 1223;
constexpr int kSkinHeight = 869;
constexpr int kPortalLeft = 557, kPortalTop = 334, kPortalWidth = 590, kPortalHeight = 408;
constexpr int kEnterColumn = 528;
constexpr int kGoldRun = 8;
constexpr int kGridColumns = 12, kGridRows = 10;
constexpr double kSkinShare = 0.9;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct ScreenReader {
    Display* display = XOpenDisplay(nullptr);
    Window root = display ? DefaultRootWindow(display) : 0;

    unsigned long Pixel(int x, int y) const {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return ~0UL;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return pixel;
    }
    // Gold buttons down the column at x from top, height tall.
    int GoldButtons(int x, int top, int height) const {
        XImage* image = XGetImage(display, root, x, top, 1, height, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        int run = 0, buttons = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned long p = XGetPixel(image, 0, y);
            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            run = r > 0xB0 && g > 0x80 && b < 0x80 ? run + 1 : 0;
            if (run == kGoldRun)
                ++buttons;
        }
        XDestroyImage(image);
        return buttons;
    }
};

bool Near(unsigned long a, unsigned long b) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(d) > 24)
            return false;
    }
    return true;
}

// The shown window of the skin's size whose class names `program`: its
// origin on the screen.
bool FindSkinWindow(const ScreenReader& screen, Window window, const char* program, int depth,
                    int& x, int& y) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(screen.display, window, &attributes) &&
        attributes.map_state == IsViewable && attributes.width == kSkinWidth &&
        attributes.height == kSkinHeight) {
        XClassHint hint = {};
        bool named = false;
        if (XGetClassHint(screen.display, window, &hint)) {
            named = hint.res_name && strcasestr(hint.res_name, program);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        Window child;
        if (named &&
            XTranslateCoordinates(screen.display, window, screen.root, 0, 0, &x, &y, &child))
            return true;
    }
    Window rootReturn, parent, *children = nullptr;
    unsigned count = 0;
    if (depth == 0 || !XQueryTree(screen.display, window, &rootReturn, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i)
        found = FindSkinWindow(screen, children[i], program, depth - 1, x, y);
    if (children)
        XFree(children);
    return found;
}

// Points of the skin, away from the portal view, as the settled launcher
// shows them.
struct SkinPoint {
    int x, y;
    unsigned long color;
};

bool InPortal(int x, int y) {
    return x >= kPortalLeft && x < kPortalLeft + kPortalWidth && y >= kPortalTop &&
           y < kPortalTop + kPortalHeight;
}

bool SkinShows(const ScreenReader& screen, int left, int top,
               const std::vector<SkinPoint>& points) {
    int matching = 0;
    for (const SkinPoint& p : points)
        matching += Near(screen.Pixel(left + p.x, top + p.y), p.color);
    return !points.empty() && matching >= kSkinShare * static_cast<double>(points.size());
}

// The CPUs the measured programs run on, or empty for all of them.
std::string g_cpus;

pid_t Start(std::vector<std::string> command) {
    if (!g_cpus.empty())
        command.insert(command.begin(), {"taskset", "-c", g_cpus});
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A group of its own, ended whole after the run; nothing of this
    // process's files (a lock the benchmark runs under) stays open in
    // what outlives the run, Wine's own processes.
    setsid();
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Ends the run's processes, whatever started them (Wine's own go with the
// prefix's server, when the run was cold).
void End(pid_t group) {
    kill(-group, SIGKILL);
    while (waitpid(group, nullptr, 0) < 0 && errno == EINTR) {
    }
    for (int i = 0; i < 500 && kill(-group, 0) == 0; ++i)
        SleepMs(10);
    // An engine the run started outside the group, of this prefix only.
    std::system("for p in $(pgrep -x webkit-host); do grep -qz \"WINEPREFIX=$WINEPREFIX\" "
                "/proc/$p/environ 2>/dev/null && kill -KILL $p; done; true");
    SleepMs(300);
}

void StopWine() {
    std::system("wineserver -k </dev/null >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; true");
}

// Wine running, with its own services, and staying so between the runs.
void StartWine() {
    StopWine();
    std::system("wineserver -p </dev/null >/dev/null 2>&1; wine cmd /c exit </dev/null >/dev/null "
                "2>&1; true");
}

struct Times {
    double skin = -1;
    double portal = -1;
};

struct Variant {
    const char* name;
    std::vector<std::string> command;
    const char* windowClass; // null: the engine's bare window at the screen's corner
    bool portal;
};

Times Run(const ScreenReader& screen, const Variant& variant,
          const std::vector<SkinPoint>& points) {
    Times times;
    const auto start = Clock::now();
    const pid_t group = Start(variant.command);
    int left = 0, top = 0;
    bool found = false;
    while (MsSince(start) < kTimeoutMs) {
        if (!variant.windowClass) {
            if (screen.GoldButtons(kEnterColumn, 0, kPortalHeight) >= 2) {
                times.portal = MsSince(start);
                break;
            }
        } else {
            if (!found)
                found = FindSkinWindow(screen, screen.root, variant.windowClass, 3, left, top);
            if (found && times.skin < 0 && SkinShows(screen, left, top, points))
                times.skin = MsSince(start);
            if (found && variant.portal && times.skin >= 0 &&
                screen.GoldButtons(left + kPortalLeft + kEnterColumn, top + kPortalTop,
                                   kPortalHeight) >= 2)
                times.portal = MsSince(start);
            if (times.skin >= 0 && (!variant.portal || times.portal >= 0))
                break;
        }
        SleepMs(2);
    }
    End(group);
    return times;
}

// The skin's points as the launcher shows them once settled: those that
// differ from the empty screen.
std::vector<SkinPoint> SettledSkin(const ScreenReader& screen, const Variant& launcher) {
    std::vector<SkinPoint> points;
    std::vector<unsigned long> empty;
    const pid_t group = Start(launcher.command);
    int left = 0, top = 0;
    const auto start = Clock::now();
    while (!FindSkinWindow(screen, screen.root, launcher.windowClass, 3, left, top) &&
           MsSince(start) < kTimeoutMs)
        SleepMs(20);
    SleepMs(4000);
    for (int row = 1; row <= kGridRows; ++row) {
        for (int column = 1; column <= kGridColumns; ++column) {
            const int x = kSkinWidth * column / (kGridColumns + 1);
            const int y = kSkinHeight * row / (kGridRows + 1);
            if (!InPortal(x, y))
                points.push_back({x, y, screen.Pixel(left + x, top + y)});
        }
    }
    End(group);
    SleepMs(500);
    std::erase_if(points, [&](const SkinPoint& p) {
        return Near(screen.Pixel(left + p.x, top + p.y), p.color);
    });
    return points;
}

double Median(std::vector<double> values, int& failed) {
    failed = static_cast<int>(
        std::count_if(values.begin(), values.end(), [](double v) { return v < 0; }));
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Results {
    std::map<std::string, std::vector<double>> values;
    void Add(const std::string& key, double v) { values[key].push_back(v); }
    double Median(const std::string& key) const {
        int failed = 0;
        const auto found = values.find(key);
        return found == values.end() ? -1 : ::Median(found->second, failed);
    }
};

// The operator's hosts the program in `windows` was built with, by the
// demo site's names for them.
std::map<std::string, std::string> BuiltHosts(const std::string& windows) {
    std::map<std::string, std::string> hosts;
    std::ifstream cache(windows + "/CMakeCache.txt");
    for (std::string line; std::getline(cache, line);) {
        for (const char* name : {"PORTAL", "HOME", "PAY", "FORUM", "SERVICE"}) {
            const std::string key = std::string("TK_") + name + "_HOST:STRING=";
            if (line.rfind(key, 0) == 0) {
                std::string site = name;
                for (char& c : site)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                hosts[site] = line.substr(key.size());
            }
        }
    }
    return hosts;
}

// The demo site on the build's hosts, where the program looks for its
// operator.
pid_t StartSite(const std::string& source, const std::map<std::string, std::string>& hosts) {
    std::vector<std::string> command = {"python3", source + "/tools/demo-site/server.py"};
    for (const auto& [site, host] : hosts)
        command.insert(command.end(), {"--" + site, host});
    const pid_t site = Start(command);
    SleepMs(1500);
    return site;
}

// The least and the most of a figure's runs.
std::string Range(const Results& results, const std::string& key) {
    const auto found = results.values.find(key);
    std::vector<double> values;
    if (found != results.values.end())
        std::copy_if(found->second.begin(), found->second.end(), std::back_inserter(values),
                     [](double v) { return v >= 0; });
    if (values.empty())
        return "none";
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.0f to %.0f", *least, *most);
    return text;
}

void Report(const Results& results, const char* mode, double floor) {
    const std::string m = mode;
    const double bare = results.Median(m + " bare skin");
    const double skin = results.Median(m + " script skin");
    const double gap = results.Median(m + " script gap");
    const double plainSkin = results.Median(m + " plain skin");
    const double plainGap = results.Median(m + " plain gap");
    std::printf("%s: bare window %.0f ms; start script: skin %.0f ms (%.2fx, goal <= 1.1x), "
                "portal %.0f ms after the skin (%s, goal <= 100 ms); plain wine: skin %.0f ms "
                "(%.2fx), portal %.0f ms after the skin (%s, goal <= %.0f ms, the floor + 50)\n",
                mode, bare, skin, skin / bare, gap, Range(results, m + " script gap").c_str(),
                plainSkin, plainSkin / bare, plainGap, Range(results, m + " plain gap").c_str(),
                floor + 50);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: shell_start_bench WINDOWS_BUILD NATIVE_BUILD [ROUNDS]\n");
        return 2;
    }
    // The lock this runs under is held by whoever started it: none of the
    // processes started here (Wine's server among them) is to keep it.
    for (int fd = 3; fd < 1024; ++fd)
        close(fd);
    const std::string windows = argv[1], native = argv[2];
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : kDefaultRounds;
    const char* source = std::getenv("TK_SOURCE_DIR");
    const char* cpus = std::getenv("TK_BENCH_CPUS");
    g_cpus = cpus ? cpus : "";
    std::printf("cpus: %s\n", g_cpus.empty() ? "all" : g_cpus.c_str());
    // Windows come and go while the tree is walked: a request on one that
    // is gone fails, and the walk goes on.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ScreenReader screen;
    if (!screen.display) {
        std::fprintf(stderr, "shell_start_bench: no X display\n");
        return 1;
    }
    const auto hosts = BuiltHosts(windows);
    const std::string portal = "http://" +
                               (hosts.count("portal") ? hosts.at("portal") : "127.0.0.1:18080") +
                               "/orvikwd?site_id=1&page_id=1&subpage_id=1";
    const pid_t site = StartSite(source ? source : ".", hosts);
    const Variant bare{
        "bare", {"wine", windows + "/bare_skin_window.exe"}, "bare_skin_window", false};
    const Variant script{"script", {"sh", windows + "/tavemokelvarn"}, "tavemokelvarn", true};
    const Variant plain{"plain", {"wine", windows + "/TavemoKelvarn.exe"}, "tavemokelvarn", true};
    const Variant floor{"floor",
                        {native + "/bare_engine_window", portal, std::to_string(kPortalWidth),
                         std::to_string(kPortalHeight)},
                        nullptr,
                        true};
    // Once each first: the first start of anything in a prefix is slow.
    const std::vector<SkinPoint> points = SettledSkin(screen, plain);
    std::printf("skin points compared: %zu\n", points.size());
    for (const Variant* v : {&bare, &script, &plain})
        Run(screen, *v, points);

    Results results;
    std::vector<const Variant*> order = {&bare, &script, &plain};
    for (int round = 0; round < rounds; ++round) {
        for (const bool cold : {round % 2 == 0, round % 2 != 0}) {
            const char* mode = cold ? "cold" : "warm";
            if (!cold)
                StartWine();
            for (const Variant* v : order) {
                if (cold)
                    StopWine();
                const Times t = Run(screen, *v, points);
                results.Add(std::string(mode) + " " + v->name + " skin", t.skin);
                if (v->portal) {
                    results.Add(std::string(mode) + " " + v->name + " portal", t.portal);
                    results.Add(std::string(mode) + " " + v->name + " gap",
                                t.skin >= 0 && t.portal >= 0 ? t.portal - t.skin : -1);
                }
                std::printf("round %d, %s, %s: skin %.0f ms, portal %.0f ms\n", round + 1, mode,
                            v->name, t.skin, t.portal);
                std::fflush(stdout);
            }
        }
        const Times f = Run(screen, floor, points);
        results.Add("floor portal", f.portal);
        std::printf("round %d, engine's bare window: portal %.0f ms\n", round + 1, f.portal);
        std::rotate(order.begin(), order.begin() + 1, order.end());
    }
    kill(site, SIGTERM);
    waitpid(site, nullptr, 0);
    std::system("wineserver -k 2>/dev/null; true");

    const double floorMs = results.Median("floor portal");
    Report(results, "cold", floorMs);
    Report(results, "warm", floorMs);
    std::printf("engine's bare native window, portal painted: %.0f ms (%s)\n", floorMs,
                Range(results, "floor portal").c_str());
    return 0;
}
