// Popup menus made of the system's own texts (code page 936), shown right
// whatever the system's ANSI code page is.
#pragma once

#include <windows.h>

#include <initializer_list>

// One line of such a menu: a command and its text, or, with no text, a
// separator.
struct TextMenuItem {
    UINT id;
    const char* text;
};

// Shows a popup menu of `items` with its top-left corner at (`x`, `y`) on
// the screen, and returns once it is closed. The chosen item reaches
// `owner` as a WM_COMMAND with its id.
void TrackTextMenu(HWND owner, std::initializer_list<TextMenuItem> items, int x, int y);
