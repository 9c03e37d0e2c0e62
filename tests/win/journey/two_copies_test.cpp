// Two copies of the program at once, as the desktop shortcut makes easy:
// they share the user's profile, so they share one page engine, and every
// cookie either of them sets is in the store after both have ended. Two
// started at once by the start script, each with an engine waiting for it,
// share one of those engines as well.
#include "tests/win/support/page_server.h"
#include "tests/win/support/process_table.h"
#include "tests/win/support/program_run.h"
#include "tests/win/support/waiting_engine_run.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kPageTimeoutMs = 30000;
constexpr int kPortWaitMs = 180000;
// Cookies each copy's portal sets, all at once.
constexpr int kCookiesEach = 100;

// Sets kCookiesEach cookies that outlive the program, named after a mark of
// its own, then tells the server the mark.
const std::string kSettingPortal =
    "<html><body style='margin:0;background:#20c020'><script>"
    "const mark=Math.random().toString(36).slice(2,10);"
    "for(let i=0;i<" +
    std::to_string(kCookiesEach) +
    ";i++)document.cookie='c'+mark+'_'+i+'=1; max-age=86400; path=/';"
    "fetch('/set?mark='+mark);"
    "</script></body></html>";
// Tells the server how many cookies of each mark it finds.
const char kCountingPortal[] =
    "<html><body style='margin:0;background:#20c020'><script>"
    "const counts={};"
    "for(const c of document.cookie.split('; ')){const m=/^c([a-z0-9]+)_/.exec(c);"
    "if(m)counts[m[1]]=(counts[m[1]]||0)+1;}"
    "fetch('/kept?'+Object.keys(counts).sort().map(m=>m+'='+counts[m]).join('&'));"
    "</script></body></html>";

// The marks the copies reported, from their requests "/set?mark=...".
std::vector<std::string> Marks(const wintest::PageServer& server) {
    std::vector<std::string> marks;
    for (const std::string& request : server.Requests())
        if (request.starts_with("/set?mark="))
            marks.push_back(request.substr(10));
    std::sort(marks.begin(), marks.end());
    return marks;
}

std::unique_ptr<wintest::PageServer> PortalServer(const std::string& page) {
    if (!wintest::WaitForFreePort(wintest::ProgramPortalPort(), kPortWaitMs))
        return nullptr;
    auto server = std::make_unique<wintest::PageServer>(
        std::map<std::string, wintest::PageServer::Page>{{"/orvikwd", {page}}},
        wintest::ProgramPortalPort());
    return server->IsListening() ? std::move(server) : nullptr;
}

TEST(TwoCopiesTest, TwoCopiesShareOneEngineAndKeepEveryCookieEitherSets) {
    std::vector<std::string> marks;
    {
        auto server = PortalServer(kSettingPortal);
        ASSERT_TRUE(server);
        auto first = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(wintest::PumpUntil([&] { return Marks(*server).size() == 1; }, kPageTimeoutMs));
        const auto engines = wintest::EnginesOfThisPrefix();
        auto second = std::make_unique<wintest::ProgramRun>();
        ASSERT_TRUE(wintest::PumpUntil([&] { return Marks(*server).size() == 2; }, kPageTimeoutMs))
            << testing::PrintToString(server->Requests());
        // Neither stalls: both launchers are up, and the first one's engine
        // draws both.
        EXPECT_TRUE(IsWindowVisible(first->Launcher()));
        EXPECT_TRUE(IsWindowVisible(second->Launcher()));
        EXPECT_EQ(wintest::EnginesOfThisPrefix(), engines);
        marks = Marks(*server);

        // The copy that started the engine leaves first: the other keeps it.
        first.reset();
        wintest::PumpFor(1000);
        EXPECT_EQ(wintest::EnginesOfThisPrefix(), engines);
        EXPECT_TRUE(IsWindowVisible(second->Launcher()));
    }
    ASSERT_TRUE(
        wintest::PumpUntil([] { return wintest::EnginesOfThisPrefix().empty(); }, kPageTimeoutMs));

    auto server = PortalServer(kCountingPortal);
    ASSERT_TRUE(server);
    wintest::ProgramRun third;
    const std::string expected = "/kept?" + marks[0] + "=" + std::to_string(kCookiesEach) + "&" +
                                 marks[1] + "=" + std::to_string(kCookiesEach);
    EXPECT_TRUE(
        wintest::PumpUntil([&] { return server->CountRequests(expected) == 1; }, kPageTimeoutMs))
        << testing::PrintToString(server->Requests());
}

// Each start script started an engine for its program; the engine that
// owns the profile draws for both, and the other hands its program over and
// ends.
TEST(TwoCopiesTest, TwoProgramsStartedAtOnceWithEnginesWaitingBothDraw) {
    auto server = PortalServer(kSettingPortal);
    ASSERT_TRUE(server);
    wintest::WaitingEngineRun firstEngine;
    wintest::WaitingEngineRun secondEngine;
    ASSERT_NE(firstEngine.Pid(), 0u);
    ASSERT_NE(secondEngine.Pid(), 0u);
    firstEngine.Hand();
    wintest::ProgramRun first;
    secondEngine.Hand();
    wintest::ProgramRun second;
    wintest::WaitingEngineRun::ClearHand();

    ASSERT_TRUE(wintest::PumpUntil([&] { return Marks(*server).size() == 2; }, kPageTimeoutMs))
        << testing::PrintToString(server->Requests());
    EXPECT_TRUE(IsWindowVisible(first.Launcher()));
    EXPECT_TRUE(IsWindowVisible(second.Launcher()));
    EXPECT_TRUE(wintest::PumpUntil([&] { return wintest::EnginesOfThisPrefix().size() == 1; },
                                   kPageTimeoutMs));
    const auto engines = wintest::EnginesOfThisPrefix();
    ASSERT_EQ(engines.size(), 1u);
    EXPECT_TRUE(*engines.begin() == firstEngine.Pid() || *engines.begin() == secondEngine.Pid());
}

} // namespace
