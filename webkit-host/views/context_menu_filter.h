// The engine's own context menu in a view, cut down to what a game window
// allows (context_menu_rules.h). The page's own contextmenu event is not
// touched: the page sees the right button whatever the menu keeps.
#pragma once

#include <webkit2/webkit2.h>

// Filters every context menu `view` is about to show, and shows none when
// nothing is left.
void FilterContextMenus(WebKitWebView* view);
