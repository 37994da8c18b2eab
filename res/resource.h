// Resource identifiers shared by the .rc files and the code that loads them.
#pragma once

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Dialog templates
#define IDD_ABOUT                   100
#define IDD_MAIN                    102
#define IDD_SITES                   103

// Strings
#define IDS_ABOUTBOX                101
#define IDS_TOGGLE_BLOCK            110  // the toggle's caption, compared by its command
#define IDS_TOGGLE_UNBLOCK          111
#define IDS_SITES_ITEM              112  // the window's menus: opens the sites dialog
#define IDS_PAUSE_15M_ITEM          113  // the window's menus: pauses the block
#define IDS_PAUSE_1H_ITEM           114
#define IDS_PAUSE_4H_ITEM           115
// Failure reasons: IDS_REASON_FIRST plus the ReasonKind, in its order
// (hosts/reason.h), one sentence each, worded as hosts/reason_text.cpp's but
// for the window's advice.
#define IDS_REASON_FIRST            200

// System-menu commands (system commands keep their low four bits clear).
// The toggle's context menu uses the same ones (ui/window_menu.h).
#define IDM_ABOUTBOX                0x0010
#define IDM_PAUSE_15M               0x0020
#define IDM_PAUSE_1H                0x0030
#define IDM_PAUSE_4H                0x0040
#define IDM_SITES                   0x0050

// Application icon: the first icon group of the executable
#define IDI_APP                     128

// Bitmaps
#define IDB_HEADER                  141
#define IDB_PADLOCK                 142

// Button icons: normal, disabled, under the pointer (two pixels larger)
#define IDI_HELP                    147
#define IDI_HELP_HOVER              148
#define IDI_TOGGLE_BLOCK            151
#define IDI_TOGGLE_BLOCK_DISABLED   152
#define IDI_TOGGLE_BLOCK_HOVER      153
#define IDI_STATUS_BLOCKED          154
#define IDI_TOGGLE_UNBLOCK          155
#define IDI_TOGGLE_UNBLOCK_DISABLED 156
#define IDI_TOGGLE_UNBLOCK_HOVER    157
#define IDI_STATUS_UNBLOCKED        158
#define IDI_STATUS_BLOCKED_HOVER    159
#define IDI_STATUS_UNBLOCKED_HOVER  160

// Main dialog controls
#define IDC_TOGGLE                  1  // the default button: Enter runs the toggle command
#define IDC_UNBLOCK                 3
#define IDC_HELP_BUTTON             1001
#define IDC_STATUS                  1002
#define IDC_HEADER                  1009
#define IDC_HELP_LINK               1010
#define IDC_ABOUT_LINK              1011
#define IDC_NEW_VERSION_LINK        1012
#define IDC_STATUS_TITLE            1018
#define IDC_BLOCKED                 1019
#define IDC_TOOLS_LINK              1020
#define IDC_UNBLOCKED               1021
#define IDC_UNKNOWN                 1022  // the state word when the hosts file cannot be read
#define IDC_CLOSE                   1024

// About dialog controls
#define IDC_ABOUT_TITLE             1005
#define IDC_ABOUT_WEBSITE           1014
#define IDC_ABOUT_EMAIL             1015
#define IDC_ABOUT_RIGHTS            1016
#define IDC_ABOUT_PICTURE           1025
// Two more labels the About dialog keeps ids for but its template does not
// place; should they return, they show the shaded background like the others.
#define IDC_ABOUT_SPARE_LABEL1      1013
#define IDC_ABOUT_SPARE_LABEL2      1017

// Sites dialog controls, in tab order
#define IDC_SITES_NAME_LABEL        1030
#define IDC_SITES_NAME              1031
#define IDC_SITES_ALLOW             1032  // adds the typed name to the allowed list
#define IDC_SITES_BLOCK             1033  // adds it to the blocked list
#define IDC_SITES_NOTE              1034  // why the typed name is refused, or what an add did
#define IDC_SITES_ALLOWED_LABEL     1035
#define IDC_SITES_ALLOWED           1036
#define IDC_SITES_ALLOWED_REMOVE    1037
#define IDC_SITES_BLOCKED_LABEL     1038
#define IDC_SITES_BLOCKED           1039
#define IDC_SITES_BLOCKED_REMOVE    1040
