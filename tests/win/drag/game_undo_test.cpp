// Undo and redo of typing in a game page's text fields, with the real
// keyboard and pointer of the test display, in the real program with its
// real page engine.
#include "tests/win/drag/game_run.h"
#include "tests/win/drag/pointer_steps.h"
#include "tests/win/support/win_test_support.h"
#include "tests/win/support/x_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dragtest;

// Three kinds of text field, and one whose page takes Ctrl+Z for itself;
// each tells the site its text whenever it changes ("i", "t", "e", "o"),
// and the page tells it the keys it took ("own").
const std::string kUndoPage =
    std::string("<html><head><style>body{margin:0;background:#20c020}#b{") + kBlockStyle +
    "}input,textarea,[contenteditable]{position:absolute;top:250px;width:200px;height:30px;"
    "margin:0;padding:0;border:0;background:#fff;font:16px sans-serif}"
    "</style></head><body><div id='b'></div>"
    "<input id='i' style='left:100px'><textarea id='t' style='left:350px'></textarea>"
    "<div id='e' contenteditable style='left:600px'></div>"
    "<input id='o' style='left:850px'><script>"
    "const tell=(q)=>fetch('/seen?'+q);"
    "for(const f of document.querySelectorAll('input,textarea,[contenteditable]'))"
    "f.addEventListener('input',()=>tell(f.id+'='+encodeURIComponent("
    "f.isContentEditable?f.textContent:f.value)));"
    "document.getElementById('o').addEventListener('keydown',(e)=>{"
    "if(e.ctrlKey&&e.key.toLowerCase()=='z'){e.preventDefault();tell('own');}});"
    "</script></body></html>";

// The middle of each field, in the view.
POINT FieldAt(char id) {
    const int left = id == 'i' ? 100 : id == 't' ? 350 : id == 'e' ? 600 : 850;
    return {left + 100, 265};
}

class GameUndoTest : public GameRunTest {
protected:
    GameUndoTest() : GameRunTest({{"/game", {kUndoPage}}}) {}

    // The page's reports so far, "/seen?" taken off.
    std::vector<std::string> Reports() const {
        std::vector<std::string> reports;
        for (const std::string& request : server->Requests())
            if (request.starts_with("/seen?"))
                reports.push_back(request.substr(6));
        return reports;
    }
    // Presses `keys` (xdotool's names) and waits for the page to report
    // `report` as its next one.
    bool KeyReports(const std::string& keys, const std::string& report) {
        const size_t before = Reports().size();
        if (!Xdotool("key --delay 50 " + keys))
            return false;
        return wintest::PumpUntil(
            [&] {
                const auto reports = Reports();
                return reports.size() > before && reports[before] == report;
            },
            5000);
    }
    bool TypeInto(char id, const std::string& text) {
        if (!wintest::PointerClick(OnView(FieldAt(id))))
            return false;
        const size_t before = Reports().size();
        return Xdotool("type --delay 50 " + text) && wintest::PumpUntil([&] {
                   const auto reports = Reports();
                   return reports.size() >= before + text.size() &&
                          reports.back() == std::string(1, id) + "=" + text;
               });
    }
};

TEST_F(GameUndoTest, TheKeysUndoAndRedoTypingInEveryKindOfTextField) {
    for (const char id : {'i', 't', 'e'}) {
        SCOPED_TRACE(std::string("field ") + id);
        const std::string typed = std::string(1, id) + "=abc";
        const std::string empty = std::string(1, id) + "=";
        ASSERT_TRUE(TypeInto(id, "abc"));
        EXPECT_TRUE(KeyReports("ctrl+z", empty)) << testing::PrintToString(Reports());
        EXPECT_TRUE(KeyReports("ctrl+shift+z", typed)) << testing::PrintToString(Reports());
        EXPECT_TRUE(KeyReports("ctrl+z", empty)) << testing::PrintToString(Reports());
        EXPECT_TRUE(KeyReports("ctrl+y", typed)) << testing::PrintToString(Reports());
    }
}

// A page that takes the keys keeps them; outside a field they change
// nothing, not even the field last typed in.
TEST_F(GameUndoTest, APageThatTakesTheKeysKeepsThemAndOutsideAFieldNothingChanges) {
    ASSERT_TRUE(TypeInto('o', "abc"));
    EXPECT_TRUE(KeyReports("ctrl+z", "own")) << testing::PrintToString(Reports());
    ASSERT_TRUE(TypeInto('i', "abc"));
    ASSERT_TRUE(wintest::PointerClick(OnView(kPlainInView)));
    const size_t before = Reports().size();
    ASSERT_TRUE(Xdotool("key --delay 50 ctrl+z ctrl+y ctrl+shift+z"));
    // The page's report would come within this.
    wintest::PumpFor(1500);
    EXPECT_EQ(Reports().size(), before) << testing::PrintToString(Reports());
    // The field's own typing is still there to undo.
    ASSERT_TRUE(wintest::PointerClick(OnView(FieldAt('i'))));
    EXPECT_TRUE(KeyReports("ctrl+z", "i=")) << testing::PrintToString(Reports());
}

} // namespace
