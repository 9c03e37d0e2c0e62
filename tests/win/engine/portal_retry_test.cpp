// The portal view against a portal that is not there yet: down when the
// view asks for it, or taking the request and never answering. The view
// stays hidden meanwhile, so the skin shows, and loads the portal once it
// answers, with no help from anyone.
#include "browser/my_html_view.h"
#include "engine-control/views/engine_browser.h"
#include "framework/command_ids.h"
#include "framework/html_view.h"
#include "tests/win/support/page_engine_control.h"
#include "tests/win/support/page_server.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using wintest::Near;

constexpr COLORREF kGreen = RGB(0x20, 0xC0, 0x20);
// What the player is promised, in the promise's own figures: a failed try
// is made again 3 s later, a try with no answer for 25 s is given up. The
// slack is for the engine to load and paint the page, and a loaded machine.
constexpr int kRetryDelayMs = 3000;
constexpr int kNoAnswerMs = 25000;
constexpr int kSlackMs = 2500;
// The first try waits for the engine's start.
constexpr int kFirstTryMs = 30000;

const char kPortalPage[] = "<html><body style='margin:0;background:#20c020'>servers</body></html>";

// Takes every connection on a loopback port and never answers, or closes
// each at once.
class SilentServer {
public:
    enum Answer { kNever, kClosesAtOnce };
    explicit SilentServer(int port, Answer answer = kNever) : m_answer(answer) {
        m_listen = wintest::ListenOnLoopback(port);
        if (m_listen != INVALID_SOCKET)
            m_thread = std::thread([this] { Serve(); });
    }
    ~SilentServer() { Stop(); }
    bool IsListening() const { return m_listen != INVALID_SOCKET; }
    int Connections() const { return m_connections; }
    // Closes the port and every connection it took.
    void Stop() {
        m_stopping = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen != INVALID_SOCKET)
            closesocket(m_listen);
        m_listen = INVALID_SOCKET;
        for (const SOCKET s : m_held)
            closesocket(s);
        m_held.clear();
    }

private:
    void Serve() {
        while (!m_stopping) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_listen, &set);
            timeval timeout = {0, 50000};
            if (select(0, &set, nullptr, nullptr, &timeout) == 1) {
                const SOCKET taken = accept(m_listen, nullptr, nullptr);
                if (m_answer == kClosesAtOnce)
                    closesocket(taken);
                else
                    m_held.push_back(taken);
                ++m_connections;
            }
        }
    }

    const Answer m_answer;
    SOCKET m_listen = INVALID_SOCKET;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::vector<SOCKET> m_held; // the serving thread's until it ends
    std::thread m_thread;
};

class PortalRetryTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        // A port that nothing listens on any more.
        closesocket(wintest::ListenOnLoopback(port));
        ASSERT_NE(port, 0);
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "portal retry test", WS_POPUP | WS_VISIBLE,
                                    CRect(40, 40, 560, 460), nullptr, 0));
        view = new CMyHtmlView;
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD, CRect(20, 20, 420, 320), &parent,
                                 AFX_IDW_PANE_FIRST));
    }
    void TearDown() override {
        if (parent.m_hWnd)
            parent.DestroyWindow();
        WSACleanup();
    }
    std::string PortalUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/portal"; }
    bool PortalShows() {
        return IsWindowVisible(view->m_hWnd) &&
               Near(wintest::ClientPixel(view->m_hWnd, 200, 150), kGreen);
    }

    int port = 0;
    wintest::ScopedBrowserFactory engine{&wintest::MakePageEngineControl};
    CWnd parent;
    CMyHtmlView* view = nullptr;
};

// The portal is up just after a try failed: the next try, 3 s on, gets it.
TEST_F(PortalRetryTest, APortalThatIsDownAtFirstLoadsOnceItIsUp) {
    auto down = std::make_unique<SilentServer>(port, SilentServer::kClosesAtOnce);
    ASSERT_TRUE(down->IsListening());
    view->NavigatePortal(PortalUrl().c_str());
    ASSERT_TRUE(wintest::PumpUntil([&] { return down->Connections() >= 1; }, kFirstTryMs));
    down.reset();
    // The skin shows meanwhile.
    EXPECT_FALSE(IsWindowVisible(view->m_hWnd));

    wintest::PageServer site({{"/portal", {kPortalPage}}}, port);
    ASSERT_TRUE(site.IsListening());
    EXPECT_TRUE(wintest::PumpUntil([&] { return PortalShows(); }, kRetryDelayMs + kSlackMs));
    // Once loaded it is left alone, past the time a try would be given up.
    const int requests = site.CountRequests("/portal");
    EXPECT_GE(requests, 1);
    wintest::PumpFor(kNoAnswerMs + kRetryDelayMs + kSlackMs);
    EXPECT_EQ(site.CountRequests("/portal"), requests);
}

TEST_F(PortalRetryTest, APortalThatTakesTheRequestAndNeverAnswersIsTriedAgain) {
    auto silent = std::make_unique<SilentServer>(port);
    ASSERT_TRUE(silent->IsListening());
    view->NavigatePortal(PortalUrl().c_str());
    // Past the first try's time: it is given up and made again.
    ASSERT_TRUE(wintest::PumpUntil([&] { return silent->Connections() >= 1; }, kFirstTryMs));
    EXPECT_TRUE(wintest::PumpUntil([&] { return silent->Connections() >= 2; },
                                   kNoAnswerMs + kRetryDelayMs + kSlackMs));
    EXPECT_FALSE(IsWindowVisible(view->m_hWnd));
    // The try under way fails as the server goes; the next gets the page.
    silent.reset();
    wintest::PageServer site({{"/portal", {kPortalPage}}}, port);
    ASSERT_TRUE(site.IsListening());
    EXPECT_TRUE(wintest::PumpUntil([&] { return PortalShows(); }, kRetryDelayMs + kSlackMs));
}

// A slow portal is still loaded: one that thinks for a long time before it
// answers, and one whose answer comes a few bytes at a time. Either takes
// longer than a failed try waits; neither is given up or asked twice.
TEST_F(PortalRetryTest, ASlowPortalIsLeftToLoad) {
    const std::string page = std::string(kPortalPage) + "<!--" + std::string(64, '-') + "-->";
    const struct {
        const char* name;
        wintest::PageServer::Page answer;
    } kSlow[] = {
        {"answers after 15 s", {page, 15000, 0}},
        // About 18 pieces, the headers alone taking longer than 10 s.
        {"trickles", {page, 0, 1200}},
    };
    for (const auto& slow : kSlow) {
        wintest::PageServer site({{"/portal", slow.answer}}, port);
        ASSERT_TRUE(site.IsListening()) << slow.name;
        view->NavigatePortal(PortalUrl().c_str());
        EXPECT_TRUE(wintest::PumpUntil([&] { return PortalShows(); }, 40000)) << slow.name;
        EXPECT_EQ(site.CountRequests("/portal"), 1) << slow.name;
        view->ShowWindow(SW_HIDE);
    }
}

} // namespace
