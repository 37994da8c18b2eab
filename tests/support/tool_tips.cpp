#include "tests/support/tool_tips.h"

#include <commctrl.h>

#include <iterator>

namespace {

TTTOOLINFOW ToolInfo(HWND owner, UINT_PTR id) {
  TTTOOLINFOW info{};
  info.cbSize = TTTOOLINFOW_V2_SIZE;
  info.hwnd = owner;
  info.uFlags = id == 0 ? TTF_IDISHWND : 0;
  info.uId = id == 0 ? reinterpret_cast<UINT_PTR>(owner) : id;
  return info;
}

struct Search {
  HWND owner;
  UINT_PTR id;
  HWND found;
};

BOOL CALLBACK AskTooltip(HWND window, LPARAM lp) {
  auto& search = *reinterpret_cast<Search*>(lp);
  char className[64] = "";
  ::GetClassNameA(window, className, sizeof className);
  if (::lstrcmpiA(className, TOOLTIPS_CLASSA) != 0) return TRUE;
  wchar_t text[1024] = L"";  // the message may copy the text: give it room
  TTTOOLINFOW info = ToolInfo(search.owner, search.id);
  info.lpszText = text;
  if (!::SendMessageW(window, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info))) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

HWND ToolTipOf(HWND owner, UINT_PTR id) {
  Search search{owner, id, nullptr};
  ::EnumThreadWindows(::GetCurrentThreadId(), AskTooltip, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string ToolTipText(HWND owner, UINT_PTR id) {
  HWND tooltip = ToolTipOf(owner, id);
  if (!tooltip) return {};
  wchar_t text[1024] = L"";
  TTTOOLINFOW info = ToolInfo(owner, id);
  info.lpszText = text;
  ::SendMessageW(tooltip, TTM_GETTEXTW, std::size(text), reinterpret_cast<LPARAM>(&info));
  char narrow[1024] = "";
  ::WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
  return narrow;
}
