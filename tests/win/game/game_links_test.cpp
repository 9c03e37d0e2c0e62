// The link buttons open the operator's pages in the user's default browser,
// and the page menu reloads the page or empties the caches. The shell hands
// an http URL to the browser set for the prefix: here a script that writes
// the URL down, so the test reads exactly what a browser would have opened.
#include "framework/html_view.h"
#include "operator_hosts.h"
#include "res/resource.h"
#include "tests/win/game/game_fixture.h"
#include "tests/win/support/recording_browser.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <ddeml.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <string>
#include <vector>

namespace {

using gametest::MenuChoice;
using gametest::MessageBoxAnswer;

class GameLinkTest : public gametest::GameWindowTest {
protected:
    void SetUp() override {
        GameWindowTest::SetUp();
        ASSERT_TRUE(wintest::UseRecordingBrowser());
    }
    void OpenPageMenu(MenuChoice& choice) {
        Click(IDC_BTN_MENU);
        ASSERT_TRUE(wintest::PumpUntil([&] { return choice.Chosen(); }));
        wintest::PumpFor(300);
    }
};

struct LinkCase {
    int button;
    const char* url;
};

const LinkCase kLinks[] = {
    {IDC_BTN_HOME, "http://" TK_HOME_HOST "/"},
    {IDC_BTN_PAY,
     "http://" TK_PAY_HOST "/index/index/yungameid/$yungameid/yunserverid/$yunserverid"},
    {IDC_BTN_FORUM, "http://" TK_FORUM_HOST "/forum-575-1.html"},
    {IDC_BTN_SERVICE, "http://" TK_SERVICE_HOST "/"},
};

TEST_F(GameLinkTest, EachLinkButtonOpensItsPageInTheDefaultBrowserAndTheGameGoesOn) {
    for (const LinkCase& link : kLinks) {
        wintest::ForgetOpenedUrls();
        Click(link.button);
        ASSERT_TRUE(wintest::PumpUntil([] { return !wintest::OpenedUrls().empty(); }, 15000))
            << "button " << link.button;
        EXPECT_EQ(wintest::OpenedUrls(), std::vector<std::string>{link.url})
            << "button " << link.button;
        EXPECT_TRUE(IsWindowVisible(GameWindow()));
    }
    EXPECT_EQ(control.navigations.size(), 1u);
    EXPECT_EQ(control.refreshes, 0);
}

// A browser that takes its time: the shell hands it the address over a
// conversation (as browsers of the platform answer for http addresses), and
// it answers five seconds later. It runs on a thread of its own and answers
// for the prefix's http addresses for as long as it lives.
class SlowBrowser {
public:
    SlowBrowser() {
        m_thread = std::thread([this] { Serve(); });
        while (!m_ready)
            Sleep(10);
    }
    ~SlowBrowser() {
        PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kDdeKey);
    }
    bool Registered() const { return m_registered; }
    // Whether it has taken an address and answered for it.
    bool Answered() const { return m_answered; }
    std::string Address() const { return m_address; }

private:
    static constexpr DWORD kAnswerDelayMs = 5000;
    // Beside the prefix's command for http addresses, which the shell then
    // runs only when no browser answers the conversation.
    static constexpr char kDdeKey[] = "http\\shell\\open\\ddeexec";
    static inline SlowBrowser* s_self = nullptr;

    static bool SetKey(const char* key, const char* value) {
        return RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, value,
                            static_cast<DWORD>(strlen(value))) == ERROR_SUCCESS;
    }
    static HDDEDATA CALLBACK Callback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR,
                                      ULONG_PTR) {
        if (type == XTYP_CONNECT)
            return reinterpret_cast<HDDEDATA>(TRUE);
        if (type != XTYP_EXECUTE)
            return nullptr;
        char text[1024] = {};
        DdeGetData(data, reinterpret_cast<BYTE*>(text), sizeof text - 1, 0);
        Sleep(kAnswerDelayMs);
        s_self->m_address = text;
        s_self->m_answered = true;
        return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    void Serve() {
        s_self = this;
        m_threadId = GetCurrentThreadId();
        DWORD instance = 0;
        HSZ service = nullptr;
        const std::string key = kDdeKey;
        m_registered =
            DdeInitializeA(&instance, &Callback, APPCLASS_STANDARD | CBF_SKIP_ALLNOTIFICATIONS,
                           0) == DMLERR_NO_ERROR &&
            (service = DdeCreateStringHandleA(instance, "TkSlowBrowser", CP_WINANSI)) &&
            DdeNameService(instance, service, nullptr, DNS_REGISTER) && SetKey(key.c_str(), "%1") &&
            SetKey((key + "\\application").c_str(), "TkSlowBrowser") &&
            SetKey((key + "\\topic").c_str(), "WWW_OpenURL");
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        m_ready = true;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0)
            DispatchMessageW(&msg);
        if (service) {
            DdeNameService(instance, service, nullptr, DNS_UNREGISTER);
            DdeFreeStringHandle(instance, service);
        }
        if (instance)
            DdeUninitialize(instance);
    }

    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_registered{false};
    std::atomic<bool> m_answered{false};
    std::string m_address;
    DWORD m_threadId = 0;
    std::thread m_thread;
};

TEST_F(GameLinkTest, ALinkButtonLeavesTheGameAnsweringWhileTheBrowserTakesItsTime) {
    SlowBrowser browser;
    ASSERT_TRUE(browser.Registered());
    Click(IDC_BTN_HOME);
    // The click has been handled, and the window's messages with it, while
    // the browser still takes the address.
    EXPECT_FALSE(browser.Answered());
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
    ASSERT_TRUE(wintest::PumpUntil([&] { return browser.Answered(); }, 20000));
    EXPECT_EQ(browser.Address(), "http://" TK_HOME_HOST "/");
}

TEST_F(GameLinkTest, PageMenuDropsFromTheButtonsLowerLeftCornerAndReloadsThePageShown) {
    MenuChoice choice(0);
    OpenPageMenu(choice);
    EXPECT_EQ(choice.items,
              (std::vector<std::wstring>{L"\u5237\u65b0", L"-", L"\u6e05\u7406\u7f13\u5b58"}));
    EXPECT_EQ(choice.ids, (std::vector<UINT>{ID_PAGE_REFRESH, 0, ID_PAGE_CLEARCACHE}));
    const CRect button = ChildRect(IDC_BTN_MENU);
    POINT corner = {button.left, button.bottom};
    ClientToScreen(GameWindow(), &corner);
    EXPECT_EQ(choice.place.left, corner.x);
    EXPECT_EQ(choice.place.top, corner.y);
    // The view's own reload: whatever it shows now, not the URL it opened on.
    EXPECT_EQ(control.refreshes, 1);
    EXPECT_EQ(control.navigations.size(), 1u);
}

// A page the browser keeps in the system's URL cache, with its file.
void CachePage(const char* url) {
    char file[MAX_PATH] = {};
    ASSERT_TRUE(CreateUrlCacheEntryA(url, 0, "png", file, 0));
    HANDLE f = CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "PNG", 3, &written, nullptr);
    CloseHandle(f);
    const FILETIME never = {};
    ASSERT_TRUE(CommitUrlCacheEntryA(url, file, never, never, NORMAL_CACHE_ENTRY, nullptr, 0,
                                     nullptr, nullptr));
}

bool IsCached(const char* url) {
    DWORD size = 0;
    return GetUrlCacheEntryInfoA(url, nullptr, &size) ||
           GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// The page engine's purge, as the views' control factory holds it: counted.
int g_enginePurges = 0;
void CountEnginePurge() {
    ++g_enginePurges;
}

TEST_F(GameLinkTest, ClearingTheCacheAlwaysConfirmsAndDoesNotReload) {
    const char kCached[] = "http://127.0.0.1:18080/art/hero.png";
    CachePage(kCached);
    ASSERT_TRUE(IsCached(kCached));
    g_enginePurges = 0;
    const BrowserCachePurge previous = SetBrowserCachePurge(&CountEnginePurge);
    MessageBoxAnswer answer(IDOK);
    MenuChoice choice(2);
    OpenPageMenu(choice);
    ASSERT_TRUE(wintest::PumpUntil([&] { return answer.Answered(); }, 15000));
    SetBrowserCachePurge(previous);
    // The message follows both purges: the system's URL cache and the
    // engine's caches.
    EXPECT_FALSE(IsCached(kCached));
    EXPECT_EQ(g_enginePurges, 1);
    wintest::PumpFor(200);
    EXPECT_NE(std::find(answer.texts.begin(), answer.texts.end(),
                        L"\u7f13\u5b58\u6e05\u7406\u5b8c\u6bd5\uff01"),
              answer.texts.end());
    EXPECT_EQ(answer.owner, GameWindow());
    EXPECT_EQ(control.refreshes, 0);
    EXPECT_EQ(control.navigations.size(), 1u);
    EXPECT_TRUE(IsWindowVisible(GameWindow()));
}

TEST_F(GameLinkTest, DismissedPageMenuDoesNothing) {
    MenuChoice choice(-1);
    OpenPageMenu(choice);
    EXPECT_EQ(control.refreshes, 0);
    EXPECT_EQ(control.navigations.size(), 1u);
    EXPECT_TRUE(wintest::OpenedUrls().empty());
}

} // namespace
