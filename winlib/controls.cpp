#include "winlib/controls.h"

BOOL CButton::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
  if (msg != WM_DRAWITEM) return CWnd::OnChildNotify(msg, wp, lp, result);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lp));
  *result = TRUE;
  return TRUE;
}

CToolTipCtrl::~CToolTipCtrl() { DestroyWindow(); }

bool CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  if (m_hWnd) return false;
  HWND tip = ::CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, parent ? parent->m_hWnd : nullptr, nullptr,
                               ::GetModuleHandleA(nullptr), nullptr);
  if (!tip) return false;
  if (!Bind(tip)) {
    ::DestroyWindow(tip);
    return false;
  }
  m_bOwnsWindow = true;
  return true;
}

void CToolTipCtrl::FillToolInfo(TTTOOLINFOA& info, CWnd* wnd, UINT_PTR id) {
  info = TTTOOLINFOA{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = wnd ? wnd->m_hWnd : nullptr;
  if (id == 0) {
    info.uFlags = TTF_IDISHWND;
    info.uId = reinterpret_cast<UINT_PTR>(info.hwnd);
  } else {
    info.uId = id;
  }
}

bool CToolTipCtrl::AddTool(CWnd* wnd, const char* text, const RECT* rc, UINT_PTR id) {
  TTTOOLINFOA info;
  FillToolInfo(info, wnd, id);
  if (rc)
    info.rect = *rc;
  else if (id != 0 && wnd)
    wnd->GetClientRect(&info.rect);
  info.lpszText = const_cast<char*>(text ? text : "");
  return SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

void CToolTipCtrl::UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id) {
  TTTOOLINFOA info;
  FillToolInfo(info, wnd, id);
  info.lpszText = const_cast<char*>(text ? text : "");
  SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&info));
}

bool CToolTipCtrl::AddTrackingTool(CWnd* wnd, const char* text, UINT_PTR id) {
  TTTOOLINFOA info;
  FillToolInfo(info, wnd, id);
  info.uFlags |= TTF_TRACK | TTF_ABSOLUTE;
  info.lpszText = const_cast<char*>(text ? text : "");
  return SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

void CToolTipCtrl::Track(CWnd* wnd, UINT_PTR id, bool show, POINT at) {
  TTTOOLINFOA info;
  FillToolInfo(info, wnd, id);
  if (show) SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessage(TTM_TRACKACTIVATE, show, reinterpret_cast<LPARAM>(&info));
}
