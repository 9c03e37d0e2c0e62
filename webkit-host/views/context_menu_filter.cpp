#include "context_menu_filter.h"

#include "context_menu_rules.h"

#include <vector>

namespace {

// The rule's numbers are the engine's.
constexpr bool Same(int ours, WebKitContextMenuAction engines) {
    return ours == static_cast<int>(engines);
}
static_assert(Same(context_menu::kNoAction, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION));
static_assert(Same(context_menu::kOpenLink, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK));
static_assert(Same(context_menu::kOpenLinkInNewWindow,
                   WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));
static_assert(Same(context_menu::kDownloadLinkToDisk,
                   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
static_assert(Same(context_menu::kCopyLinkToClipboard,
                   WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD));
static_assert(Same(context_menu::kDownloadImageToDisk,
                   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK));
static_assert(Same(context_menu::kOpenImageInNewWindow,
                   WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW));
static_assert(Same(context_menu::kGoBack, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK));
static_assert(Same(context_menu::kGoForward, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD));
static_assert(Same(context_menu::kStop, WEBKIT_CONTEXT_MENU_ACTION_STOP));
static_assert(Same(context_menu::kReload, WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
static_assert(Same(context_menu::kCopy, WEBKIT_CONTEXT_MENU_ACTION_COPY));
static_assert(Same(context_menu::kCut, WEBKIT_CONTEXT_MENU_ACTION_CUT));
static_assert(Same(context_menu::kPaste, WEBKIT_CONTEXT_MENU_ACTION_PASTE));
static_assert(Same(context_menu::kDelete, WEBKIT_CONTEXT_MENU_ACTION_DELETE));
static_assert(Same(context_menu::kSelectAll, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL));
static_assert(Same(context_menu::kInputMethods, WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS));
static_assert(Same(context_menu::kUnicode, WEBKIT_CONTEXT_MENU_ACTION_UNICODE));
static_assert(Same(context_menu::kSpellingGuess, WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS));
static_assert(Same(context_menu::kNoGuessesFound, WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND));
static_assert(Same(context_menu::kIgnoreSpelling, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING));
static_assert(Same(context_menu::kLearnSpelling, WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING));
static_assert(Same(context_menu::kIgnoreGrammar, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR));
static_assert(Same(context_menu::kFontMenu, WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU));
static_assert(Same(context_menu::kBold, WEBKIT_CONTEXT_MENU_ACTION_BOLD));
static_assert(Same(context_menu::kItalic, WEBKIT_CONTEXT_MENU_ACTION_ITALIC));
static_assert(Same(context_menu::kUnderline, WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE));
static_assert(Same(context_menu::kOutline, WEBKIT_CONTEXT_MENU_ACTION_OUTLINE));
static_assert(Same(context_menu::kInspectElement, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT));
static_assert(Same(context_menu::kOpenVideoInNewWindow,
                   WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW));
static_assert(Same(context_menu::kMediaPlay, WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY));
static_assert(Same(context_menu::kDownloadVideoToDisk,
                   WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK));
static_assert(Same(context_menu::kInsertEmoji, WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI));
static_assert(Same(context_menu::kPasteAsPlainText,
                   WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT));
static_assert(Same(context_menu::kCustom, WEBKIT_CONTEXT_MENU_ACTION_CUSTOM));

// Takes out of `menu` what the rule does not keep; whether anything is left.
bool Filter(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    std::vector<context_menu::Entry> entries;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        context_menu::Entry entry;
        entry.action = webkit_context_menu_item_get_stock_action(item);
        entry.isSeparator = webkit_context_menu_item_is_separator(item);
        // A kept item keeps its submenu whole: the input methods' entries
        // are the system's own.
        WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
        entry.hasKeptSubmenu =
            submenu && !context_menu::KeepsAction(entry.action) && Filter(submenu);
        items.push_back(item);
        entries.push_back(entry);
    }
    const std::vector<bool> kept = context_menu::KeptEntries(entries);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!kept[i])
            webkit_context_menu_remove(menu, items[i]);
    }
    return webkit_context_menu_get_n_items(menu) > 0;
}

gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
    // Handled, and so not shown, when nothing is left of it.
    return Filter(menu) ? FALSE : TRUE;
}

} // namespace

void FilterContextMenus(WebKitWebView* view) {
    g_signal_connect(view, "context-menu", G_CALLBACK(&OnContextMenu), nullptr);
}
