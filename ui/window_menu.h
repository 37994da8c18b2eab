#pragma once
// The main window's own commands beside the toggle, offered in two menus
// with the same command ids: the system menu, after its About item, and the
// toggle's context menu (right click, Shift+F10, the Menu key).

#include <windows.h>

#include "res/resource.h"

struct WindowCommand {
  UINT id;            // a system command id (res/resource.h): low four bits clear
  UINT text;          // the item's string id
  long pauseSeconds;  // a pause item: how long it pauses; 0 for the others
};

// Both menus' items, in menu order. The pause items are greyed while a
// policy keeps ads blocked or the file is not blocked.
constexpr WindowCommand kWindowCommands[] = {
    {IDM_PAUSE_15M, IDS_PAUSE_15M_ITEM, 15 * 60},
    {IDM_PAUSE_1H, IDS_PAUSE_1H_ITEM, 60 * 60},
    {IDM_PAUSE_4H, IDS_PAUSE_4H_ITEM, 4 * 60 * 60},
    {IDM_SITES, IDS_SITES_ITEM, 0},
};

// The command `id` is, or null when it is none of them.
constexpr const WindowCommand* FindWindowCommand(UINT id) {
  for (const WindowCommand& command : kWindowCommands)
    if (command.id == id) return &command;
  return nullptr;
}
constexpr bool IsWindowCommand(UINT id) { return FindWindowCommand(id) != nullptr; }

// Appends the commands to `menu`: the system menu, which ends with the About
// item, or the context menu.
void AppendWindowCommands(HMENU menu);
// Greys the pause items of `menu` unless `pauseAllowed`.
void EnablePauseCommands(HMENU menu, bool pauseAllowed);

// Shows the commands as a context menu of `owner` with its top left corner at
// `at` (screen coordinates) and answers the command chosen, 0 for none.
UINT ChooseWindowCommand(HWND owner, POINT at, bool pauseAllowed);
