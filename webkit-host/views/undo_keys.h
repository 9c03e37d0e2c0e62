// Undo and redo of typing in a page's text fields with the keyboard, as the
// platform's control has them: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo.
// The engine leaves these keys to its window when the page does nothing
// with them; a page that takes them itself (and cancels them) keeps them,
// and outside a text field they change nothing.
#pragma once

#include <webkit2/webkit2.h>

void HandleUndoKeys(WebKitWebView* view);
