#include "ui/window_menu.h"

#include "platform/win32_handles.h"
#include "ui/window_words.h"

void AppendWindowCommands(HMENU menu) {
  for (const WindowCommand& command : kWindowCommands) {
    const CString text = LoadText(command.text);
    if (!text.IsEmpty()) ::AppendMenuA(menu, MF_STRING, command.id, text);
  }
}

void EnablePauseCommands(HMENU menu, bool pauseAllowed) {
  for (const WindowCommand& command : kWindowCommands) {
    if (command.pauseSeconds != 0)
      ::EnableMenuItem(menu, command.id, MF_BYCOMMAND | (pauseAllowed ? MF_ENABLED : MF_GRAYED));
  }
}

UINT ChooseWindowCommand(HWND owner, POINT at, bool pauseAllowed) {
  const platform::Menu menu(::CreatePopupMenu());
  if (!menu) return 0;
  AppendWindowCommands(menu.Get());
  EnablePauseCommands(menu.Get(), pauseAllowed);
  // The menu opens on the side the system's handedness setting says.
  const UINT align = ::GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  // TPM_RETURNCMD: the choice comes back here rather than as a WM_COMMAND.
  return static_cast<UINT>(::TrackPopupMenu(menu.Get(), align | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x,
                                            at.y, 0, owner, nullptr));
}
