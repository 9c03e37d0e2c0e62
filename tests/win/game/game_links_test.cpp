// The link buttons open the operator's pages in the user's default browser,
// and the page menu reloads the page or empties the caches. The shell hands
// an http URL to the browser set for the prefix: here a script that writes
// the URL down, so the test reads exactly what a browser would have opened.
#include "operator_hosts.h"
#include "res/resource.h"
#include "tests/win/game/game_fixture.h"
#include "tests/win/support/recording_browser.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(GameLinkTest, ClearingTheCacheAlwaysConfirmsAndDoesNotReload) {
    MessageBoxAnswer answer(IDOK);
    MenuChoice choice(2);
    OpenPageMenu(choice);
    ASSERT_TRUE(wintest::PumpUntil([&] { return answer.Answered(); }, 15000));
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
