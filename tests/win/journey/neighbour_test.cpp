// The whole program with a hostile neighbour on the machine: a process that
// watches the machine's loopback listeners and connects to the program's engine port
// the moment it opens, before the engine can, and then sends junk, a wrong
// token or nothing at all. The real engine must still get in and paint the
// portal, and the launcher must answer all the while.
#include "framework/command_ids.h"
#include "tests/win/support/demo_site.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;
// The launcher's GUI thread must answer a message within this, throughout:
// a second with a margin for a loaded machine.
constexpr UINT kAnswerTimeoutMs = 2000;

// The portal view's place in the launcher and the column through the gold
// "Enter" buttons of the server rows the demo portal lists.
constexpr RECT kPortalView = {557, 334, 557 + 590, 334 + 408};
constexpr int kEnterColumn = 528;

bool IsGold(COLORREF c) {
    return GetRValue(c) > 0xB0 && GetGValue(c) > 0x80 && GetBValue(c) < 0x80;
}

int GoldButtons(HWND launcher) {
    const POINT column =
        wintest::OnWindow(launcher, {kPortalView.left + kEnterColumn, kPortalView.top});
    int buttons = 0;
    int run = 0;
    for (int y = 0; y < kPortalView.bottom - kPortalView.top; y += 2) {
        run = IsGold(wintest::ScreenPixel(column.x, column.y + y)) ? run + 1 : 0;
        if (run == 4)
            ++buttons;
    }
    return buttons;
}

// The file the watcher makes once it watches, before the program starts.
std::string WatchingMarker() {
    static const std::string marker = wintest::ScratchPath("neighbour") + ".watching";
    return marker;
}

// The loopback port the program listens on, found as any local user can:
// the machine's table of listening sockets, matched against the sockets the
// program's side holds. Polled natively, every few milliseconds, until
// the port shows (0 when it does not within a minute). Each look costs two
// short processes, so that even a loaded machine looks often enough to be
// first at the port, ahead of the engine's own start.
unsigned short WatchForTheProgramsListener() {
    // The sockets of this test run's programs are held by the prefix's
    // window-system server, which no other run shares; the test itself
    // listens on none. The script is one argument of the machine's shell,
    // in double quotes: it has none of its own.
    const std::string script =
        "server=; for p in $(pgrep wineserver); do "
        "grep -qz WINEPREFIX=$WINEPREFIX /proc/$p/environ 2>/dev/null && server=$p; done; "
        "[ ${#server} -gt 0 ] || exit 0; "
        "end=$(($(date +%s) + 60)); i=0; "
        "while :; do "
        "port=$(readlink /proc/$server/fd/* 2>/dev/null | awk 'FNR == NR { "
        "if ($0 ~ /^socket:/) sockets[substr($0, 9, length($0) - 9)] = 1; next } "
        "$4 ~ /^0A$/ && $2 ~ /^0100007F:/ && ($10 in sockets) { print substr($2, 10); exit }' "
        "- /proc/net/tcp); "
        "if [ ${#port} -gt 0 ]; then printf '%d' 0x$port; exit 0; fi; "
        "[ $i -eq 0 ] && : >" +
        WatchingMarker() +
        "; i=$((i + 1)); "
        "[ $((i % 100)) -ne 0 ] || [ $(date +%s) -lt $end ] || exit 0; "
        "sleep 0.005; done";
    std::string output;
    if (!wintest::RunShell(script, output, 90000))
        return 0;
    return static_cast<unsigned short>(std::atoi(output.c_str()));
}

// Polls for the program's listener and connects to it first; sends
// `firstLine` ("" sends nothing) and holds the connection until it ends.
class Neighbour {
public:
    explicit Neighbour(std::string firstLine) : m_firstLine(std::move(firstLine)) {
        DeleteFileW(m_marker.c_str());
        m_thread = std::thread([this] { Watch(); });
    }
    ~Neighbour() {
        m_thread.join();
        for (const SOCKET s : m_sockets)
            closesocket(s);
        DeleteFileW(m_marker.c_str());
    }
    // Waits until the watcher has had its first look at the listeners, so
    // that a program started now is watched from its start.
    bool WaitUntilWatching() const {
        return wintest::PumpUntil(
            [&] { return GetFileAttributesW(m_marker.c_str()) != INVALID_FILE_ATTRIBUTES; },
            kPageTimeoutMs);
    }
    int Connections() const { return m_connections; }

private:
    void Watch() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        if (const unsigned short port = WatchForTheProgramsListener())
            Connect(port);
        WSACleanup();
    }
    void Connect(unsigned short port) {
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            closesocket(s);
            return;
        }
        if (!m_firstLine.empty())
            send(s, m_firstLine.data(), static_cast<int>(m_firstLine.size()), 0);
        m_sockets.push_back(s);
        ++m_connections;
    }

    std::string m_firstLine;
    std::wstring m_marker = wintest::DrivePath(WatchingMarker());
    std::atomic<int> m_connections{0};
    std::vector<SOCKET> m_sockets; // the watching thread's until it ends
    std::thread m_thread;
};

struct Case {
    const char* name;
    std::string firstLine;
};

TEST(NeighbourTest, ANeighbourConnectingFirstNeitherKeepsTheEngineOutNorHoldsTheLauncher) {
    const Case cases[] = {
        {"junk", "GET / HTTP/1.0\r\n\r\n"},
        {"a wrong token", "hello " + std::string(64, 'f') + " 4242\n"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs));
        wintest::DemoSite site(wintest::ProgramPortalPort());
        ASSERT_TRUE(site.IsReady());
        // Watching before the program starts, as a neighbour lying in wait.
        Neighbour neighbour(c.firstLine);
        ASSERT_TRUE(neighbour.WaitUntilWatching());
        wintest::ProgramRun program;
        ASSERT_TRUE(program.IsStarted());

        HWND launcher = nullptr;
        ASSERT_TRUE(wintest::PumpUntil([&] { return (launcher = program.Launcher()) != nullptr; },
                                       kPageTimeoutMs));
        DWORD_PTR result = 0;
        int unanswered = 0;
        const bool painted = wintest::PumpUntil(
            [&] {
                if (!SendMessageTimeoutW(launcher, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                         kAnswerTimeoutMs, &result))
                    ++unanswered;
                const HWND view = GetDlgItem(launcher, AFX_IDW_PANE_FIRST);
                return view && IsWindowVisible(view) && GoldButtons(launcher) >= 2;
            },
            kPageTimeoutMs);
        EXPECT_TRUE(painted);
        EXPECT_EQ(unanswered, 0);
        EXPECT_GE(neighbour.Connections(), 1);
    }
}

} // namespace
