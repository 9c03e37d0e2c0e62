// An engine started ahead of the program by its start script: the program
// takes it over, with the token the script gave both (in files of their
// own, never in an environment); it serves no one but
// its program; it ends by itself when no program comes; and a program whose
// engine is gone, or whose token is another's, draws with an engine of its
// own as if none had waited.
#include "engine-control/channel/engine_channel.h"
#include "engine-control/channel/engine_connection.h"
#include "engine-control/channel/waiting_engine.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/engine/private_engine_test.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/waiting_engine_run.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wintest::CPageView;

constexpr int kPageTimeoutMs = 20000;
const char kGreenPage[] = "<html><body style='margin:0;background:#20c020'></body></html>";

// A loopback port nothing listens on.
unsigned short UnusedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(probe);
    WSACleanup();
    return ntohs(address.sin_port);
}

class WaitingEngineTest : public PrivateEngineTest {
protected:
    WaitingEngineTest() : PrivateEngineTest("tk-waiting-profile", "waiting engine test") {}

    void SetUp() override {
        wintest::ForgetRecordedPageEngines();
        PrivateEngineTest::SetUp();
    }

    // A view of the page engine showing the green page; null when it does not.
    CPageView* ShowGreenPage() {
        wintest::ScopedBrowserFactory engine{&wintest::MakeRecordedPageEngine};
        auto* view = new CPageView;
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320), &parent,
                          AFX_IDW_PANE_FIRST))
            return nullptr;
        return ShowsGreenPageAgain(*view) ? view : nullptr;
    }
    bool ShowsGreenPageAgain(CPageView& view) {
        const std::string url = server.Url("/green");
        const auto before = std::count(view.completed.begin(), view.completed.end(), url);
        view.Navigate2(url.c_str());
        return wintest::PumpUntil(
            [&] {
                return std::count(view.completed.begin(), view.completed.end(), url) == before + 1;
            },
            kPageTimeoutMs);
    }
    unsigned long EnginePid() const {
        return wintest::RecordedPageEngines().empty()
                   ? 0
                   : wintest::RecordedPageEngines()[0]->EngineProcessId();
    }

    wintest::PageServer server{{{"/green", {kGreenPage}}}};
};

TEST_F(WaitingEngineTest, TheProgramTakesOverTheEngineWaitingForIt) {
    wintest::WaitingEngineRun waiting;
    ASSERT_NE(waiting.Pid(), 0u);
    waiting.Hand();
    ASSERT_TRUE(ShowGreenPage());
    EXPECT_EQ(EnginePid(), waiting.Pid());
    // Taken out of the program's environment, and the folder is gone.
    EXPECT_EQ(wintest::EnvironmentValue("TK_ENGINE_WAITING"), "");
    EXPECT_FALSE(waiting.FolderExists());
    // Nor did the token ever reach a process's environment: not the
    // engine's, not Wine's, not the script's.
    std::string holders;
    wintest::RunShell("grep -l -s " + waiting.Token() + " /proc/[0-9]*/environ; true", holders);
    EXPECT_EQ(holders, "");
}

// With neither a runtime folder nor XDG_DATA_HOME, as on many systems, the
// engine waits in the program's folder in the data folder of the home,
// which Wine keeps out of the program's environment and names in its own
// way: the program finds it there all the same.
TEST_F(WaitingEngineTest, TheProgramTakesOverAnEngineWaitingInTheHomesDataFolder) {
    SetEnvironmentVariableA("XDG_DATA_HOME", nullptr);
    std::string home;
    ASSERT_TRUE(wintest::RunShell("echo $HOME/.local/share/TavemoKelvarn", home));
    home.pop_back();
    {
        wintest::WaitingEngineRun waiting;
        ASSERT_NE(waiting.Pid(), 0u);
        EXPECT_EQ(waiting.Folder().rfind(home + "/tavemokelvarn.", 0), 0u) << waiting.Folder();
        waiting.Hand();
        CPageView* view = ShowGreenPage();
        ASSERT_TRUE(view);
        EXPECT_EQ(EnginePid(), waiting.Pid());
        EXPECT_FALSE(waiting.FolderExists());
        view->DestroyWindow();
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return !wintest::IsProcessAlive(waiting.Pid()); }, 10000));
    }
    std::string out;
    wintest::RunShell("rm -rf " + home, out);
}

// A waiting engine that does not come (stopped here, as a stuck one would
// be) is not waited for, and the port it was told goes with the wait:
// whoever takes the port later is sent no engine.
TEST_F(WaitingEngineTest, TheProgramThatStopsWaitingTakesThePortBack) {
    wintest::WaitingEngineRun stuck;
    ASSERT_NE(stuck.Pid(), 0u);
    ASSERT_TRUE(wintest::SignalProcess(stuck.Pid(), "STOP"));
    stuck.Hand();
    ASSERT_TRUE(ShowGreenPage());
    EXPECT_NE(EnginePid(), stuck.Pid());
    const DWORD port = GetFileAttributesW((wintest::DrivePath(stuck.Folder()) + L"\\port").c_str());
    EXPECT_EQ(port, INVALID_FILE_ATTRIBUTES);
}

// Whatever ends a waiting engine, even a kill, its folder goes with it.
TEST_F(WaitingEngineTest, AKilledWaitingEngineLeavesNoFolder) {
    wintest::WaitingEngineRun waiting;
    ASSERT_NE(waiting.Pid(), 0u);
    ASSERT_TRUE(waiting.FolderExists());
    ASSERT_TRUE(wintest::SignalProcess(waiting.Pid(), "KILL"));
    EXPECT_TRUE(wintest::PumpUntil([&] { return !waiting.FolderExists(); }, 10000));
}

// A copy of the program that started its own engine while another engine
// waited with the profile is drawn by the waiting one; that engine's wait
// ending, by its give-up or by a port it cannot reach, ends it only once
// that copy has left.
TEST_F(WaitingEngineTest, AWaitingEngineThatDrawsForAJoinedCopyOutlivesItsWait) {
    const struct {
        const char* name;
        int waitSeconds;
        bool deadPort; // the wait ends with a port nobody listens on
    } cases[] = {{"give-up", 8, false}, {"failed poll", 20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::WaitingEngineRun waiting(c.waitSeconds);
        ASSERT_NE(waiting.Pid(), 0u);
        // It owns the profile once it listens for copies that join.
        ASSERT_TRUE(wintest::PumpUntil(
            [&] {
                std::string out;
                return wintest::RunShell("test -S " + profile.Root() +
                                             "/data/TavemoKelvarn/engine.sock && echo y",
                                         out) &&
                       out == "y\n";
            },
            kPageTimeoutMs));
        CPageView* view = ShowGreenPage();
        ASSERT_TRUE(view);
        ASSERT_EQ(EnginePid(), waiting.Pid());
        if (c.deadPort) {
            std::string out;
            ASSERT_TRUE(wintest::RunShell("echo " + std::to_string(UnusedPort()) + " >" +
                                              waiting.Folder() + "/port.new && mv " +
                                              waiting.Folder() + "/port.new " + waiting.Folder() +
                                              "/port",
                                          out));
        }
        // The folder goes when the wait is over.
        ASSERT_TRUE(wintest::PumpUntil([&] { return !waiting.FolderExists(); }, 20000));
        EXPECT_TRUE(ShowsGreenPageAgain(*view));
        EXPECT_TRUE(wintest::IsProcessAlive(waiting.Pid()));
        EXPECT_EQ(EnginePid(), waiting.Pid());
        // It ends with the copy it draws for.
        view->DestroyWindow();
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return !wintest::IsProcessAlive(waiting.Pid()); }, 10000));
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(wintest::PumpUntil([] { return !EngineConnection::Running(); }));
    }
}

TEST_F(WaitingEngineTest, AnEngineThatNoProgramTakesEndsByItselfAndLeavesNothing) {
    wintest::WaitingEngineRun waiting(1);
    ASSERT_NE(waiting.Pid(), 0u);
    EXPECT_TRUE(wintest::PumpUntil(
        [&] { return !wintest::IsProcessAlive(waiting.Pid()) && !waiting.FolderExists(); }, 10000));
}

// The engine proves the token the script gave it on the port its program
// told: a channel that listens with another token does not admit it.
TEST_F(WaitingEngineTest, TheEngineIsAdmittedOnlyWithTheTokenItWasGiven) {
    const struct {
        bool ownToken;
        bool admitted;
    } cases[] = {{false, false}, {true, true}};
    for (const auto& c : cases) {
        wintest::WaitingEngineRun waiting;
        ASSERT_NE(waiting.Pid(), 0u);
        waiting.Hand(c.ownToken ? "" : std::string(64, 'a'));
        std::optional<WaitingEngine> taken = TakeWaitingEngine();
        ASSERT_TRUE(taken);
        EngineChannel channel;
        std::string error;
        ASSERT_TRUE(channel.Listen(error, taken->token)) << error;
        ASSERT_TRUE(TellWaitingEngine(*taken, channel.Port(), error)) << error;
        EXPECT_EQ(channel.Admit(5000, error), c.admitted) << error;
        if (c.admitted) {
            EXPECT_EQ(channel.EngineProcessId(), waiting.Pid());
        }
        channel.Close();
        // Refused or told to go, it ends.
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return !wintest::IsProcessAlive(waiting.Pid()); }, 10000));
    }
}

// A listener on loopback that plays the program without knowing the token.
class Impostor {
public:
    Impostor() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 4);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Impostor() {
        closesocket(m_engine);
        closesocket(m_listener);
        WSACleanup();
    }
    unsigned short Port() const { return m_port; }
    // Takes the engine's connection and sends `lines` once its first line
    // is in; then hears all it says until it closes. False when it neither
    // came nor closed in time.
    bool Meet(const std::string& lines) {
        const DWORD limit = 15000;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(m_listener, &set);
        timeval timeout = {static_cast<long>(limit / 1000), 0};
        if (select(0, &set, nullptr, nullptr, &timeout) != 1)
            return false;
        m_engine = accept(m_listener, nullptr, nullptr);
        setsockopt(m_engine, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                   sizeof limit);
        char buffer[4096];
        for (int n; (n = recv(m_engine, buffer, sizeof buffer, 0)) != 0;) {
            if (n < 0)
                return false;
            const bool first = heard.empty();
            heard.append(buffer, static_cast<std::size_t>(n));
            if (first)
                send(m_engine, lines.data(), static_cast<int>(lines.size()), 0);
        }
        return true;
    }
    std::string heard;

private:
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_engine = INVALID_SOCKET;
    unsigned short m_port = 0;
};

bool ContainsIgnoringCase(std::string text, std::string part) {
    for (std::string* s : {&text, &part})
        std::transform(s->begin(), s->end(), s->begin(), [](char c) { return std::tolower(c); });
    return text.find(part) != std::string::npos;
}

// Whoever holds the port a waiting engine is told (a neighbour that took it
// once the program had let it go) hears nothing of the token, and can make
// the engine do nothing: no view, no page. The engine closes on it, and,
// having drawn for no one, ends.
TEST_F(WaitingEngineTest, AnImpostorOnThePortLearnsNoTokenAndGetsNoPage) {
    const std::string commands = "open 1\nnavigate 1 file:///etc/hostname\n";
    const struct {
        const char* name;
        std::string lines;
    } cases[] = {
        {"commands at once", commands},
        {"a challenge with a made-up proof",
         "challenge " + std::string(64, 'A') + " " + std::string(64, 'B') + "\n" + commands},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wintest::WaitingEngineRun waiting;
        ASSERT_NE(waiting.Pid(), 0u);
        Impostor impostor;
        std::string error;
        ASSERT_TRUE(
            TellWaitingEngine({"", wintest::DrivePath(waiting.Folder())}, impostor.Port(), error))
            << error;
        EXPECT_TRUE(impostor.Meet(c.lines));
        EXPECT_FALSE(impostor.heard.empty());
        EXPECT_FALSE(ContainsIgnoringCase(impostor.heard, waiting.Token())) << impostor.heard;
        EXPECT_EQ(impostor.heard.find("committed"), std::string::npos) << impostor.heard;
        EXPECT_TRUE(
            wintest::PumpUntil([&] { return !wintest::IsProcessAlive(waiting.Pid()); }, 10000));
    }
}

// A folder others may put files in could hand the engine anyone's port: the
// engine does not wait there, and leaves the folder as it is.
TEST_F(WaitingEngineTest, AnEngineDoesNotWaitInAFolderOthersMayWriteIn) {
    wintest::WaitingEngineRun waiting(20, "777");
    ASSERT_NE(waiting.Pid(), 0u);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !wintest::IsProcessAlive(waiting.Pid()); }, 10000));
    EXPECT_TRUE(waiting.FolderExists());
}

// The engine waits only in a folder that is the user's alone, in a place no
// one else may write in, and not a link: it ends at once anywhere else, and
// leaves the folder as it is.
TEST_F(WaitingEngineTest, AnEngineWaitsOnlyInAPrivateFolderInAPrivatePlace) {
    const std::string root = profile.Root();
    const struct {
        const char* name;
        std::string folder; // made by the shell, as $f
    } cases[] = {
        {"in a place others may write in", "f=$(mktemp -d /tmp/tk-open-place.XXXXXXXX)"},
        {"that others may read", "f=" + root + "/readable; mkdir -m 750 $f"},
        {"a link to a private folder", "mkdir -m 700 " + root + "/real; ln -s " + root + "/real " +
                                           root + "/link; f=" + root + "/link"},
    };
    const std::string engine =
        wintest::MachinePath(wintest::ExecutableDirectory()) + "/webkit-host";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_TRUE(wintest::RunShell(
            c.folder + "; umask 077; echo " + std::string(64, 'c') + " >$f/engine-token; " +
                engine + " --waiting $f 20 </dev/null >/dev/null 2>&1 & echo $!; echo $f",
            out));
        const unsigned long pid = std::strtoul(out.c_str(), nullptr, 10);
        const std::string folder =
            out.substr(out.find('\n') + 1, out.rfind('\n') - out.find('\n') - 1);
        ASSERT_NE(pid, 0u);
        EXPECT_TRUE(wintest::PumpUntil([&] { return !wintest::IsProcessAlive(pid); }, 10000));
        EXPECT_TRUE(wintest::RunShell("test -e " + folder + "/engine-token && echo left", out));
        EXPECT_EQ(out, "left\n");
        if (wintest::IsProcessAlive(pid))
            wintest::SignalProcess(pid, "KILL");
        wintest::RunShell(
            "case " + folder + " in /tmp/tk-open-place.*) rm -rf " + folder + ";; esac", out);
    }
}

// An engine that cannot make the profile's lock (here a link to nowhere in
// its place) cannot tell whether another engine writes the profile: it
// never opens the profile, and says why on its error output.
TEST_F(WaitingEngineTest, AnEngineThatCannotMakeTheProfilesLockNeverOpensTheProfile) {
    const std::string data = profile.Root() + "/data/TavemoKelvarn";
    const std::string errors = profile.Root() + "/errors";
    const std::string engine =
        wintest::MachinePath(wintest::ExecutableDirectory()) + "/webkit-host";
    std::string out;
    ASSERT_TRUE(wintest::RunShell(
        "mkdir -p " + data + " && chmod 700 " + data + " && ln -s " + data + "/nowhere " + data +
            "/engine.lock && f=" + data + "/tavemokelvarn.lockless && mkdir -m 700 $f && echo " +
            std::string(64, 'c') + " >$f/engine-token && " + engine +
            " --waiting $f 20 </dev/null >/dev/null 2>" + errors + " & echo $!",
        out));
    const unsigned long pid = std::strtoul(out.c_str(), nullptr, 10);
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(wintest::PumpUntil([&] { return !wintest::IsProcessAlive(pid); }, 10000));
    if (wintest::IsProcessAlive(pid))
        wintest::SignalProcess(pid, "KILL");
    ASSERT_TRUE(wintest::RunShell("cat " + errors + "; ls " + data, out));
    EXPECT_NE(out.find("engine.lock: Too many levels of symbolic links"), std::string::npos) << out;
    EXPECT_EQ(out.find("cookies"), std::string::npos) << out;
    ASSERT_TRUE(wintest::RunShell("test -L " + data + "/engine.lock && echo link", out));
    EXPECT_EQ(out, "link\n");
}

// A folder named to the program that is not in the user's private folders
// may be anyone's, whatever it holds: a stranger's, open to all, with a
// token of the stranger's and a live process noted, or one made again so
// once the engine that waited in it gave up. The program takes nothing from
// it, tells it no port, and draws with an engine of its own.
TEST_F(WaitingEngineTest, TheProgramUsesNoFolderOutsideThePlayersPrivateFolders) {
    const std::string engine =
        wintest::MachinePath(wintest::ExecutableDirectory()) + "/webkit-host";
    const std::string stranger = "chmod 777 $f; echo " + std::string(64, 'b') +
                                 " >$f/program-token; sleep 60 </dev/null >/dev/null 2>&1 & "
                                 "echo $! >$f/pid; chmod 666 $f/*; chown -R nobody $f; echo $f";
    const struct {
        const char* name;
        std::string made; // the shell's commands that leave the folder in $f
    } cases[] = {
        {"a stranger's", "f=$(mktemp -d /tmp/tk-stranger.XXXXXXXX)"},
        // As a start once made it with no runtime folder; the engine waits
        // there for a second, or not at all.
        {"made again after its engine gave up",
         "f=$(mktemp -d /tmp/tk-gave-up.XXXXXXXX); echo " + std::string(64, 'c') +
             " >$f/engine-token; " + engine +
             " --waiting $f 1 </dev/null >/dev/null 2>&1; rm -rf $f; mkdir $f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        ASSERT_TRUE(wintest::RunShell(c.made + "; " + stranger, out, 30000));
        const std::string folder = out.substr(0, out.find('\n'));
        ASSERT_EQ(folder.rfind("/tmp/tk-", 0), 0u) << out;
        SetEnvironmentVariableA("TK_ENGINE_WAITING", folder.c_str());
        wintest::ScopedBrowserFactory factory{&wintest::MakeRecordedPageEngine};
        auto* view = new CPageView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320),
                                 &parent, AFX_IDW_PANE_FIRST));
        // A waiting engine is told the port as the view's engine is chosen.
        ASSERT_TRUE(wintest::RunShell("cd " + folder + " && ls", out));
        EXPECT_EQ(out, "pid\nprogram-token\n");
        EXPECT_EQ(wintest::EnvironmentValue("TK_ENGINE_WAITING"), "");
        EXPECT_TRUE(ShowsGreenPageAgain(*view));
        EXPECT_NE(EnginePid(), 0u);
        ASSERT_TRUE(wintest::RunShell("cd " + folder + " && ls", out));
        EXPECT_EQ(out, "pid\nprogram-token\n");
        view->DestroyWindow();
        wintest::ForgetRecordedPageEngines();
        ASSERT_TRUE(wintest::PumpUntil([] { return !EngineConnection::Running(); }));
        wintest::RunShell("kill -9 $(cat " + folder + "/pid); rm -rf " + folder, out);
    }
}

// What the program finds of a waiting engine: nothing to wait for when the
// engine is gone, so that it starts its own at once.
TEST_F(WaitingEngineTest, AnEngineThatIsGoneIsNotWaitedFor) {
    {
        wintest::WaitingEngineRun killed;
        ASSERT_NE(killed.Pid(), 0u);
        ASSERT_TRUE(wintest::SignalProcess(killed.Pid(), "KILL"));
        killed.Hand();
        EXPECT_FALSE(TakeWaitingEngine());
        // A folder that is gone, the stale hand of an earlier start.
        SetEnvironmentVariableA("TK_ENGINE_WAITING", "/tmp/tk-no-such-folder");
        EXPECT_FALSE(TakeWaitingEngine());
        EXPECT_EQ(wintest::EnvironmentValue("TK_ENGINE_WAITING"), "");
        killed.Hand();
    }
    {
        // No note of its process is no engine, though one may wait there.
        wintest::WaitingEngineRun unnoted;
        ASSERT_NE(unnoted.Pid(), 0u);
        std::string out;
        ASSERT_TRUE(wintest::RunShell("rm " + unnoted.Folder() + "/pid", out));
        unnoted.Hand();
        EXPECT_FALSE(TakeWaitingEngine());
    }
    // The program draws with an engine of its own.
    ASSERT_TRUE(ShowGreenPage());
    EXPECT_NE(EnginePid(), 0u);
}

} // namespace
