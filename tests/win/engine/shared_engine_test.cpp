// Two copies of the program on the one engine of their profile. The engine
// of the second copy waits for the profile's owner while the owner is
// stopped, and never opens the store beside it. One copy that stops reading
// what the engine sends it (its thread suspended, or stuck) stalls no other:
// the other plays on, its pages drawn and its requests answered, and the
// copy that stopped is cut off once more waits for it than the engine keeps
// for anyone.
#include "engine-control/channel/engine_channel.h"
#include "engine-control/channel/engine_connection.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/engine/private_engine_test.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/private_profile.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using wintest::CPageView;

constexpr int kPageTimeoutMs = 20000;
const char kGreenPage[] = "<html><body style='margin:0;background:#20c020'></body></html>";
// Session cookies as large as a site may set, one of them changed every
// 20 ms: the engine reports them all to every program it draws for, about
// 80 KB ten times a second. The page tells the server every tenth change.
const char kCookiePage[] = "<html><body style='margin:0;background:#2020c0'><script>"
                           "const big='x'.repeat(3900);let n=0;"
                           "setInterval(()=>{document.cookie='s'+(n%20)+'='+n+big+'; path=/';"
                           "if(++n%10==0)fetch('/tick');},20);"
                           "</script></body></html>";
// Changes of the page after which the copy that stopped reading has been
// sent several times what the system and the engine hold for it.
constexpr int kTicks = 40;

bool IsStopped(unsigned long pid) {
    std::string out;
    return wintest::RunShell(
               "grep -q '^State:.T' /proc/" + std::to_string(pid) + "/status && echo y", out) &&
           out == "y\n";
}

// The second copy's control, which hears when an engine is admitted.
class AdmissionWatch : public EngineChannel::Client {
public:
    void OnEngineMessages(const std::vector<engine::Message>&, bool) override {}
    void OnEngineAdmitted(bool admitted, const std::string&) override {
        over = true;
        this->admitted = admitted;
    }
    bool over = false;
    bool admitted = false;
};

class SharedEngineTest : public PrivateEngineTest {
protected:
    SharedEngineTest() : PrivateEngineTest("tk-shared-profile", "shared engine test") {}

    void SetUp() override {
        wintest::ForgetRecordedPageEngines();
        PrivateEngineTest::SetUp();
    }

    bool Shows(CPageView& view, const std::string& path) {
        const std::string url = server.Url(path);
        const auto before = std::count(view.completed.begin(), view.completed.end(), url);
        view.Navigate2(url.c_str());
        return wintest::PumpUntil(
            [&] {
                return std::count(view.completed.begin(), view.completed.end(), url) == before + 1;
            },
            kPageTimeoutMs);
    }

    // The engine processes that have the profile's cookie store open.
    int StoreHolders() const {
        std::string out;
        wintest::RunShell("for p in $(pgrep WebKitNetwork) $(pgrep -x webkit-host); do "
                          "ls -l /proc/$p/fd 2>/dev/null | grep -q '" +
                              profile.Root() +
                              "/data/TavemoKelvarn/cookies.sqlite$' && echo $p; done",
                          out);
        return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    }
    // Pumps until `done`, and checks at every turn that one engine at most
    // has the store open; whether `done` came within `timeoutMs`.
    bool OneStoreHolderUntil(const std::function<bool()>& done, int timeoutMs) {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        while (GetTickCount64() < end) {
            const int holders = StoreHolders();
            EXPECT_LE(holders, 1);
            if (holders > 1 || done())
                return holders <= 1;
            wintest::PumpFor(100);
        }
        return false;
    }

    wintest::PageServer server{
        {{"/green", {kGreenPage}}, {"/cookies", {kCookiePage}}, {"/tick", {"ok"}}}};
};

// The profile's owner is stopped while a second copy starts: that copy's
// engine waits, without the store, for the owner to run again (and draw for
// both) or to end (and leave it the store). An owner that runs again before
// its own programs would give up on it is only slow: it is not ended.
TEST_F(SharedEngineTest, ASecondCopyWaitsForAStoppedOwnerAndNeverOpensTheStoreBesideIt) {
    const struct {
        const char* signal;
        int stoppedMs;   // from the second copy's start
        bool ownerDraws; // whether the owner draws for the second copy then
    } cases[] = {{"CONT", 4000, true}, {"KILL", 4000, false}, {"CONT", 8000, true}};
    wintest::ScopedBrowserFactory factory{&wintest::MakeRecordedPageEngine};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " after " + std::to_string(c.stoppedMs) + " ms");
        wintest::ForgetRecordedPageEngines();
        auto* view = new CPageView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320),
                                 &parent, AFX_IDW_PANE_FIRST));
        ASSERT_TRUE(Shows(*view, "/green"));
        const unsigned long owner = wintest::LastPageEngine()->EngineProcessId();
        ASSERT_TRUE(OneStoreHolderUntil([&] { return StoreHolders() == 1; }, kPageTimeoutMs));

        ASSERT_TRUE(wintest::SignalProcess(owner, "STOP"));
        ASSERT_TRUE(wintest::PumpUntil([&] { return IsStopped(owner); }));
        EngineChannel second;
        AdmissionWatch watch;
        std::string error;
        ASSERT_TRUE(second.Listen(error)) << error;
        ASSERT_TRUE(second.StartInBackground(wintest::ExecutableDirectory() + L"\\webkit-host",
                                             30000, &watch, error))
            << error;
        // Well past the time its engine would once have waited before it
        // opened the store on its own.
        EXPECT_FALSE(OneStoreHolderUntil([&] { return watch.over; }, c.stoppedMs));
        EXPECT_FALSE(watch.over);

        ASSERT_TRUE(wintest::SignalProcess(owner, c.signal));
        EXPECT_TRUE(OneStoreHolderUntil([&] { return watch.over; }, kPageTimeoutMs));
        EXPECT_TRUE(watch.admitted);
        EXPECT_EQ(second.EngineProcessId() == owner, c.ownerDraws);
        EXPECT_EQ(wintest::IsProcessAlive(owner), c.ownerDraws);
        // And while the engine that drew for it settles.
        OneStoreHolderUntil([] { return false; }, 2000);
        second.Close();
        view->DestroyWindow();
        ASSERT_TRUE(wintest::PumpUntil([] { return !EngineConnection::Running(); }));
        ASSERT_TRUE(wintest::PumpUntil([&] { return wintest::EnginesOfThisPrefix().empty(); },
                                       kPageTimeoutMs));
    }
}

TEST_F(SharedEngineTest, ACopyThatStopsReadingStallsNoOtherAndIsCutOff) {
    wintest::ScopedBrowserFactory factory{&wintest::MakeRecordedPageEngine};
    auto* view = new CPageView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320),
                             &parent, AFX_IDW_PANE_FIRST));
    ASSERT_TRUE(Shows(*view, "/green"));
    const unsigned long engine = wintest::LastPageEngine()->EngineProcessId();
    ASSERT_NE(engine, 0u);

    // The other copy: its own engine hands it to the one that owns the
    // profile, and from then on it reads nothing.
    EngineChannel stalled;
    std::string error;
    ASSERT_TRUE(stalled.Listen(error)) << error;
    ASSERT_TRUE(stalled.Start(wintest::ExecutableDirectory() + L"\\webkit-host", error)) << error;
    ASSERT_TRUE(stalled.Admit(kPageTimeoutMs, error)) << error;
    ASSERT_EQ(stalled.EngineProcessId(), engine);

    view->Navigate2(server.Url("/cookies").c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return server.CountRequests("/tick") >= kTicks; }, 60000));
    // The playing copy's pages still load and its requests are answered,
    // by the same engine.
    EXPECT_TRUE(Shows(*view, "/green"));
    const auto running = EngineConnection::Running();
    ASSERT_TRUE(running);
    EXPECT_TRUE(running->PurgeCaches(kPageTimeoutMs));
    EXPECT_EQ(wintest::LastPageEngine()->EngineProcessId(), engine);
    // The copy that stopped finds, once it reads again, that the engine let
    // it go: what was sent before the cut, then the close.
    EXPECT_FALSE(stalled.Send("ping") && stalled.WaitFor("pong", kPageTimeoutMs));
}

// A second copy joins the profile's owner however long the path of the
// user's data folder: the socket the owner listens on is named short
// enough for the system, whatever the folder.
TEST_F(SharedEngineTest, ASecondCopyJoinsTheOwnerWhateverTheLengthOfTheDataFolder) {
    const std::string data = profile.Root() + "/" + std::string(100, 'd');
    ASSERT_GT(data.size(), 120u);
    SetEnvironmentVariableA("XDG_DATA_HOME", data.c_str());
    wintest::ScopedBrowserFactory factory{&wintest::MakeRecordedPageEngine};
    auto* view = new CPageView;
    ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(20, 20, 320, 320),
                             &parent, AFX_IDW_PANE_FIRST));
    ASSERT_TRUE(Shows(*view, "/green"));
    const unsigned long owner = wintest::LastPageEngine()->EngineProcessId();

    EngineChannel second;
    std::string error;
    ASSERT_TRUE(second.Listen(error)) << error;
    ASSERT_TRUE(second.Start(wintest::ExecutableDirectory() + L"\\webkit-host", error)) << error;
    ASSERT_TRUE(second.Admit(kPageTimeoutMs, error)) << error;
    EXPECT_EQ(second.EngineProcessId(), owner);
    second.Close();
}

// An engine that owns the profile as the page engine does and is stuck in
// one way or another (tests/win/engine/fake_profile_owner.py), started
// from the shell; ended with the test.
class FakeOwner {
public:
    FakeOwner(const std::string& root, const char* name, const char* mode,
              const std::string& options = "")
        : m_ready(root + "/" + name + ".ready") {
        const std::string script = wintest::MachinePath(wintest::ExecutableDirectory()) +
                                   "/../../tests/win/engine/fake_profile_owner.py";
        const std::string folder = root + "/data/TavemoKelvarn";
        std::string out;
        wintest::RunShell("mkdir -p " + folder + " && chmod 700 " + folder + " && python3 " +
                              script + " " + folder + " " + mode + " " + m_ready + " " + options +
                              " </dev/null >" + root + "/" + name + ".log 2>&1 & echo $!",
                          out);
        pid = std::strtoul(out.c_str(), nullptr, 10);
    }
    ~FakeOwner() {
        if (pid && wintest::IsProcessAlive(pid))
            wintest::SignalProcess(pid, "KILL");
    }
    // Whether it owns the profile and listens.
    bool IsReady() const {
        return GetFileAttributesW(wintest::DrivePath(m_ready).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    unsigned long pid = 0;

private:
    std::string m_ready;
};

// The page engines of this test but the fake owners.
std::set<unsigned long> RealEngines(const std::set<unsigned long>& fakes) {
    std::set<unsigned long> engines = wintest::EnginesOfThisPrefix();
    for (const unsigned long fake : fakes)
        engines.erase(fake);
    return engines;
}

// The engine of a second copy ends the profile's owner only when that owner
// has answered nothing for as long as its own programs allow it, counted
// from when it was asked, and only while the copy's control still waits:
// then it takes the profile and draws. An owner that took the lock late is
// given its own time; one that drew for the copy before its answer came is
// left alone.
TEST_F(SharedEngineTest, AnOwnerIsEndedOnlyWhenItAnsweredNothingInItsOwnTime) {
    const struct {
        const char* name;
        const char* first;        // how the first owner is stuck
        const char* firstOptions; // and when it ends by itself
        bool second;              // whether a second one waits for the lock
        bool firstEnded;          // whether the copy's engine ends the first owner
        bool copyDrawnByFirst;    // whether the first owner draws for the copy
    } cases[] = {
        {"never answers", "never", "", false, true, false},
        {"ends, and another takes the lock late", "never", "--quit-after-asked 5", true, true,
         false},
        {"draws for the copy before its answer is read", "connect", "", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = profile.Root() + "/" + std::to_string(&c - cases);
        std::string out;
        ASSERT_TRUE(wintest::RunShell("mkdir -m 700 " + root, out));
        SetEnvironmentVariableA("XDG_DATA_HOME", (root + "/data").c_str());
        FakeOwner first(root, "first", c.first, c.firstOptions);
        ASSERT_TRUE(wintest::PumpUntil([&] { return first.IsReady(); }, kPageTimeoutMs));
        std::unique_ptr<FakeOwner> second;
        if (c.second)
            second = std::make_unique<FakeOwner>(root, "second", "never");
        std::set<unsigned long> fakes = {first.pid};
        if (second)
            fakes.insert(second->pid);

        EngineChannel copy;
        AdmissionWatch watch;
        std::string error;
        ASSERT_TRUE(copy.Listen(error)) << error;
        ASSERT_TRUE(copy.StartInBackground(wintest::ExecutableDirectory() + L"\\webkit-host", 30000,
                                           &watch, error))
            << error;
        ASSERT_TRUE(wintest::PumpUntil([&] { return !RealEngines(fakes).empty(); }));
        // The copy's engine is done once it draws for the copy itself or has
        // ended.
        const auto drawsItself = [&] {
            return watch.over && watch.admitted && copy.EngineProcessId() != 0 &&
                   !fakes.count(copy.EngineProcessId());
        };
        ASSERT_TRUE(
            wintest::PumpUntil([&] { return drawsItself() || RealEngines(fakes).empty(); }, 30000));
        EXPECT_EQ(!wintest::IsProcessAlive(first.pid), c.firstEnded);
        if (second) {
            EXPECT_TRUE(second->IsReady());
            EXPECT_TRUE(wintest::IsProcessAlive(second->pid));
        }
        const bool drawn = watch.over && watch.admitted;
        EXPECT_EQ(drawn && copy.EngineProcessId() == first.pid, c.copyDrawnByFirst);
        // Where the first owner was ended and no other took the lock, the
        // copy's engine took the profile and draws.
        EXPECT_EQ(drawsItself(), c.firstEnded && !c.second);
        copy.Close();
        ASSERT_TRUE(wintest::PumpUntil([&] { return RealEngines(fakes).empty(); }, kPageTimeoutMs));
    }
}

} // namespace
