// Which items of the engine's own context menu stay: in a game window the
// player must never find Back, Reload, Open Link, Download or Inspect under
// the right button, which would take the game away, while a text field of
// the page keeps its Cut, Copy, Paste, Select All and spelling items. Free
// of GTK, so that the rule is tested natively.
#pragma once

#include <vector>

namespace context_menu {

// The engine's stock menu actions the rule names, numbered as the engine
// numbers them (the engine's end checks each number at compile time).
enum Action : int {
    kNoAction = 0,
    kOpenLink = 1,
    kOpenLinkInNewWindow = 2,
    kDownloadLinkToDisk = 3,
    kCopyLinkToClipboard = 4,
    kOpenImageInNewWindow = 5,
    kDownloadImageToDisk = 6,
    kGoBack = 10,
    kGoForward = 11,
    kStop = 12,
    kReload = 13,
    kCopy = 14,
    kCut = 15,
    kPaste = 16,
    kDelete = 17,
    kSelectAll = 18,
    kInputMethods = 19,
    kUnicode = 20,
    kSpellingGuess = 21,
    kNoGuessesFound = 22,
    kIgnoreSpelling = 23,
    kLearnSpelling = 24,
    kIgnoreGrammar = 25,
    kFontMenu = 26,
    kBold = 27,
    kItalic = 28,
    kUnderline = 29,
    kOutline = 30,
    kInspectElement = 31,
    kOpenVideoInNewWindow = 32,
    kMediaPlay = 39,
    kDownloadVideoToDisk = 42,
    kInsertEmoji = 44,
    kPasteAsPlainText = 45,
    kCustom = 10000,
};

// One item of a menu as the rule sees it.
struct Entry {
    int action = kNoAction;
    bool isSeparator = false;
    // The item opens a submenu of which something stays.
    bool hasKeptSubmenu = false;
};

// Whether an item doing `action` stays: editing, typing and spelling do;
// everything else (going anywhere, opening, downloading, inspecting, the
// media's controls, an action unknown to the rule) goes.
bool KeepsAction(int action);

// Which of `entries` stay, in order: those whose action stays or whose
// submenu keeps something, and a separator only between two of them, one
// at most. Nothing left means no menu at all.
std::vector<bool> KeptEntries(const std::vector<Entry>& entries);

} // namespace context_menu
