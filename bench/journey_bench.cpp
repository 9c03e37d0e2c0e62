// Trips from the server list to a game and back, as many as a long evening
// of play, in one run of the real launcher with its page engine and the
// demo operator site. Everything one trip makes (the game window, its view,
// its buttons and icons, the pages it draws) must be gone after it, so the
// process's GDI and USER objects and its private memory stay flat, and so
// does the memory of its page engine, which draws every trip's pages.
// Before the trips, what the program and its engine hold in all with the
// portal alone and with a game open, side by side: the memory the player's
// machine gives the launcher while the game is played.
#include "operator_hosts.h"
#include "browser/my_html_view.h"
#include "controls/window_messages.h"
#include "engine-control/engine_factory.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "launcher/launcher_dlg.h"
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"

#include <ole2.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// As many trips as a long evening of play, unless the command line asks for
// fewer (0: the memory side by side alone).
constexpr int kJourneys = 200;
int g_journeys = kJourneys;
constexpr int kTimeoutMs = 20000;
const int kServers[] = {28, 21, 15, 12, 7, 3};
// How long pages are left to settle (their scripts, the engine's caches)
// before what is held is measured.
constexpr int kSettleMs = 3000;
// What the program and its engine may hold in all while a game is played,
// and with the portal alone.
constexpr double kGameOpenGoalMB = 200;
constexpr double kPortalAloneGoalMB = 170;

// Wine keeps no per-process object counts (its counters answer 0), so
// there the live handles are counted by probing the handle tables: a GDI
// handle's low word names its slot whatever its generation, and USER
// objects are the windows of this process plus the menus and cursors found
// by probing every USER handle.
unsigned CountGdiObjects() {
    if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return count;
    unsigned count = 0;
    for (ULONG_PTR slot = 0x20; slot < 0x20 + 0x10000; ++slot)
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0;
    return count;
}

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM counter) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == GetCurrentProcessId()) {
        ++*reinterpret_cast<unsigned*>(counter);
        EnumChildWindows(hwnd, &CountWindow, counter);
    }
    return TRUE;
}

unsigned CountUserObjects() {
    if (const DWORD count = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS))
        return count;
    unsigned count = 0;
    EnumWindows(&CountWindow, reinterpret_cast<LPARAM>(&count));
    for (HWND hwnd = nullptr; (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, nullptr, nullptr));)
        CountWindow(hwnd, reinterpret_cast<LPARAM>(&count));
    using FrameInfo = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);
    const auto frameInfo = reinterpret_cast<FrameInfo>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetCursorFrameInfo")));
    for (ULONG_PTR slot = 0x20; slot < 0xfff0; slot += 2) {
        DWORD rate = 0, steps = 0;
        if (IsMenu(reinterpret_cast<HMENU>(slot)))
            ++count;
        else if (frameInfo && frameInfo(reinterpret_cast<HCURSOR>(slot), 0, 0, &rate, &steps))
            ++count;
    }
    return count;
}

// The machine's process id of this process. Under Wine a file of /proc is
// opened by the wine server, so /proc/self is not this process: it is
// found by its executable's name instead, the largest of the processes of
// that name (the other is the small starter that waits for it; the bracket
// keeps the shell's own command line from matching).
unsigned long OwnMachinePid() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L'\\') + 1);
    std::string pattern(name.begin(), name.end());
    const size_t dot = pattern.rfind('.');
    if (dot != std::string::npos)
        pattern.replace(dot, 1, "[.]");
    std::string out;
    if (!wintest::RunShell("ps -o rss=,pid= -p $(pgrep -d, -f '" + pattern +
                               "') | sort -n | tail -n 1 | awk '{print $2}'",
                           out))
        return 0;
    return std::strtoul(out.c_str(), nullptr, 10);
}

// Private memory of the process: the platform's figure, or under Wine,
// whose figure is 0, the private pages as the machine counts them.
unsigned long long PrivateKiB() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(),
                             reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters) &&
        counters.PrivateUsage)
        return counters.PrivateUsage / 1024;
    static const unsigned long pid = OwnMachinePid();
    std::string out;
    if (!pid || !wintest::RunShell("awk '/^Private/ {kib += $2} END {print kib}' /proc/" +
                                       std::to_string(pid) + "/smaps_rollup",
                                   out))
        return 0;
    return std::strtoull(out.c_str(), nullptr, 10);
}

struct EngineMemory {
    unsigned long privateKiB = 0; // pages no other process maps
    unsigned long setKiB = 0;     // proportional set size
};

// The page engine of this run (its prefix's) and WebKit's processes below it.
EngineMemory MeasureEngine() {
    EngineMemory memory;
    for (const unsigned long host : wintest::EnginesOfThisPrefix()) {
        for (const unsigned long pid : wintest::ProcessTree(host)) {
            memory.privateKiB += wintest::PrivateKiB(pid);
            memory.setKiB += wintest::ProportionalSetKiB(pid);
        }
    }
    return memory;
}

// What the program and every process of its engine hold, by kind, as
// proportional set sizes: a page shared by two processes counts half in each.
struct Footprint {
    unsigned long programKiB = 0;
    unsigned long engineKiB = 0; // the engine's own process
    unsigned long renderersKiB = 0;
    unsigned long networkKiB = 0;
    unsigned long otherKiB = 0;
    int renderers = 0;
    unsigned long Total() const {
        return programKiB + engineKiB + renderersKiB + networkKiB + otherKiB;
    }
};

void AddEngineProcess(unsigned long host, unsigned long pid, Footprint& footprint) {
    const unsigned long kib = wintest::ProportionalSetKiB(pid);
    // Command names are cut to 15 characters.
    const std::string name = wintest::ProcessName(pid);
    if (pid == host) {
        footprint.engineKiB += kib;
    } else if (std::string_view(name).starts_with("WebKitWebProc")) {
        footprint.renderersKiB += kib;
        ++footprint.renderers;
    } else if (std::string_view(name).starts_with("WebKitNetwork")) {
        footprint.networkKiB += kib;
    } else {
        footprint.otherKiB += kib;
    }
}

Footprint MeasureFootprint() {
    Footprint footprint;
    if (const unsigned long pid = OwnMachinePid())
        footprint.programKiB = wintest::ProportionalSetKiB(pid);
    for (const unsigned long host : wintest::EnginesOfThisPrefix()) {
        for (const unsigned long pid : wintest::ProcessTree(host))
            AddEngineProcess(host, pid, footprint);
    }
    return footprint;
}

double MB(unsigned long kib) {
    return static_cast<double>(kib) / 1024.0;
}

void ReportFootprint(const char* when, const Footprint& f, const char* goal) {
    std::printf("memory with %-15s in all %6.1f MB: program %5.1f, engine %5.1f, %d renderer%s "
                "%6.1f, network %5.1f, other %4.1f MB%s\n",
                when, MB(f.Total()), MB(f.programKiB), MB(f.engineKiB), f.renderers,
                f.renderers == 1 ? " " : "s", MB(f.renderersKiB), MB(f.networkKiB), MB(f.otherKiB),
                goal);
}

struct Resources {
    unsigned gdi;
    unsigned user;
    unsigned long long privateKiB;
    EngineMemory engine;
};

Resources Measure() {
    return {CountGdiObjects(), CountUserObjects(), PrivateKiB(), MeasureEngine()};
}

void Report(const char* when, const Resources& r) {
    std::printf("%-24s GDI objects %5u   USER objects %5u   private %8llu KiB   engine: private "
                "%7lu KiB, proportional set %7lu KiB\n",
                when, r.gdi, r.user, r.privateKiB, r.engine.privateKiB, r.engine.setKiB);
}

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The game window the launcher owns, while there is one.
HWND GameWindowOf(HWND launcher) {
    for (HWND hwnd = nullptr; (hwnd = FindWindowExW(nullptr, hwnd, L"#32770", nullptr));) {
        if (GetWindow(hwnd, GW_OWNER) == launcher)
            return hwnd;
    }
    return nullptr;
}

// How many pages the page engine has drawn in the view inside `window`.
unsigned long PagesPainted(HWND window) {
    auto* view =
        dynamic_cast<CHtmlView*>(CWnd::FromHandlePermanent(GetDlgItem(window, AFX_IDW_PANE_FIRST)));
    return view && view->GetBrowser()
               ? static_cast<EngineBrowser*>(view->GetBrowser())->PagesPainted()
               : 0;
}

int PortalPort() {
    const std::string host = TK_PORTAL_HOST;
    const size_t colon = host.rfind(':');
    return colon == std::string::npos ? 80 : std::atoi(host.c_str() + colon + 1);
}

class CJourneyLauncher : public CLauncherDlg {
public:
    explicit CJourneyLauncher(const wintest::DemoSite& site) : m_site(site) {}
    bool ok = false;

protected:
    BOOL OnInitDialog() override {
        CLauncherDlg::OnInitDialog();
        PostMessage(WM_APP);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_APP)
            return CLauncherDlg::WindowProc(message, wParam, lParam);
        ok = Travel();
        PostMessage(WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDC_LAUNCHER_CLOSE)));
        return 0;
    }

private:
    bool Travel() {
        if (!wintest::PumpUntil([this] { return PagesPainted(m_hWnd) > 0; }, kTimeoutMs)) {
            std::fprintf(stderr, "the portal page was never drawn\n");
            return false;
        }
        Report("portal shown", Measure());
        if (!MeasureFootprints())
            return false;
        double total = 0;
        if (g_journeys == 0)
            return true;
        for (int journey = 1; journey <= g_journeys; ++journey) {
            const double start = Now();
            if (!Journey(journey, kServers[journey % 6], 0))
                return false;
            total += Now() - start;
            if (journey == 1)
                Report("after the first journey", Measure());
            else if (journey == g_journeys / 2)
                Report("half way", Measure());
        }
        wintest::PumpFor(500);
        Report("after the last journey", Measure());
        std::printf("%d journeys, %.0f ms each on average (game page drawn, back on the "
                    "portal)\n",
                    g_journeys, total / g_journeys);
        return true;
    }

    // The portal alone, then a game open, each once its pages have settled.
    bool MeasureFootprints() {
        wintest::PumpFor(kSettleMs);
        const Footprint alone = MeasureFootprint();
        char goal[64];
        std::snprintf(goal, sizeof goal, " (goal <= %.0f MB)", kPortalAloneGoalMB);
        ReportFootprint("the portal", alone, goal);
        Footprint game;
        if (!Journey(0, kServers[0], kSettleMs, &game))
            return false;
        std::snprintf(goal, sizeof goal, " (goal <= %.0f MB)", kGameOpenGoalMB);
        ReportFootprint("the game open", game, goal);
        return true;
    }

    // A server picked in the portal, as the player's click makes the portal
    // go to it; the game page drawn; after `playMs`, what is held while the
    // game is open; then the way back, as the game window takes it once the
    // player confirmed leaving, until the portal is drawn again.
    bool Journey(int journey, int server, int playMs, Footprint* whilePlaying = nullptr) {
        m_pPortalView->Navigate2(
            m_site.PortalUrl("/game?server_id=" + std::to_string(server)).c_str());
        HWND game = nullptr;
        if (!wintest::PumpUntil(
                [&] { return (game = GameWindowOf(m_hWnd)) && PagesPainted(game) > 0; },
                kTimeoutMs)) {
            std::fprintf(stderr, "journey %d: the game page was never drawn\n", journey);
            return false;
        }
        if (whilePlaying) {
            wintest::PumpFor(playMs);
            *whilePlaying = MeasureFootprint();
        }
        // Back once the portal's page is drawn anew, not merely its old one
        // shown again.
        const unsigned long before = PagesPainted(m_hWnd);
        ::SendMessageW(m_hWnd, WM_RETURN_TO_LAUNCHER, 0, 0);
        if (!wintest::PumpUntil([&] { return PagesPainted(m_hWnd) > before && IsWindowVisible(); },
                                kTimeoutMs)) {
            std::fprintf(stderr, "journey %d: the portal did not come back\n", journey);
            return false;
        }
        return true;
    }

    const wintest::DemoSite& m_site;
};

bool ParseJourneys(const char* text, int& journeys) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 100000)
        return false;
    journeys = static_cast<int>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !ParseJourneys(argv[1], g_journeys)) {
        std::fprintf(stderr, "usage: journey_bench [JOURNEYS]\n");
        return 2;
    }
    if (PageEngineProgram().empty()) {
        std::fprintf(stderr, "no page engine beside the benchmark\n");
        return 1;
    }
    OleInitialize(nullptr);
    UsePageEngineForViews();
    int result = 1;
    {
        wintest::DemoSite site(PortalPort());
        if (!site.IsReady()) {
            std::fprintf(stderr, "the demo site did not start on the portal's port %d\n",
                         PortalPort());
        } else {
            CJourneyLauncher launcher(site);
            launcher.DoModal();
            result = launcher.ok ? 0 : 1;
        }
    }
    OleUninitialize();
    return result;
}
