// Thirty starts and closes of the real TavemoKelvarn.exe, as a player who
// opens and closes the launcher all day: after the portal has shown, while
// the portal page is still loading, and as soon as the launcher window
// exists (while the page engine is still starting). Each close is the
// launcher's own close command, sent to its window. The program's GDI and
// USER objects and private memory, the engine's memory and the processes
// left behind must be the same at the end as at the start.
#include "res/resource.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"

#include <windows.h>
#include <winternl.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kCycles = 30;
constexpr int kWindowTimeoutMs = 30000;
constexpr int kPageTimeoutMs = 30000;
constexpr DWORD kExitTimeoutMs = 15000;
constexpr int kEngineGoneTimeoutMs = 10000;
constexpr int kSettleMs = 2000;

// The portal view's place in the launcher and the column of its rows' gold
// "Enter" buttons; the demo site lists seven servers.
constexpr RECT kPortalView = {557, 334, 557 + 590, 334 + 408};
constexpr int kEnterColumn = 528;
constexpr int kServerCount = 7;
const std::string kPortalRequest = "portal GET /orvikwd?site_id=1&page_id=1&subpage_id=1";

enum class CloseWhen { kPortalShown, kPortalLoading, kEngineStarting };

const char* Name(CloseWhen when) {
    switch (when) {
    case CloseWhen::kPortalShown:
        return "portal shown";
    case CloseWhen::kPortalLoading:
        return "portal loading";
    case CloseWhen::kEngineStarting:
        return "engine starting";
    }
    return "";
}

// --- GDI objects of another process ------------------------------------
//
// Wine keeps no per-process object counts (GetGuiResources answers 0), but
// it keeps, as Windows does, a table of the process's GDI handles that the
// process environment block points at; read from outside, its used entries
// are the process's GDI objects.

struct GdiHandleEntry {
    ULONGLONG object;
    ULONG owner;
    USHORT unique;
    UCHAR type;
    UCHAR flags;
    ULONGLONG user;
};
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr size_t kGdiHandleSlots = 0x10000;
constexpr size_t kPebGdiTableOffset = 0xF8;

using QueryProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

// The used entries of the process's GDI handle table; -1 when it cannot be
// read.
long GdiTableCount(HANDLE process) {
    static const auto query = reinterpret_cast<QueryProcess>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return -1;
    ULONGLONG table = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process,
                           static_cast<const char*>(static_cast<void*>(basic.PebBaseAddress)) +
                               kPebGdiTableOffset,
                           &table, sizeof table, &read) ||
        !table)
        return -1;
    std::vector<GdiHandleEntry> entries(kGdiHandleSlots);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                           entries.size() * sizeof(GdiHandleEntry), &read))
        return -1;
    long count = 0;
    for (const GdiHandleEntry& entry : entries)
        count += entry.type != 0 && entry.object != 0;
    return count;
}

// This process's GDI objects found by asking for every handle slot: a
// slot's low word names it whatever its generation.
long GdiProbeCount() {
    long count = 0;
    for (ULONG_PTR slot = 0x20; slot < 0x20 + kGdiHandleSlots; ++slot)
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0;
    return count;
}

// The table is only trusted once it agrees with probing in this process,
// before and after making a few objects of its own.
bool GdiTableAgreesWithProbing() {
    const HANDLE self = GetCurrentProcess();
    const long before = GdiTableCount(self);
    if (before < 0 || before != GdiProbeCount())
        return false;
    HBRUSH brushes[5];
    for (HBRUSH& brush : brushes)
        brush = CreateSolidBrush(RGB(1, 2, 3));
    const long during = GdiTableCount(self);
    const bool agrees = during == before + 5 && during == GdiProbeCount();
    for (HBRUSH brush : brushes)
        DeleteObject(brush);
    return agrees && GdiTableCount(self) == before;
}

long GdiObjectsOf(HANDLE process) {
    if (const DWORD count = GetGuiResources(process, GR_GDIOBJECTS))
        return static_cast<long>(count);
    return GdiTableCount(process);
}

// --- USER objects of another process -----------------------------------
//
// Where the platform does not count them (Wine), the process's windows:
// top-level, child and message-only ones. Its menus, cursors and icons
// cannot be asked for from outside there.

struct WindowCount {
    DWORD pid;
    long count;
};

BOOL CALLBACK CountWindow(HWND hwnd, LPARAM lParam) {
    auto* counter = reinterpret_cast<WindowCount*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == counter->pid) {
        ++counter->count;
        EnumChildWindows(hwnd, &CountWindow, lParam);
    }
    return TRUE;
}

long UserObjectsOf(HANDLE process, DWORD pid, bool& windowsOnly) {
    windowsOnly = false;
    if (const DWORD count = GetGuiResources(process, GR_USEROBJECTS))
        return static_cast<long>(count);
    windowsOnly = true;
    WindowCount counter = {pid, 0};
    EnumWindows(&CountWindow, reinterpret_cast<LPARAM>(&counter));
    for (HWND hwnd = nullptr; (hwnd = FindWindowExW(HWND_MESSAGE, hwnd, nullptr, nullptr));)
        CountWindow(hwnd, reinterpret_cast<LPARAM>(&counter));
    return counter.count;
}

// --- the machine's side ------------------------------------------------

struct MachineProcess {
    unsigned long pid;
    std::string name;
};

std::string ReadWhole(unsigned long pid, const char* file) {
    std::ifstream in("Z:\\proc\\" + std::to_string(pid) + "\\" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every process of the machine that runs with `variable` (NAME=value) in
// its environment: the processes of this run's Wine prefix.
std::vector<MachineProcess> ProcessesWith(const std::string& variable) {
    std::vector<MachineProcess> found;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return found;
    do {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(entry.cFileName, &end, 10);
        if (*end != '\0' || !pid || !wintest::IsProcessAlive(pid))
            continue;
        const std::string environment = ReadWhole(pid, "environ");
        const std::string needle = variable + '\0';
        if (environment.rfind(needle, 0) == 0 ||
            environment.find('\0' + needle) != std::string::npos)
            found.push_back({pid, wintest::ProcessName(pid)});
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

// The display, the shells and the demo site of the run carry its prefix
// too, but are not the program's.
bool IsRunScaffolding(const std::string& name) {
    for (const char* scaffolding : {"Xvfb", "openbox", "flock", "bash", "sh", "python3", "make"}) {
        if (name == scaffolding)
            return true;
    }
    return false;
}

std::string CommandLine(unsigned long pid) {
    std::string line = ReadWhole(pid, "cmdline");
    for (char& c : line) {
        if (c == '\0')
            c = ' ';
    }
    return line;
}

bool IsWineService(unsigned long pid) {
    const std::string line = CommandLine(pid);
    const std::string system = "C:\\windows\\system32\\";
    return line.size() > system.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, line.c_str(),
                          static_cast<int>(system.size()), system.c_str(),
                          static_cast<int>(system.size())) == CSTR_EQUAL;
}

bool IsEngineProcess(const std::string& name) {
    return name == "webkit-host" || name.rfind("WebKit", 0) == 0;
}

// The page engine's processes of this run: the engine hosts and everything
// below them (WebKit's own processes, whatever their environment).
std::set<unsigned long> EngineProcesses(const std::vector<MachineProcess>& ours) {
    std::set<unsigned long> engine;
    for (const MachineProcess& p : ours) {
        if (p.name == "webkit-host") {
            const auto tree = wintest::ProcessTree(p.pid);
            engine.insert(tree.begin(), tree.end());
        } else if (IsEngineProcess(p.name)) {
            engine.insert(p.pid);
        }
    }
    return engine;
}

// --- one run of the program ---------------------------------------------

struct Figures {
    long gdi = 0;
    long user = 0;
    unsigned long privateKiB = 0;
    unsigned long engineKiB = 0;        // proportional set size
    unsigned long enginePrivateKiB = 0; // pages no other process maps
    size_t engineProcesses = 0;
};

class Endurance {
public:
    explicit Endurance(std::string prefix) : m_prefixVariable("WINEPREFIX=" + prefix) {}

    std::vector<MachineProcess> OurProcesses() const {
        std::vector<MachineProcess> ours;
        for (const MachineProcess& p : ProcessesWith(m_prefixVariable)) {
            if (p.pid != m_selfMachinePid && !IsRunScaffolding(p.name))
                ours.push_back(p);
        }
        return ours;
    }

    // The machine's process of a program of this run, found by its name.
    unsigned long MachinePidOf(const char* name) const {
        for (const MachineProcess& p : OurProcesses()) {
            if (p.name == name)
                return p.pid;
        }
        return 0;
    }

    void FindSelf() { m_selfMachinePid = MachinePidOf("endurance_bench"); }

    Figures Measure(const wintest::ProgramRun& program) const {
        Figures f;
        const DWORD pid = GetProcessId(program.Process());
        f.gdi = GdiObjectsOf(program.Process());
        f.user = UserObjectsOf(program.Process(), pid, m_userWindowsOnly);
        PROCESS_MEMORY_COUNTERS_EX counters = {};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(program.Process(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters) &&
            counters.PrivateUsage) {
            f.privateKiB = static_cast<unsigned long>(counters.PrivateUsage / 1024);
        } else {
            // The program's name as the machine shows it: at most 15 characters.
            f.privateKiB = wintest::PrivateKiB(MachinePidOf("TavemoKelvarn.e"));
            m_privateFromMachine = true;
        }
        for (const unsigned long engine : EngineProcesses(OurProcesses())) {
            f.engineKiB += wintest::ProportionalSetKiB(engine);
            f.enginePrivateKiB += wintest::PrivateKiB(engine);
            ++f.engineProcesses;
        }
        return f;
    }

    bool UserWindowsOnly() const { return m_userWindowsOnly; }
    bool PrivateFromMachine() const { return m_privateFromMachine; }

private:
    std::string m_prefixVariable;
    unsigned long m_selfMachinePid = 0;
    mutable bool m_userWindowsOnly = false;
    mutable bool m_privateFromMachine = false;
};

bool IsGold(COLORREF c) {
    return GetRValue(c) > 0xB0 && GetGValue(c) > 0x80 && GetBValue(c) < 0x80;
}

// The server rows the launcher shows: their gold buttons, read from the
// screen.
int ServerRows(HWND launcher) {
    RECT window = {};
    GetWindowRect(launcher, &window);
    const int x = window.left + kPortalView.left + kEnterColumn;
    const int top = window.top + kPortalView.top;
    const int height = kPortalView.bottom - kPortalView.top;
    int rows = 0, run = 0;
    for (int y = 0; y <= height; ++y) {
        const bool gold = y < height && IsGold(wintest::ScreenPixel(x, top + y));
        if (gold) {
            ++run;
        } else {
            rows += run >= 8;
            run = 0;
        }
    }
    return rows;
}

bool PortalShows(HWND launcher) {
    return IsWindowVisible(launcher) && ServerRows(launcher) == kServerCount;
}

void SendClose(HWND launcher) {
    PostMessageW(launcher, WM_COMMAND, MAKEWPARAM(IDC_LAUNCHER_CLOSE, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(launcher, IDC_LAUNCHER_CLOSE)));
}

void ReportFigures(const char* when, const Figures& f) {
    std::printf("%-20s GDI %4ld  USER %3ld  private %6lu KiB  engine: private %6lu KiB, "
                "PSS %6lu KiB in %zu processes\n",
                when, f.gdi, f.user, f.privateKiB, f.enginePrivateKiB, f.engineKiB,
                f.engineProcesses);
}

std::string Describe(const std::vector<MachineProcess>& processes) {
    std::map<std::string, int> names;
    for (const MachineProcess& p : processes)
        ++names[p.name];
    std::string text;
    for (const auto& [name, count] : names)
        text += (text.empty() ? "" : ", ") + name + (count > 1 ? " x" + std::to_string(count) : "");
    return text.empty() ? "none" : text;
}

struct CycleResult {
    bool ok = false;
    bool beforePortal = false; // closed before the portal showed
    bool engineUp = false;     // the engine's process ran at the close
    Figures figures;
    bool measured = false;
    double exitMs = 0;
    double engineGoneMs = 0;
};

double Now() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

CycleResult RunCycle(const Endurance& endurance, const wintest::DemoSite& site, CloseWhen when) {
    CycleResult result;
    const int portalRequests = site.CountRequests(kPortalRequest);
    wintest::ProgramRun program;
    if (!program.IsStarted()) {
        std::fprintf(stderr, "the program did not start\n");
        return result;
    }
    HWND launcher = nullptr;
    if (!wintest::PumpUntil([&] { return (launcher = program.Launcher()) != nullptr; },
                            kWindowTimeoutMs)) {
        std::fprintf(stderr, "no launcher window appeared\n");
        return result;
    }
    if (when == CloseWhen::kPortalLoading &&
        !wintest::PumpUntil([&] { return site.CountRequests(kPortalRequest) > portalRequests; },
                            kPageTimeoutMs)) {
        std::fprintf(stderr, "the portal page was never asked for\n");
        return result;
    }
    if (when == CloseWhen::kPortalShown) {
        if (!wintest::PumpUntil([&] { return PortalShows(launcher); }, kPageTimeoutMs)) {
            const std::string picture = wintest::ScratchPath("endurance") + ".png";
            std::string ignored;
            wintest::RunShell("import -window root " + picture, ignored);
            std::fprintf(stderr,
                         "the portal was never shown: launcher %s, %d server rows, engine %s "
                         "(the screen: %s)\n",
                         IsWindowVisible(launcher) ? "shown" : "hidden", ServerRows(launcher),
                         Describe(endurance.OurProcesses()).c_str(), picture.c_str());
            return result;
        }
        // The engine's memory moves for a while after the first paint.
        wintest::PumpFor(kSettleMs);
        result.figures = endurance.Measure(program);
        result.measured = true;
    }
    // Reading the screen and the process table takes a moment: while the
    // engine starts, the close goes first and they are read just after it.
    const auto lookAtTheState = [&] {
        result.beforePortal = !PortalShows(launcher);
        result.engineUp = !EngineProcesses(endurance.OurProcesses()).empty();
    };
    if (when != CloseWhen::kEngineStarting)
        lookAtTheState();
    const double closedAt = Now();
    SendClose(launcher);
    if (when == CloseWhen::kEngineStarting)
        lookAtTheState();
    if (WaitForSingleObject(program.Process(), kExitTimeoutMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the program did not end within %lu ms of its close\n",
                     kExitTimeoutMs);
        return result;
    }
    result.exitMs = Now() - closedAt;
    const bool engineGone = wintest::PumpUntil(
        [&] { return EngineProcesses(endurance.OurProcesses()).empty(); }, kEngineGoneTimeoutMs);
    result.engineGoneMs = Now() - closedAt;
    if (!engineGone) {
        std::fprintf(stderr, "the page engine still runs %d ms after the program ended: %s\n",
                     kEngineGoneTimeoutMs, Describe(endurance.OurProcesses()).c_str());
        return result;
    }
    result.ok = true;
    return result;
}

std::string OwnPrefix() {
    std::string prefix;
    wintest::RunShell("printf %s \"$WINEPREFIX\"", prefix);
    return prefix;
}

// The processes of the run that are not in `base`.
std::vector<MachineProcess> NotIn(const std::vector<MachineProcess>& now,
                                  const std::vector<MachineProcess>& base) {
    std::vector<MachineProcess> added;
    for (const MachineProcess& p : now) {
        bool known = false;
        for (const MachineProcess& q : base)
            known = known || q.pid == p.pid;
        if (!known)
            added.push_back(p);
    }
    return added;
}

struct Tally {
    int closes = 0;
    int beforePortal = 0;
    int engineUp = 0;
    double exitMs = 0;
    double engineGoneMs = 0;
};

void ReportRange(const char* what, const std::vector<Figures>& shown,
                 unsigned long Figures::*field) {
    unsigned long low = ~0ul, high = 0;
    for (const Figures& f : shown) {
        low = std::min(low, f.*field);
        high = std::max(high, f.*field);
    }
    std::printf("%s over the %zu starts measured: %lu to %lu KiB\n", what, shown.size(), low, high);
}

} // namespace

int main() {
    if (!GdiTableAgreesWithProbing()) {
        std::fprintf(stderr, "the GDI handle table does not agree with probing: no GDI figures\n");
        return 1;
    }
    const std::string prefix = OwnPrefix();
    if (prefix.empty()) {
        std::fprintf(stderr, "WINEPREFIX is not set: this run's processes cannot be told apart\n");
        return 1;
    }
    if (!wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPageTimeoutMs)) {
        std::fprintf(stderr, "the portal's port %d stays taken\n", wintest::ProgramPortalPort());
        return 1;
    }
    wintest::DemoSite site(wintest::ProgramPortalPort());
    if (!site.IsReady()) {
        std::fprintf(stderr, "the demo site did not start on the portal's port\n");
        return 1;
    }

    Endurance endurance(prefix);
    endurance.FindSelf();
    const std::vector<MachineProcess> fresh = endurance.OurProcesses();
    std::printf("processes of the prefix before the first start: %s\n", Describe(fresh).c_str());

    const CloseWhen order[] = {CloseWhen::kPortalShown, CloseWhen::kPortalLoading,
                               CloseWhen::kEngineStarting};
    std::map<CloseWhen, Tally> tallies;
    std::vector<Figures> shown;
    std::vector<MachineProcess> first;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        const CloseWhen when = order[(cycle - 1) % 3];
        const CycleResult r = RunCycle(endurance, site, when);
        if (!r.ok) {
            std::fprintf(stderr, "cycle %d (close when %s) failed\n", cycle, Name(when));
            return 1;
        }
        Tally& t = tallies[when];
        ++t.closes;
        t.beforePortal += r.beforePortal;
        t.engineUp += r.engineUp;
        t.exitMs += r.exitMs;
        t.engineGoneMs += r.engineGoneMs;
        if (r.measured) {
            shown.push_back(r.figures);
            if (shown.size() == 1)
                ReportFigures("first portal shown", r.figures);
        }
        if (cycle == 1) {
            // The first program of a fresh prefix has Wine start the
            // services it asks for (COM, networking, devices); they belong
            // to the prefix and live as long as its wine server.
            wintest::PumpFor(1000);
            first = endurance.OurProcesses();
            std::printf("started with the first program, kept by the prefix: %s\n",
                        Describe(NotIn(first, fresh)).c_str());
        }
    }
    ReportFigures("last portal shown", shown.back());
    ReportRange("program private memory", shown, &Figures::privateKiB);
    ReportRange("engine private memory", shown, &Figures::enginePrivateKiB);
    ReportRange("engine PSS", shown, &Figures::engineKiB);

    wintest::PumpFor(1000);
    const std::vector<MachineProcess> last = endurance.OurProcesses();
    std::printf("processes of the prefix after the last close: %s\n", Describe(last).c_str());
    // Wine starts some of its services only when a program first asks for
    // them, or later on its own; they run from its system folder and stay
    // with the prefix. Anything else still running is the program's.
    std::vector<MachineProcess> left, services;
    for (const MachineProcess& p : NotIn(last, first))
        (IsWineService(p.pid) ? services : left).push_back(p);
    for (const MachineProcess& p : services)
        std::printf("a service of Wine started meanwhile: %s\n", CommandLine(p.pid).c_str());
    std::printf("left behind since the first close: %s\n", Describe(left).c_str());
    for (const MachineProcess& p : left)
        std::printf("  %lu %s\n", p.pid, CommandLine(p.pid).c_str());

    for (const CloseWhen when : order) {
        const Tally& t = tallies[when];
        std::printf("close when %-15s %2d closes, %2d before the portal showed, %2d with the "
                    "engine's process there; program ended %4.0f ms, engine gone %4.0f ms "
                    "after the close on average\n",
                    Name(when), t.closes, t.beforePortal, t.engineUp, t.exitMs / t.closes,
                    t.engineGoneMs / t.closes);
    }
    std::printf("(closed when the engine starts: as soon as the launcher window exists, the "
                "portal and the engine's process looked at just after the close)\n");
    std::printf("(GDI objects: %s; USER objects: %s; private memory: %s; engine: its processes' "
                "private pages, and their proportional set size, which shares the library pages "
                "with every other WebKit process of the machine)\n",
                endurance.UserWindowsOnly() ? "the program's handle table" : "the platform's count",
                endurance.UserWindowsOnly() ? "the program's windows" : "the platform's count",
                endurance.PrivateFromMachine() ? "the machine's private pages of the program"
                                               : "the platform's figure");
    return left.empty() ? 0 : 1;
}
