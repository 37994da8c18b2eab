#pragma once
// The main window's own commands beside the toggle, offered in two menus
// with the same command ids: the system menu, after its About item, and the
// toggle's context menu (right click, Shift+F10, the Menu key).

#include <windows.h>

#include "res/resource.h"

struct WindowCommand {
  UINT id;    // a system command id (res/resource.h): low four bits clear
  UINT text;  // the item's string id
};

// Both menus' items, in menu order. The pause items go first, each with its
// id kept in res/resource.h and greyed while a policy keeps ads blocked or
// the file is unblocked: "Pause for 15 minutes", "Pause for 1 hour", "Pause
// for 4 hours".
constexpr WindowCommand kWindowCommands[] = {
    // The pause items go here.
    {IDM_SITES, IDS_SITES_ITEM},
};

// Whether `id` is one of them.
constexpr bool IsWindowCommand(UINT id) {
  for (const WindowCommand& command : kWindowCommands)
    if (command.id == id) return true;
  return false;
}

// Appends the commands to `menu`: the system menu, which ends with the About
// item, or the context menu.
void AppendWindowCommands(HMENU menu);

// Shows the commands as a context menu of `owner` with its top left corner at
// `at` (screen coordinates) and answers the command chosen, 0 for none.
UINT ChooseWindowCommand(HWND owner, POINT at);
