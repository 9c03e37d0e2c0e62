#include "webkit-host/views/context_menu_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace context_menu;

// The action is the same as in Item(kNoAction); only the second member tells a separator from an
// ordinary entry without an action, which is dropped.
const Entry kSeparator = {kNoAction, true, false};

// Both flags are false, so the action alone decides whether such an entry stays.
Entry Item(int action) {
    return {action, false, false};
}

struct MenuCase {
    const char* name;
    std::vector<Entry> menu;
    // Needs exactly one element per menu entry, as vectors of different length never compare
    // equal.
    std::vector<bool> kept;
};

class ContextMenuRules : public testing::TestWithParam<MenuCase> {};

TEST_P(ContextMenuRules, KeepEditingAndSpellingAndNothingThatLeavesTheGame) {
    const MenuCase& c = GetParam();
    EXPECT_EQ(KeptEntries(c.menu), c.kept);
}

// In the separator case only indexes 4, 5 and 8 stay: Copy, the first separator after it, and
// Select All. The separators at 0, 2 and 3 have nothing kept before them, the one at 7 would
// double the one at 5, and the one at 9 has nothing after it. In the submenu case the third member
// decides: of two entries without an action, the one where it is true stays. Case names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Menus, ContextMenuRules,
    testing::Values(
        MenuCase{"PlainPage",
                 {Item(kGoBack), Item(kGoForward), Item(kStop), Item(kReload)},
                 {false, false, false, false}},
        MenuCase{"LinkAroundAnImage",
                 {Item(kOpenLink), Item(kOpenLinkInNewWindow), Item(kDownloadLinkToDisk),
                  Item(kCopyLinkToClipboard), kSeparator, Item(kOpenImageInNewWindow),
                  Item(kDownloadImageToDisk), kSeparator, Item(kInspectElement)},
                 {false, false, false, false, false, false, false, false, false}},
        MenuCase{"Video",
                 {Item(kMediaPlay), Item(kOpenVideoInNewWindow), Item(kDownloadVideoToDisk)},
                 {false, false, false}},
        MenuCase{"TextField",
                 {Item(kCut), Item(kCopy), Item(kPaste), Item(kPasteAsPlainText), Item(kDelete),
                  kSeparator, Item(kSelectAll), kSeparator, Item(kInsertEmoji), Item(kInputMethods),
                  Item(kUnicode)},
                 {true, true, true, true, true, true, true, true, true, true, true}},
        MenuCase{"MisspeltWordInATextField",
                 {Item(kSpellingGuess), Item(kSpellingGuess), kSeparator, Item(kIgnoreSpelling),
                  Item(kLearnSpelling), Item(kIgnoreGrammar), kSeparator, Item(kCut), Item(kCopy),
                  Item(kPaste)},
                 {true, true, true, true, true, true, true, true, true, true}},
        MenuCase{"NoGuessesAndTheFontMenuOfARichTextField",
                 {Item(kNoGuessesFound), kSeparator, Item(kFontMenu), Item(kBold), Item(kItalic),
                  Item(kUnderline), Item(kOutline)},
                 {true, true, true, true, true, true, true}},
        MenuCase{"SelectionOnThePage",
                 {Item(kCopy), kSeparator, Item(kGoBack), Item(kGoForward), Item(kReload)},
                 {true, false, false, false, false}},
        MenuCase{"SeparatorsOnlyBetweenKeptItemsAndOneAtATime",
                 {kSeparator, Item(kGoBack), kSeparator, kSeparator, Item(kCopy), kSeparator,
                  Item(kReload), kSeparator, Item(kSelectAll), kSeparator},
                 {false, false, false, false, true, true, false, false, true, false}},
        MenuCase{"UnknownAndApplicationActionsGo",
                 {Item(kCustom), Item(9999), Item(-1), Item(kNoAction)},
                 {false, false, false, false}},
        MenuCase{"ASubmenuStaysForWhatItKeeps",
                 {Item(kReload), kSeparator, {kNoAction, false, true}, {kNoAction, false, false}},
                 {false, false, true, false}},
        MenuCase{"EmptyMenu", {}, {}}),
    [](const testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

} // namespace
