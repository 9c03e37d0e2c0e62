// The game view against a double of the browser control: the page sits flush
// in the window, the browser stays silent, and every loaded document is
// styled without scroll bars or border, every interface given back.
#include "browser/my_html_view2.h"
#include "browser/server_notice.h"
#include "framework/command_ids.h"
#include "tests/win/support/fake_browser_control.h"
#include "tests/win/support/win_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wintest::FakeBrowserControl;
using Texts = std::vector<std::string>;

// Holds one game view inside a plain parent window, with the control's double in place of a
// browser. The member order matters: scope is built from control, so control has to be declared
// first, and both outlive the window and the view made in SetUp.
class GameViewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                    CRect(0, 0, 400, 300), nullptr, 0));
        view = new CMyHtmlView2;
        // The top of 27 leaves room for the band, as in the game window, so the view is 400 wide
        // and 273 high.
        ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 27, 400, 300),
                                 &parent, AFX_IDW_PANE_FIRST));
    }
    void TearDown() override {
        // The view goes first, since destroying the parent would take the child's window with it.
        // gtest also calls this after a failed SetUp, when view may still be null, and deleting
        // null does nothing.
        delete view;
        parent.DestroyWindow();
    }

    FakeBrowserControl control;
    wintest::ScopedBrowserControl scope{control};
    CWnd parent;
    CMyHtmlView2* view = nullptr;
};

TEST_F(GameViewTest, IsMadeByItsRuntimeClassName) {
    // The class is looked up by a string, so renaming it compiles and shows up only here. The
    // object made has no window yet and is deleted through its base pointer.
    CObject* made = CRuntimeClass::FromName("CMyHtmlView2")->CreateObject();
    ASSERT_NE(dynamic_cast<CMyHtmlView2*>(made), nullptr);
    delete made;
}

// One question for the host flags: what the structure holds when the control asks, and what it
// must hold afterwards.
struct HostInfoCase {
    const char* name;
    DWORD flagsIn;
    DWORD flagsOut;
};

class GameViewHostInfoTest : public GameViewTest,
                             public testing::WithParamInterface<HostInfoCase> {};

TEST_P(GameViewHostInfoTest, AddsNoBorderAndNoScrollKeepingTheRest) {
    DOCHOSTUIINFO info = {};
    info.cbSize = sizeof(info);
    info.dwFlags = GetParam().flagsIn;
    // A value other than the default, so that a view filling in the whole structure instead of
    // adding its two flags is noticed.
    info.dwDoubleClick = DOCHOSTUIDBLCLK_SHOWCODE;
    EXPECT_EQ(control.AskHostInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, GetParam().flagsOut);
    EXPECT_EQ(info.dwDoubleClick, DWORD(DOCHOSTUIDBLCLK_SHOWCODE));
    // Asked again, for the next document, nothing more is added.
    EXPECT_EQ(control.AskHostInfo(&info), S_OK);
    // The flags have to be merged with OR. Adding 0x0C as a number would pass the first question
    // from 0 and give 0x18 on this one.
    EXPECT_EQ(info.dwFlags, GetParam().flagsOut);
}

// 0x0C is the no-border flag, 4, and the no-scroll flag, 8. In the last case 8 is already there
// beside 0x10000, so only 4 is new and the result is 0x1000C.
INSTANTIATE_TEST_SUITE_P(
    Flags, GameViewHostInfoTest,
    testing::Values(HostInfoCase{"None", 0, 0x0C},
                    HostInfoCase{"OthersKept", DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_THEME,
                                 DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_THEME | 0x0C},
                    HostInfoCase{"OneAlreadySet", DOCHOSTUIFLAG_SCROLL_NO | 0x10000, 0x1000C}),
    [](const testing::TestParamInfo<HostInfoCase>& info) { return std::string(info.param.name); });

TEST_F(GameViewTest, SilencesTheBrowserOnEveryCompletedNavigation) {
    // A top page, a frame and another top page. Silencing only the top page would leave two calls
    // instead of three.
    control.NavigateComplete2(L"http://127.0.0.1/game?server_id=1");
    control.FrameNavigateComplete2(L"http://127.0.0.1/frame");
    control.NavigateComplete2(L"http://127.0.0.1/game?server_id=2");
    EXPECT_EQ(control.silentCalls,
              (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE}));
    // The game page leaves nothing: no stop, no new navigation.
    EXPECT_EQ(control.stops, 0);
    EXPECT_TRUE(control.navigations.empty());
}

// The four booleans say how much of a document the double offers. The three lists are the values
// the view must have written, in order; an empty list means that property was never set.
struct StylingCase {
    const char* name;
    bool hasDocument;
    bool hasBody;
    bool answersBodyElement;
    bool hasStyle;
    Texts scroll;
    Texts overflow;
    Texts border;
};

class GameViewStylingTest : public GameViewTest, public testing::WithParamInterface<StylingCase> {};

TEST_P(GameViewStylingTest, StylesTheTopDocumentAndReleasesEveryInterface) {
    const StylingCase& c = GetParam();
    // The double is shaped before the completion event, because the view walks from document to
    // body to style while that event is handled.
    control.hasDocument = c.hasDocument;
    control.document.hasBody = c.hasBody;
    control.document.body.answersBodyElement = c.answersBodyElement;
    control.document.body.hasStyle = c.hasStyle;

    control.DocumentComplete(L"http://127.0.0.1/game?server_id=1");

    EXPECT_EQ(control.document.body.scroll, c.scroll);
    EXPECT_EQ(control.document.body.style.overflow, c.overflow);
    EXPECT_EQ(control.document.body.style.border, c.border);
    // One is the count each object rests at, even in the cases where the view never reaches it.
    // More means a reference was kept, less that one was released twice.
    EXPECT_EQ(control.document.References(), 1u);
    EXPECT_EQ(control.document.body.References(), 1u);
    EXPECT_EQ(control.document.body.style.References(), 1u);
}

// Each case after the first breaks the walk at a different link. The last two show that the scroll
// attribute and the inline style are independent: without a body element only the style is
// written, and without a style only the attribute.
INSTANTIATE_TEST_SUITE_P(
    Documents, GameViewStylingTest,
    testing::Values(StylingCase{"HtmlPage", true, true, true, true, {"no"}, {"hidden"}, {"none"}},
                    StylingCase{"NoDocument", false, true, true, true, {}, {}, {}},
                    StylingCase{"NoBody", true, false, true, true, {}, {}, {}},
                    // A frameset: no body element, but its inline style is styled.
                    StylingCase{
                        "BodyNotABodyElement", true, true, false, true, {}, {"hidden"}, {"none"}},
                    StylingCase{"NoInlineStyle", true, true, true, false, {"no"}, {}, {}}),
    [](const testing::TestParamInfo<StylingCase>& info) { return std::string(info.param.name); });

// Completion of a frame is not filtered out: three events, three writes of each property, all on
// the top document. The counts of one at the end show that repeating the work piles up no
// references.
TEST_F(GameViewTest, EachFrameCompletingStylesTheTopDocumentAgain) {
    control.FrameDocumentComplete(L"http://127.0.0.1/frame-a");
    control.FrameDocumentComplete(L"http://127.0.0.1/frame-b");
    control.DocumentComplete(L"http://127.0.0.1/game?server_id=1");
    EXPECT_EQ(control.document.body.scroll, (Texts{"no", "no", "no"}));
    EXPECT_EQ(control.document.body.style.overflow, (Texts{"hidden", "hidden", "hidden"}));
    EXPECT_EQ(control.document.body.style.border, (Texts{"none", "none", "none"}));
    EXPECT_EQ(control.document.References(), 1u);
    EXPECT_EQ(control.document.body.References(), 1u);
}

TEST_F(GameViewTest, DeletingTheViewDestroysItsWindowAndLetsGoOfTheControl) {
    // The handle is copied first, as the view object can't be asked for it once it is deleted.
    HWND hView = view->m_hWnd;
    delete view;
    // TearDown deletes this pointer as well, so it must be null by then.
    view = nullptr;
    EXPECT_FALSE(IsWindow(hView));
    EXPECT_EQ(control.HostReferences(), 0u);
    EXPECT_FALSE(control.HasClientSite());
}

// A game server that does not answer: no error page of the control's, the
// view's own notice in an empty document instead, and the server tried
// again by itself, or at once on "refresh"; an answer ends the tries.
TEST_F(GameViewTest, AServerThatDoesNotAnswerIsSaidAndTriedAgainUntilItDoes) {
    const std::string game = "http://127.0.0.1:1/game?server_id=7";
    const std::wstring wideGame(game.begin(), game.end());
    EXPECT_TRUE(control.NavigateError(wideGame));
    EXPECT_EQ(control.navigations, Texts{"about:blank"});

    // Tried again 2 s later, then, failing again, 4 s after that: not
    // before three quarters of the time, by a second past it.
    const auto triesAfter = [&](int ms, size_t navigations) {
        wintest::PumpFor(ms * 3 / 4);
        EXPECT_EQ(control.navigations.size(), navigations - 1) << "after " << ms * 3 / 4 << " ms";
        EXPECT_TRUE(wintest::PumpUntil([&] { return control.navigations.size() == navigations; },
                                       ms / 4 + 1000))
            << "by " << ms + 1000 << " ms";
    };
    triesAfter(2000, 2);
    EXPECT_EQ(control.navigations, (Texts{"about:blank", game}));
    EXPECT_TRUE(control.NavigateError(wideGame));
    triesAfter(4000, 3);
    // It fails again: the notice stays, and "refresh" tries at once.
    EXPECT_TRUE(control.NavigateError(wideGame));
    view->RefreshPage();
    EXPECT_EQ(control.navigations, (Texts{"about:blank", game, game, game}));
    EXPECT_EQ(control.refreshes, 0);

    control.NavigateComplete2(wideGame);
    EXPECT_FALSE(KillTimer(view->m_hWnd, 1)) << "tries go on after the answer";
    view->RefreshPage();
    EXPECT_EQ(control.refreshes, 1);
}

TEST(ServerNotice, SaysItInTheSystemsWordsWithTheAddressAsText) {
    // The address holds characters that mean something in HTML. The ampersand must be escaped
    // before the angle brackets, or the &lt; made from a bracket would turn into &amp;lt;.
    const std::wstring page = UnreachableServerPage("http://h/game?server_id=7&a=<b>");
    for (const wchar_t* text :
         {L"\u65e0\u6cd5\u8fde\u63a5\u6e38\u620f\u670d\u52a1\u5668\uff0c\u6b63\u5728"
          L"\u91cd\u8bd5\u2026",
          L"http://h/game?server_id=7&amp;a=&lt;b&gt;"})
        EXPECT_NE(page.find(text), std::wstring::npos) << page.size();
    // This also keeps the notice's own markup from using a bold tag of that form.
    EXPECT_EQ(page.find(L"<b>"), std::wstring::npos);
}

TEST(ServerNotice, TriesFromTwoSecondsDoublingToThirty) {
    // Attempts count from 1, the table from 0. The fifth doubling step would be 32000 and is cut
    // to 30000, where the delay then stays.
    const unsigned kDelays[] = {2000, 4000, 8000, 16000, 30000, 30000};
    for (unsigned attempt = 1; attempt <= 6; ++attempt)
        EXPECT_EQ(RetryDelayMs(attempt), kDelays[attempt - 1]) << attempt;
}

} // namespace
