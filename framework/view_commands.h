// What a view asks of the browser control it hosts beyond the control's own
// interfaces: commands of a group of the system's own, given through the
// control's IOleCommandTarget. A control that does not know the group (the
// platform's) answers OLECMDERR_E_UNKNOWNGROUP and keeps its own ways.
#pragma once

#include <windows.h>

// {dc520fbe-7862-40ee-839f-53ef08781639}
inline constexpr GUID CGID_ViewHost = {
    0xdc520fbe, 0x7862, 0x40ee, {0x83, 0x9f, 0x53, 0xef, 0x08, 0x78, 0x16, 0x39}};

// In: a VT_BOOL. Whether a page may take the whole screen (the Fullscreen
// API); a control refuses it until told. The host hears of the page taking
// and leaving the screen through DISPID_ONFULLSCREEN.
constexpr DWORD VIEWHOSTCMD_ALLOWFULLSCREEN = 1;

// No input. The view is put away, unseen, until its host navigates it or
// refreshes it: the control may let go of the page it shows and of what
// draws it, firing no event for either. A control that cannot keeps them.
constexpr DWORD VIEWHOSTCMD_RELEASEPAGE = 2;
