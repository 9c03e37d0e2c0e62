// What the program's frameless windows (the launcher and the game window)
// share in how the system sees them: no caption, yet a system menu and a
// minimise box; the program's icon as theirs; that icon drawn while they
// are minimised.
#pragma once

#include "framework/wnd.h"

// Takes the caption, and any `alsoRemoved` style bits, off the window. The
// system menu and the minimise box stay, so the taskbar button and
// Alt+Space still offer minimise and close. The frame is not recomputed.
void TakeOffCaption(CWnd& wnd, DWORD alsoRemoved = 0);

// Icon `id` of the program at the system's icon size. Shared: loaded once,
// never destroyed.
HICON LoadWindowIcon(UINT id);

// Icon `id` of the program at its own size, for a skinned button, which
// owns it from then on. Null when there is no such icon.
HICON LoadIconImage(UINT id);

// Makes `icon` the window's big and small icon.
void SetWindowIcons(CWnd& wnd, HICON icon);

// Paints the minimised window: the icon's background, then `icon` in the
// middle of the client area.
void PaintMinimizedIcon(CWnd& wnd, HICON icon);
