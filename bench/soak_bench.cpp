// A long evening of bad days: the real TavemoKelvarn.exe against the demo
// site, a player logged in and playing the proving grounds with the real
// pointer and keyboard, while faults drawn from a seeded schedule hit the
// engine, the network, the disk and the windows every 20 to 60 s. After
// each fault it measures how long until the game (or the server list) is
// painted again, whether the player is still logged in, whether the page's
// stored counters went on from where they were, how many engines and
// renderers run, what is left in the temporary and profile folders and the
// memory of the program and its engine; it ends with a table per kind of
// fault and says whether the goal was met (its exit status).
//
//   SOAK_MINUTES  how long the faults go on (30)
//   SOAK_SEED     the schedule's seed (33)
//   SOAK_GAP_SECONDS  the shortest time between two faults' starts, for a
//                 quick pass over every kind (20; the longest is 60)
#include "framework/command_ids.h"
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/small_disk.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"
#include "tests/win/support/portal_rows.h"

#include <windows.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultMinutes = 30;
constexpr unsigned kDefaultSeed = 33;
constexpr int kGapMinMs = 20000;
constexpr int kGapMaxMs = 60000;
// The quiet after a recovery before the next fault may come.
constexpr int kCalmMs = 5000;
constexpr int kRecoveryTimeoutMs = 90000;
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopMs = 15000;
constexpr int kServerDownMs = 20000;
constexpr int kResetMs = 10000;
constexpr int kSlowPortalSeconds = 10;
constexpr int kDiskFullMs = 30000;
constexpr int kSmallDiskMegabytes = 16;
constexpr double kEngineDeathMedianGoalS = 3.0;
constexpr long kMemoryGrowthGoalKiB = 10 * 1024;

const char kPlayer[] = "Soakwell";
using wintest::kPortalView;
constexpr int kRowColumn = 300;
constexpr size_t kRowsShown = 7;
constexpr POINT kNameField = {100, 30};
constexpr COLORREF kTriangle = RGB(0xE0, 0xB0, 0x50);
// The middle of the page's own full-screen button, at its top left.
constexpr POINT kWholeScreenButton = {50, 24};
const std::string kReportStart = "portal GET /testbed/seen?";

double Now() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

int EnvInt(const char* name, int fallback) {
    const std::string value = wintest::EnvironmentValue(name);
    return value.empty() ? fallback : std::atoi(value.c_str());
}

POINT Centre(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::string Shell(const std::string& command) {
    std::string out;
    wintest::RunShell(command, out, 30000);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// --- what the page tells the site --------------------------------------

struct Report {
    std::map<std::string, std::string> fields;
    bool loggedIn = false;
    std::string operator[](const std::string& k) const {
        const auto f = fields.find(k);
        return f == fields.end() ? "" : f->second;
    }
    long Number(const std::string& k) const { return std::atol((*this)[k].c_str()); }
};

Report Parse(const std::string& rest) {
    Report r;
    const size_t space = rest.find(' ');
    const std::string query = rest.substr(0, space);
    r.loggedIn = space != std::string::npos &&
                 rest.find(std::string("player=") + kPlayer, space) != std::string::npos;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            std::string value;
            const std::string raw = pair.substr(eq + 1);
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    value +=
                        static_cast<char>(std::strtol(raw.substr(i + 1, 2).c_str(), nullptr, 16));
                    i += 2;
                } else {
                    value += raw[i];
                }
            }
            r.fields[pair.substr(0, eq)] = value;
        }
        start = end + 1;
    }
    return r;
}

// --- the record of one fault ---------------------------------------------

struct Outcome {
    bool survived = false;
    double recoveryS = -1;
    bool loggedIn = false;
    long lost = 0; // counters found below what the page had stored
    size_t engines = 0;
    size_t renderers = 0;
    long tempEntries = 0;
    long profileEntries = 0;
    long memoryKiB = 0;
    std::string note;
};

struct Kind {
    const char* name;
    std::vector<Outcome> outcomes;
    long memoryBefore = -1;
    long memoryAfter = -1;
};

class Soak {
public:
    Soak(wintest::PrivateProfile& profile, wintest::SmallDisk& disk, const std::string& scratch)
        : m_profile(profile), m_disk(disk), m_scratch(scratch) {}

    bool StartSite() {
        m_site = std::make_unique<wintest::DemoSite>(wintest::ProgramPortalPort(),
                                                     wintest::SiteExtras::kTestbed);
        m_linesSeen = 0;
        return m_site->IsReady();
    }
    void StopSite() { m_site.reset(); }
    void SetFaults(const std::string& words) {
        Shell("printf '%s' '" + words + "' > " + m_scratch + "/faults");
    }

    // Starts the program; the server list shows once this holds.
    bool StartProgram() {
        wintest::PointerMoveTo({5, 5});
        m_program = std::make_unique<wintest::ProgramRun>();
        if (!m_program->IsStarted())
            return false;
        if (!wintest::PumpUntil([&] { return (m_launcher = m_program->Launcher()); },
                                kStartTimeoutMs))
            return false;
        return WaitForList(kStartTimeoutMs);
    }
    bool WaitForList(int timeoutMs) {
        std::vector<int> rows;
        return wintest::PumpUntil(
            [&] {
                const std::vector<int> before = rows;
                rows = ServerRows();
                return rows.size() == kRowsShown && rows == before;
            },
            timeoutMs);
    }
    // Logs in with the keyboard, "remember me" ticked.
    bool LogIn() {
        const POINT field = wintest::OnWindow(
            m_launcher, {kPortalView.left + kNameField.x, kPortalView.top + kNameField.y});
        if (!wintest::PointerClick(field))
            return false;
        wintest::PumpFor(300);
        wintest::RunNativeShell(std::string("xdotool type ") + kPlayer +
                                " && xdotool key Tab space Return");
        const std::string login = std::string("portal GET /login?name=") + kPlayer;
        return wintest::PumpUntil(
                   [&] {
                       for (const std::string& r : m_site->Requests())
                           if (r.rfind(login, 0) == 0)
                               return true;
                       return false;
                   },
                   15000) &&
               WaitForList(kStartTimeoutMs);
    }
    bool Pick() {
        std::vector<int> rows = ServerRows();
        if (rows.size() != kRowsShown && !WaitForList(kStartTimeoutMs))
            return false;
        rows = ServerRows();
        if (!wintest::PointerClick(wintest::OnWindow(
                m_launcher, {kPortalView.left + kRowColumn, kPortalView.top + rows[0]})))
            return false;
        return wintest::PumpUntil([&] { return (m_game = m_program->GameWindow()); },
                                  kStartTimeoutMs);
    }
    // Leaves the game by its exit button, answered yes.
    bool ExitToList() {
        if (!wintest::PointerClick(Centre(GetDlgItem(m_game, IDC_BTN_EXIT))))
            return false;
        HWND yes = nullptr;
        if (!wintest::PumpUntil([&] {
                const HWND box = m_program->OwnedBy(m_game);
                yes = box ? GetDlgItem(box, IDYES) : nullptr;
                return yes && IsWindowVisible(yes);
            }))
            return false;
        wintest::PointerClick(Centre(yes));
        return wintest::PumpUntil([&] { return IsWindowVisible(m_launcher) != FALSE; });
    }
    bool CloseByTheButton() {
        wintest::PointerClick(Centre(GetDlgItem(m_launcher, IDC_LAUNCHER_CLOSE)));
        const bool ended = wintest::PumpUntil(
            [&] { return WaitForSingleObject(m_program->Process(), 0) == WAIT_OBJECT_0; }, 15000);
        const bool enginesGone =
            wintest::PumpUntil([] { return wintest::EnginesOfThisPrefix().empty(); }, 15000);
        m_program.reset();
        m_game = m_launcher = nullptr;
        return ended && enginesGone;
    }

    // The game page painted: a load that reported its counters, its scene
    // on the screen.
    bool GamePainted(const std::string& notLoad) {
        Poll();
        if (!m_game || !IsWindowVisible(m_game) || IsIconic(m_game) || m_load == notLoad ||
            !m_counted)
            return false;
        const HWND view = GetDlgItem(m_game, AFX_IDW_PANE_FIRST);
        RECT client = {};
        GetClientRect(view, &client);
        POINT mid = {client.right / 2, client.bottom / 2};
        ClientToScreen(view, &mid);
        return wintest::Near(wintest::ScreenPixel(mid.x, mid.y), kTriangle, 40);
    }
    // Seconds from `since` until the game shows a load other than
    // `notLoad`; -1 when it never did.
    double WaitForGame(double since, const std::string& notLoad = "") {
        if (!wintest::PumpUntil([&] { return GamePainted(notLoad); }, kRecoveryTimeoutMs))
            return -1;
        return Now() - since;
    }
    // Seconds until the page reported its counters again after `since`.
    double WaitForCounts(double since) {
        // What the page said before `since` is no sign of it going on.
        Poll();
        const size_t before = m_counts;
        if (!wintest::PumpUntil(
                [&] {
                    Poll();
                    return m_counts > before + 1;
                },
                kRecoveryTimeoutMs))
            return -1;
        return Now() - since;
    }

    // Reads what the page said since the last read.
    void Poll() {
        if (!m_site)
            return;
        const std::vector<std::string> lines = m_site->Requests();
        for (; m_linesSeen < lines.size(); ++m_linesSeen) {
            const std::string& line = lines[m_linesSeen];
            if (line.compare(0, kReportStart.size(), kReportStart) != 0)
                continue;
            Take(Parse(line.substr(kReportStart.size())));
        }
    }
    void Take(const Report& r) {
        const std::string what = r["what"];
        if (what == "counted") {
            m_load = r["load"];
            m_counted = true;
            for (const char* k : {"local", "idb", "cookie"}) {
                if (r.Number(k) < m_stored[k]) {
                    ++m_lost;
                    std::printf("  lost: %s found %ld, stored %ld\n", k, r.Number(k), m_stored[k]);
                }
                m_stored[k] = r.Number(k);
            }
        } else if (what == "count" && r["load"] == m_load) {
            ++m_counts;
            for (const char* k : {"local", "idb", "cookie"})
                m_stored[k] = std::max(m_stored[k], r.Number(k));
            if (!r["ierr"].empty())
                ++m_refused;
        } else if (what == "ready") {
            if (r["load"] != m_load)
                m_counted = false;
        }
        m_lastLoggedIn = r.loggedIn;
    }

    // The figures after a fault.
    Outcome Measure(double recoveryS, long lostBefore) {
        Outcome o;
        o.recoveryS = recoveryS;
        o.survived = recoveryS >= 0;
        Poll();
        o.loggedIn = m_lastLoggedIn;
        o.lost = m_lost - lostBefore;
        const std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
        o.engines = engines.size();
        for (unsigned long e : engines)
            for (unsigned long p : wintest::ProcessTree(e))
                o.renderers += wintest::ProcessName(p).rfind("WebKitWebProc", 0) == 0;
        o.tempEntries = std::atol(Shell("find " + m_scratch + "/tmp -mindepth 1 | wc -l").c_str());
        o.profileEntries = std::atol(Shell("find " + m_profile.Root() + " | wc -l").c_str());
        o.memoryKiB = Memory();
        return o;
    }
    long Memory() { return ProgramMemory() + EngineMemory(); }
    // Wine counts no private bytes of another process: the machine's
    // proportional set size of the program's process instead.
    long ProgramMemory() {
        if (!m_program)
            return 0;
        PROCESS_MEMORY_COUNTERS_EX counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(m_program->Process(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters) &&
            counters.PrivateUsage)
            return static_cast<long>(counters.PrivateUsage / 1024);
        long kib = 0;
        const std::string pids =
            Shell("for p in $(pgrep -x TavemoKelvarn.e); do grep -qz "
                  "WINEPREFIX=$WINEPREFIX /proc/$p/environ 2>/dev/null && echo $p; done; "
                  "true");
        for (size_t at = 0; at < pids.size();) {
            const unsigned long pid = std::strtoul(pids.c_str() + at, nullptr, 10);
            if (pid)
                kib += static_cast<long>(wintest::ProportionalSetKiB(pid));
            const size_t next = pids.find('\n', at);
            at = next == std::string::npos ? pids.size() : next + 1;
        }
        return kib;
    }
    static long EngineMemory() {
        long kib = 0;
        for (unsigned long e : wintest::EnginesOfThisPrefix())
            for (unsigned long p : wintest::ProcessTree(e))
                kib += static_cast<long>(wintest::ProportionalSetKiB(p));
        return kib;
    }

    POINT OnView(POINT p) const {
        ClientToScreen(GetDlgItem(m_game, AFX_IDW_PANE_FIRST), &p);
        return p;
    }

    // The engine's memory comes and goes with its collections and caches:
    // the median of a few samples a second apart.
    long SettledMemory() {
        std::vector<long> samples;
        for (int i = 0; i < 5; ++i) {
            wintest::PumpFor(1000);
            samples.push_back(Memory());
        }
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    }

    HWND Game() const { return m_game; }
    HWND Launcher() const { return m_launcher; }
    wintest::ProgramRun* Program() { return m_program.get(); }
    const std::string& Load() const { return m_load; }
    long Lost() const { return m_lost; }
    size_t Refused() const { return m_refused; }
    wintest::SmallDisk& Disk() { return m_disk; }
    void ForgetGame() { m_game = nullptr; }

private:
    std::vector<int> ServerRows() const { return wintest::PortalServerRows(m_launcher); }

    wintest::PrivateProfile& m_profile;
    wintest::SmallDisk& m_disk;
    std::string m_scratch;
    std::unique_ptr<wintest::DemoSite> m_site;
    std::unique_ptr<wintest::ProgramRun> m_program;
    HWND m_launcher = nullptr;
    HWND m_game = nullptr;
    size_t m_linesSeen = 0;
    std::string m_load;
    bool m_counted = false;
    bool m_lastLoggedIn = false;
    std::map<std::string, long> m_stored = {{"local", 0}, {"idb", 0}, {"cookie", 0}};
    long m_lost = 0;
    size_t m_counts = 0;
    size_t m_refused = 0;
};

// --- the faults ----------------------------------------------------------

unsigned long TheEngine() {
    const std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
    return engines.empty() ? 0 : *engines.begin();
}

double EngineKilled(Soak& soak) {
    const std::string load = soak.Load();
    const double start = Now();
    if (!wintest::SignalProcess(TheEngine(), "KILL"))
        return -1;
    return soak.WaitForGame(start, load);
}

double EngineStopped(Soak& soak) {
    const unsigned long engine = TheEngine();
    const std::string load = soak.Load();
    const double start = Now();
    wintest::SignalProcess(engine, "STOP");
    wintest::PumpFor(kStopMs);
    wintest::SignalProcess(engine, "CONT");
    // WebKit's own processes run on meanwhile: the page goes on counting,
    // and only the engine's own work (its channel, the view) waits.
    // The program has replaced the engine that did not answer, or the
    // engine goes on where it stopped: the page counts again.
    const double going = soak.WaitForCounts(Now());
    if (going < 0 || soak.WaitForGame(start) < 0)
        return -1;
    const std::set<unsigned long> now = wintest::EnginesOfThisPrefix();
    std::printf("  the engine %s, the page %s\n", now.count(engine) ? "went on" : "was replaced",
                soak.Load() == load ? "went on" : "was loaded again");
    return going;
}

double RendererKilled(Soak& soak) {
    const std::string load = soak.Load();
    unsigned long renderer = 0;
    for (unsigned long p : wintest::ProcessTree(TheEngine()))
        if (wintest::ProcessName(p).rfind("WebKitWebProc", 0) == 0)
            renderer = p;
    const double start = Now();
    if (!renderer || !wintest::SignalProcess(renderer, "KILL"))
        return -1;
    return soak.WaitForGame(start, load);
}

double ServerDown(Soak& soak) {
    soak.StopSite();
    wintest::PumpFor(kServerDownMs);
    const double start = Now();
    if (!soak.StartSite())
        return -1;
    return soak.WaitForCounts(start);
}

double ResetMidAnswer(Soak& soak) {
    const std::string load = soak.Load();
    soak.SetFaults("reset");
    PostMessage(soak.Game(), WM_COMMAND, ID_PAGE_REFRESH, 0);
    wintest::PumpFor(kResetMs);
    soak.SetFaults("");
    const double start = Now();
    return soak.WaitForGame(start, load);
}

double SlowPortal(Soak& soak) {
    soak.SetFaults("slow-portal=" + std::to_string(kSlowPortalSeconds));
    const double start = Now();
    if (!soak.ExitToList())
        return -1;
    const bool listed = soak.WaitForList(kRecoveryTimeoutMs);
    const double shown = Now() - start;
    soak.SetFaults("");
    const std::string load = soak.Load();
    if (!listed || !soak.Pick() || soak.WaitForGame(Now(), load) < 0)
        return -1;
    return shown;
}

double SecondCopy(Soak& soak) {
    wintest::ProgramRun second;
    if (!second.IsStarted())
        return -1;
    HWND launcher = nullptr;
    wintest::PumpUntil([&] { return (launcher = second.Launcher()); }, kStartTimeoutMs);
    wintest::PumpFor(5000);
    const size_t engines = wintest::EnginesOfThisPrefix().size();
    wintest::CloseProgram(second.Process(), launcher, 10000);
    // The game plays on meanwhile: what counts is that it still does once
    // the second copy has gone.
    const double counted = soak.WaitForCounts(Now());
    if (engines != 1)
        std::printf("  %zu engines while two copies ran\n", engines);
    return engines == 1 ? counted : -1;
}

double DiskFull(Soak& soak) {
    const size_t refusedBefore = soak.Refused();
    if (!soak.Disk().Fill())
        return -1;
    wintest::PumpFor(kDiskFullMs);
    soak.Poll();
    const size_t refused = soak.Refused() - refusedBefore;
    soak.Disk().Free();
    const double start = Now();
    const double back = soak.WaitForCounts(start);
    std::printf("  %zu writes refused while full\n", refused);
    return back;
}

bool WaitState(const std::function<bool()>& state) {
    return wintest::PumpUntil(state, 10000);
}

double MaximiseAndRestore(Soak& soak) {
    const HWND game = soak.Game();
    const double start = Now();
    wintest::PointerClick(Centre(GetDlgItem(game, IDC_BTN_MAXRESTORE)));
    if (!WaitState([&] { return IsZoomed(game) != FALSE; }) ||
        !wintest::PumpUntil([&] { return soak.GamePainted(""); }, kRecoveryTimeoutMs))
        return -1;
    wintest::PointerClick(Centre(GetDlgItem(game, IDC_BTN_MAXRESTORE)));
    if (!WaitState([&] { return !IsZoomed(game); }))
        return -1;
    return soak.WaitForGame(start);
}

double Minimise(Soak& soak) {
    const HWND game = soak.Game();
    wintest::PointerClick(Centre(GetDlgItem(game, IDC_BTN_MINIMIZE)));
    if (!WaitState([&] { return IsIconic(game) != FALSE; }))
        return -1;
    wintest::PumpFor(3000);
    const double start = Now();
    PostMessage(game, WM_SYSCOMMAND, SC_RESTORE, 0);
    return soak.WaitForGame(start);
}

double ToTheTray(Soak& soak) {
    const HWND game = soak.Game();
    wintest::PointerClick(Centre(GetDlgItem(game, IDC_BTN_TOTRAY)));
    if (!WaitState([&] { return !IsWindowVisible(game) || IsIconic(game); }))
        return -1;
    wintest::PumpFor(3000);
    const double start = Now();
    PostMessage(game, WM_COMMAND, ID_TRAY_RESTORE, 0);
    if (IsIconic(game))
        PostMessage(game, WM_SYSCOMMAND, SC_RESTORE, 0);
    return soak.WaitForGame(start);
}

bool HasRect(HWND hwnd, const RECT& want) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return EqualRect(&rect, &want) != FALSE;
}

// The page's own full-screen button, then Escape: the recovery is the
// way back into the window, where it was.
double WholeScreen(Soak& soak) {
    const HWND game = soak.Game();
    RECT before = {};
    GetWindowRect(game, &before);
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    wintest::PointerClick(soak.OnView(kWholeScreenButton));
    if (!WaitState([&] { return HasRect(game, screen); }) ||
        !wintest::PumpUntil([&] { return soak.GamePainted(""); }, kRecoveryTimeoutMs))
        return -1;
    wintest::PumpFor(2000);
    const double start = Now();
    wintest::RunNativeShell("xdotool key Escape");
    if (!WaitState([&] { return HasRect(game, before); }))
        return -1;
    return soak.WaitForGame(start);
}

double ExitAndPickAgain(Soak& soak) {
    const double start = Now();
    const std::string load = soak.Load();
    if (!soak.ExitToList() || !soak.WaitForList(kRecoveryTimeoutMs) || !soak.Pick())
        return -1;
    return soak.WaitForGame(start, load);
}

double CloseAndStartAgain(Soak& soak) {
    const std::string load = soak.Load();
    if (!soak.ExitToList() || !soak.CloseByTheButton())
        return -1;
    const double start = Now();
    if (!soak.StartProgram() || !soak.Pick())
        return -1;
    return soak.WaitForGame(start, load);
}

struct Fault {
    const char* name;
    double (*run)(Soak&);
    bool engineDeath; // its recovery is held to the engine-death goal
};

const Fault kFaults[] = {
    {"engine killed", EngineKilled, true},
    {"engine stopped 15 s", EngineStopped, false},
    {"renderer killed", RendererKilled, false},
    {"server down 20 s", ServerDown, false},
    {"reset mid-answer", ResetMidAnswer, false},
    {"portal slow 10 s", SlowPortal, false},
    {"second copy", SecondCopy, false},
    {"disk full 30 s", DiskFull, false},
    {"maximise, restore", MaximiseAndRestore, false},
    {"full screen, Escape", WholeScreen, false},
    {"minimise", Minimise, false},
    {"to the tray", ToTheTray, false},
    {"exit, pick again", ExitAndPickAgain, false},
    {"close, start again", CloseAndStartAgain, false},
};

double Median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main() {
    const int minutes = EnvInt("SOAK_MINUTES", kDefaultMinutes);
    const unsigned seed = static_cast<unsigned>(EnvInt("SOAK_SEED", kDefaultSeed));
    std::printf("soak: %d minutes, seed %u\n", minutes, seed);

    const std::string scratch = Shell("mktemp -d /tmp/tk-soak.XXXXXXXX");
    Shell("mkdir -p " + scratch + "/tmp");
    SetEnvironmentVariableA("TMPDIR", (scratch + "/tmp").c_str());
    SetEnvironmentVariableA("TK_DEMO_FAULTS", (scratch + "/faults").c_str());
    SetEnvironmentVariableA("TK_DEMO_PLAYERS", (scratch + "/players.json").c_str());
    int status = 1;
    {
        wintest::PrivateProfile profile("tk-soak-profile");
        wintest::SmallDisk disk(profile.Root(), kSmallDiskMegabytes);
        if (!disk.IsMounted())
            std::printf("no small file system for the profile (%s): the disk-full fault is "
                        "not run\n",
                        disk.Problem().c_str());
        if (!wintest::WaitForFreePort(wintest::ProgramPortalPort(), 180000)) {
            std::fprintf(stderr, "the portal's port stays taken\n");
            return 1;
        }
        Soak soak(profile, disk, scratch);
        if (!soak.StartSite() || !soak.StartProgram() || !soak.LogIn() || !soak.Pick() ||
            soak.WaitForGame(Now()) < 0) {
            std::fprintf(stderr, "the player could not log in and open the game\n");
            return 1;
        }
        wintest::PumpFor(5000);
        const long memoryStart = soak.SettledMemory();
        std::printf("memory at the start: program %ld KiB, engine %ld KiB\n", soak.ProgramMemory(),
                    soak.EngineMemory());
        const Outcome first = soak.Measure(0, 0);
        std::printf("start: logged in %s, %zu engine(s), %zu renderer(s), memory %ld KiB\n",
                    first.loggedIn ? "yes" : "no", first.engines, first.renderers, memoryStart);

        std::mt19937 random(seed);
        const int gapMinMs =
            std::min(EnvInt("SOAK_GAP_SECONDS", kGapMinMs / 1000) * 1000, kGapMaxMs);
        std::uniform_int_distribution<int> gap(gapMinMs,
                                               gapMinMs == kGapMinMs ? kGapMaxMs : gapMinMs);
        std::vector<Kind> kinds;
        for (const Fault& f : kFaults)
            kinds.push_back({f.name, {}, -1, -1});
        std::vector<size_t> order;
        const double end = Now() + minutes * 60.0;
        double nextAt = Now() + gap(random) / 1000.0;
        int index = 0;
        while (Now() < end) {
            if (order.empty()) {
                for (size_t i = 0; i < std::size(kFaults); ++i)
                    order.push_back(i);
                std::shuffle(order.begin(), order.end(), random);
            }
            const size_t which = order.back();
            order.pop_back();
            if (kFaults[which].run == DiskFull && !disk.IsMounted())
                continue;
            wintest::PumpUntil([&] { return Now() >= nextAt; }, kGapMaxMs + 1000);
            const double started = Now();
            Kind& kind = kinds[which];
            const long lostBefore = soak.Lost();
            const long memoryBefore = soak.Memory();
            std::printf("%4.0f s  fault %d: %s\n", started - (end - minutes * 60.0), ++index,
                        kind.name);
            std::fflush(stdout);
            const double recovery = kFaults[which].run(soak);
            wintest::PumpFor(2000);
            Outcome o = soak.Measure(recovery, lostBefore);
            if (kind.memoryBefore < 0)
                kind.memoryBefore = memoryBefore;
            kind.memoryAfter = o.memoryKiB;
            o.survived =
                o.survived && o.engines == 1 && o.renderers == 1 && o.lost == 0 && o.loggedIn;
            std::printf("        recovered %s, logged in %s, lost %ld, %zu engine(s), %zu "
                        "renderer(s), temp %ld, profile %ld entries, memory %ld KiB\n",
                        recovery < 0 ? "never"
                                     : (std::to_string(recovery).substr(0, 5) + " s").c_str(),
                        o.loggedIn ? "yes" : "no", o.lost, o.engines, o.renderers, o.tempEntries,
                        o.profileEntries, o.memoryKiB);
            std::fflush(stdout);
            kind.outcomes.push_back(o);
            if (recovery < 0) {
                // Start over from a program of its own, so the rest still
                // measures something.
                if (soak.Program())
                    wintest::CloseProgram(soak.Program()->Process(), soak.Launcher(), 10000);
                soak.StopSite();
                soak.StartSite();
                soak.StartProgram();
                soak.Pick();
                soak.WaitForGame(Now());
            }
            nextAt = std::max(started + gap(random) / 1000.0, Now() + kCalmMs / 1000.0);
        }

        wintest::PumpFor(5000);
        const long memoryEnd = soak.SettledMemory();
        std::printf("memory at the end: program %ld KiB, engine %ld KiB\n", soak.ProgramMemory(),
                    soak.EngineMemory());
        const Outcome last = soak.Measure(0, soak.Lost());
        soak.ExitToList();
        const bool closed = soak.CloseByTheButton();
        const std::string leftTemp = Shell("find " + scratch + "/tmp -mindepth 1 | head");
        const std::string leftSockets =
            Shell("find " + profile.Root() + " -name engine.sock | head");
        const size_t enginesLeft = wintest::EnginesOfThisPrefix().size();

        std::printf("\n%-20s %8s %8s %10s %10s %9s %12s %12s\n", "fault", "injected", "survived",
                    "median s", "max s", "data lost", "memory start", "memory end");
        bool goal = true;
        std::vector<double> engineDeaths;
        for (size_t i = 0; i < kinds.size(); ++i) {
            const Kind& k = kinds[i];
            std::vector<double> times;
            size_t survived = 0;
            long lost = 0;
            for (const Outcome& o : k.outcomes) {
                survived += o.survived;
                lost += o.lost;
                if (o.recoveryS >= 0)
                    times.push_back(o.recoveryS);
            }
            if (kFaults[i].engineDeath)
                engineDeaths.insert(engineDeaths.end(), times.begin(), times.end());
            goal = goal && survived == k.outcomes.size() && lost == 0;
            const double maxTime =
                times.empty() ? -1 : *std::max_element(times.begin(), times.end());
            std::printf("%-20s %8zu %8zu %10.2f %10.2f %9ld %9ld KiB %9ld KiB\n", k.name,
                        k.outcomes.size(), survived, Median(times), maxTime, lost, k.memoryBefore,
                        k.memoryAfter);
        }
        const double engineMedian = Median(engineDeaths);
        const long growth = memoryEnd - memoryStart;
        std::printf("\nrecovery from an engine's death: median %.2f s (goal <= %.1f s)\n",
                    engineMedian, kEngineDeathMedianGoalS);
        std::printf("memory of the program and its engine: %ld KiB at the start, %ld KiB at the "
                    "end, %+ld KiB (goal within %ld KiB)\n",
                    memoryStart, memoryEnd, growth, kMemoryGrowthGoalKiB);
        std::printf("at the end: %zu engine(s), %zu renderer(s); after the close: program "
                    "ended %s, engines left %zu, temp left [%s], profile left [%s]\n",
                    last.engines, last.renderers, closed ? "yes" : "no", enginesLeft,
                    leftTemp.c_str(), leftSockets.c_str());
        goal = goal && engineMedian >= 0 && engineMedian <= kEngineDeathMedianGoalS &&
               std::labs(growth) <= kMemoryGrowthGoalKiB && closed && enginesLeft == 0 &&
               leftTemp.empty() && leftSockets.empty();
        std::printf("goal %s\n", goal ? "met" : "NOT met");
        status = goal ? 0 : 1;
        soak.StopSite();
    }
    Shell("rm -rf " + scratch);
    return status;
}
