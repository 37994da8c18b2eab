#include "controls/widgets/static_hyperlink.h"

#include "platform/launch.h"

void CStaticHyperLink::PreSubclassWindow() {
  // Without SS_NOTIFY a static control takes no mouse input and reports no clicks.
  ModifyStyle(0, SS_NOTIFY);

  // An underlined copy of the control's font; the stock GUI font when it has none.
  HFONT font = GetFont();
  LOGFONTA logFont{};
  if (::GetObjectA(font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont)) {
    logFont.lfUnderline = TRUE;
    if (m_fontLink.CreateFontIndirect(&logFont)) SetFont(m_fontLink, true);
  }

  CStatic::PreSubclassWindow();

  m_hLinkCursor = ::LoadCursorA(nullptr, IDC_HAND);
  SendMessage(STM_SETIMAGE, IMAGE_CURSOR, reinterpret_cast<LPARAM>(m_hLinkCursor));

  if (m_tooltip.Create(this, TTS_ALWAYSTIP)) {
    CRect client;
    GetClientRect(&client);
    m_tooltip.AddTool(this, "", &client, kToolId);
    m_tooltip.ShowWindow(SW_HIDE);
  }
}

void CStaticHyperLink::SetToolTipText(const char* text) {
  if (m_bToolTipEnabled && m_tooltip.m_hWnd) m_tooltip.UpdateTipText(text, this, kToolId);
}

BOOL CStaticHyperLink::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.m_hWnd) m_tooltip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

void CStaticHyperLink::OnMouseMove(UINT /*flags*/, CPoint point) {
  Default();
  if (m_bHovering) {
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point)) return;
    m_bHovering = false;
    ::ReleaseCapture();
    RedrawNow();
  } else {
    // The capture lets the control see the first move that leaves it.
    m_bHovering = true;
    RedrawNow();
    SetCapture();
  }
}

BOOL CStaticHyperLink::OnSetCursor(HWND /*wnd*/, UINT /*hitTest*/, UINT /*message*/) {
  ::SetCursor(m_hLinkCursor);
  return TRUE;
}

BOOL CStaticHyperLink::OnCommandReflect(UINT notifyCode) {
  if (notifyCode != STN_CLICKED) return FALSE;
  OnClicked();
  return TRUE;
}

void CStaticHyperLink::OnClicked() {
  if (m_bNotifyParent) {
    ::SendMessageA(::GetParent(m_hWnd), WM_LINK_CLICKED, static_cast<WPARAM>(GetDlgCtrlID()), 0);
  } else {
    const CString address = m_strURL;  // the launch may run a nested loop that changes the link
    LaunchInternetExplorer(::GetAncestor(m_hWnd, GA_ROOT), address);
  }
  Invalidate(true);
}

HBRUSH CStaticHyperLink::CtlColor(CDC* dc, UINT /*ctlColor*/) {
  dc->SetTextColor(m_bHovering ? m_crHover : m_crLink);
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}
