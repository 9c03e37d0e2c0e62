#include "context_menu_rules.h"

#include <cstddef>

namespace context_menu {

bool KeepsAction(int action) {
    switch (action) {
    case kCopy:
    case kCut:
    case kPaste:
    case kPasteAsPlainText:
    case kDelete:
    case kSelectAll:
    case kInputMethods:
    case kUnicode:
    case kInsertEmoji:
    case kSpellingGuess:
    case kNoGuessesFound:
    case kIgnoreSpelling:
    case kLearnSpelling:
    case kIgnoreGrammar:
    case kFontMenu:
    case kBold:
    case kItalic:
    case kUnderline:
    case kOutline:
        return true;
    default:
        return false;
    }
}

std::vector<bool> KeptEntries(const std::vector<Entry>& entries) {
    std::vector<bool> kept(entries.size(), false);
    // A separator waits for a kept item after it, and comes only after one.
    bool keptBefore = false;
    std::ptrdiff_t pendingSeparator = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        if (entry.isSeparator) {
            if (keptBefore && pendingSeparator < 0)
                pendingSeparator = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        if (!KeepsAction(entry.action) && !entry.hasKeptSubmenu)
            continue;
        if (pendingSeparator >= 0)
            kept[static_cast<std::size_t>(pendingSeparator)] = true;
        pendingSeparator = -1;
        kept[i] = true;
        keptBefore = true;
    }
    return kept;
}

} // namespace context_menu
