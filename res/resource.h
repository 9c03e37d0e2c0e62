// Resource, control and command identifiers of the executable.
#pragma once

// Dialog templates
#define IDD_LAUNCHER 102
#define IDD_GAMEVIEW 159

// Icons
#define IDI_APP 128
#define IDI_LAUNCHER_CLOSE 138
#define IDI_LAUNCHER_MIN 139
// The order within a pair varies: here the hot icon comes first, while IDI_PAY precedes
// IDI_PAY_HOT. A hot icon's number therefore can't be computed from its normal one.
#define IDI_EXIT_HOT 165
#define IDI_EXIT 166
#define IDI_PAY 167
#define IDI_PAY_HOT 168
#define IDI_HOME 169
#define IDI_HOME_HOT 170
#define IDI_SERVICE 171
#define IDI_SERVICE_HOT 172
#define IDI_FORUM 173
#define IDI_FORUM_HOT 174
#define IDI_TOTRAY_HOT 175
#define IDI_TOTRAY 176
#define IDI_MENU 177
#define IDI_MENU_HOT 178
#define IDI_LOGO 179
#define IDI_MAXIMIZE_HOT 180
#define IDI_MAXIMIZE 181
#define IDI_MINIMIZE_HOT 182
#define IDI_MINIMIZE 183
#define IDI_RESTORE_HOT 185
#define IDI_RESTORE 186

// Bitmaps
#define IDB_LAUNCHER_BG 129
#define IDB_GAME_BAND 164
#define IDB_LAUNCHER_MASK 184

// Cursors
#define IDC_CURSOR_HAND 151

// Controls of the game window
#define IDC_BTN_HOME 1000
#define IDC_BTN_PAY 1001
#define IDC_BTN_FORUM 1002
#define IDC_BTN_SERVICE 1003
#define IDC_BTN_MENU 1004
#define IDC_BTN_MINIMIZE 1005
#define IDC_BTN_EXIT 1006
#define IDC_BTN_MAXRESTORE 1007
#define IDC_BTN_TOTRAY 1008
#define IDC_BTN_LOGO 1012

// Controls of the launcher window
#define IDC_LAUNCHER_MIN 1010
// Falls in the gap the game window's controls leave between 1008 and 1012, so the two windows
// share no control number.
#define IDC_LAUNCHER_CLOSE 1011

// Menu commands
#define ID_PAGE_REFRESH 2026
// Menu commands and button clicks both arrive as WM_COMMAND, so these numbers must stay distinct
// from the control numbers above.
#define ID_PAGE_CLEARCACHE 2027
#define ID_TRAY_RESTORE 2030
#define ID_TRAY_EXIT 2031
