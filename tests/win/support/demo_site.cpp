#include "demo_site.h"

#include "page_server.h"
#include "process_table.h"
#include "win_test_support.h"

#include <windows.h>

#include <algorithm>
#include <fstream>

namespace wintest {

namespace {

constexpr DWORD kStartTimeoutMs = 10000;

// A loopback port nothing listens on just now.
int FreePort() {
    // Winsock has to be started before a socket can be made. The port goes in as 0 and comes back
    // filled in; closing the socket at once frees it for the server to bind.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    int port = 0;
    closesocket(ListenOnLoopback(port));
    WSACleanup();
    return port;
}

} // namespace

DemoSite::DemoSite(int portalPort, SiteExtras extras) {
    static int sites = 0;
    // Wine's process ids are small and the same in every prefix: runs of
    // other prefixes on the machine at the same time, and earlier runs,
    // would share a file named after the id alone.
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    m_stem = "/tmp/tk-demo-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++sites) + "-" + std::to_string(now.QuadPart);
    m_portalPort = portalPort ? portalPort : FreePort();
    const std::string script =
        MachinePath(ExecutableDirectory() + L"\\..\\..\\tools\\demo-site\\server.py");
    std::string line = "python3 " + script + " --portal 127.0.0.1:" + std::to_string(m_portalPort);
    for (const char* other : {"home", "pay", "forum", "service"})
        line += std::string(" --") + other + " 127.0.0.1:0";
    line += " --ready-file " + m_stem + ".ready";
    if (extras == SiteExtras::kHostilePages)
        line += " --hostile";
    if (extras == SiteExtras::kTestbed)
        line += " --testbed";
    SetEnvironmentVariableA("TK_DEMO_LOG", (m_stem + ".log").c_str());
    std::wstring commandLine(line.begin(), line.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(L"Z:\\usr\\bin\\python3", commandLine.data(), nullptr,
                                        nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("TK_DEMO_LOG", nullptr);
    if (!started)
        return;
    if (process.hProcess) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    const std::wstring ready = DrivePath(m_stem + ".ready");
    const ULONGLONG deadline = GetTickCount64() + kStartTimeoutMs;
    while (GetTickCount64() < deadline) {
        std::ifstream file(std::string(ready.begin(), ready.end()));
        unsigned long pid = 0;
        if (file >> pid && pid) {
            m_pid = pid;
            return;
        }
        Sleep(50);
    }
}

DemoSite::~DemoSite() {
    // Gone before the test goes on (or its program ends, which could take
    // the starting kill command with it).
    if (m_pid && SignalProcess(m_pid, "TERM")) {
        const ULONGLONG deadline = GetTickCount64() + kStartTimeoutMs;
        while (IsProcessAlive(m_pid) && GetTickCount64() < deadline)
            Sleep(50);
    }
    DeleteFileW(DrivePath(m_stem + ".log").c_str());
}

std::string DemoSite::PortalUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_portalPort) + path;
}

std::vector<std::string> DemoSite::Requests() const {
    std::vector<std::string> lines;
    const std::wstring log = DrivePath(m_stem + ".log");
    std::ifstream file(std::string(log.begin(), log.end()));
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Whole lines are compared: a line that goes on with " player=<name>" does not count for the same
// request without it.
int DemoSite::CountRequests(const std::string& line) const {
    const auto lines = Requests();
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

} // namespace wintest
