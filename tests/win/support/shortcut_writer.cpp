// Makes the desktop shortcut to itself, as the launcher does on every start,
// and ends: the shortcut tests run a copy of it from another folder to see
// the link follow the program to where it was moved.
#include "launcher/desktop_shortcut.h"

#include <windows.h>

#include <ole2.h>

int main() {
    OleInitialize(nullptr);
    CreateDesktopShortcut();
    OleUninitialize();
    return 0;
}
