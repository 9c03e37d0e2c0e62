// Identifiers the class library reserves for itself.
#pragma once

// The standard help command.
#define ID_HELP 0xE146
// Control id of the first pane of a window: the view of a dialog or frame.
#define AFX_IDW_PANE_FIRST 0xE900
