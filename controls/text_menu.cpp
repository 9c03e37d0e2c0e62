#include "controls/text_menu.h"

#include "framework/text.h"

void TrackTextMenu(HWND owner, std::initializer_list<TextMenuItem> items, int x, int y) {
    HMENU hMenu = CreatePopupMenu();
    for (const TextMenuItem& item : items) {
        // Wide texts, so that the items read right under any ANSI code page.
        if (item.text)
            AppendMenuW(hMenu, MF_STRING, item.id, WideFromText(item.text).c_str());
        else
            AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
    }
    // A menu of a window that is not the foreground one closes at once, or
    // stays open after a click elsewhere: the owner comes first, and the
    // message after the menu lets it close as the player expects.
    SetForegroundWindow(owner);
    // Without TPM_RETURNCMD the choice comes back as a command to the owner.
    TrackPopupMenu(hMenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_VERTICAL, x, y, 0, owner, nullptr);
    PostMessageW(owner, WM_NULL, 0, 0);
    DestroyMenu(hMenu);
}
