/*
 * Turns a static text control into a link by steering the control's own drawing and input. Clicks,
 * Enter, Space and the accessible default action all take one route: STN_CLICKED goes to the
 * parent, comes back to OnCommandReflect, and OnClicked then notifies the parent or opens the
 * address. Mouse tracking sets m_bHovering, and CtlColor reads it at the next paint to choose the
 * colour. The focus rectangle is added after the control has painted itself.
 */
#include "controls/widgets/static_hyperlink.h"

#include "controls/widgets/high_contrast.h"
#include "controls/widgets/keyboard_cues.h"
#include "platform/launch.h"

void CStaticHyperLink::PreSubclassWindow() {
  // Without SS_NOTIFY a static control takes no mouse input and reports no clicks.
  ModifyStyle(0, SS_NOTIFY);

  UseUnderlinedCopyOf(GetFont());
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

void CStaticHyperLink::UseUnderlinedCopyOf(HFONT font) {
  LOGFONTA logFont{};
  // The font passed in is only read; the control uses m_fontLink, which must live as long as the
  // control draws with it. If either call fails, the control keeps its present font.
  if (::GetObjectA(font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT), sizeof(logFont), &logFont)) {
    logFont.lfUnderline = TRUE;
    if (m_fontLink.CreateFontIndirect(&logFont)) SetFont(m_fontLink, true);
  }
}

void CStaticHyperLink::SetToolTipText(const char* text) {
  // The tooltip window exists only after PreSubclassWindow, so text given earlier is dropped.
  if (m_bToolTipEnabled && m_tooltip.m_hWnd) m_tooltip.UpdateTipText(text, this, kToolId);
}

BOOL CStaticHyperLink::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.m_hWnd) m_tooltip.RelayEvent(msg);
  return CStatic::PreTranslateMessage(msg);
}

void CStaticHyperLink::OnMouseMove(UINT /*flags*/, CPoint point) {
  Default();
  // Under capture, points outside the client area arrive too. PtInRect excludes the right and
  // bottom edges: in a client 100 wide, x = 99 still hovers and x = 100 ends it. The flag changes
  // before RedrawNow, which paints at once.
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
  if (HighContrastOn()) {  // the system's link colour on the system's window colour, nothing behind it
    dc->SetTextColor(::GetSysColor(COLOR_HOTLIGHT));
    ::SetBkColor(dc->GetSafeHdc(), ::GetSysColor(COLOR_WINDOW));
    dc->SetBkMode(OPAQUE);
    return ::GetSysColorBrush(COLOR_WINDOW);
  }
  dc->SetTextColor(m_bHovering ? m_crHover : m_crLink);
  dc->SetBkMode(TRANSPARENT);
  // A stock brush, like the system colour brush above, is not the link's to delete.
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

bool CStaticHyperLink::IsActivationKey(const MSG* msg) {
  if (!msg) return false;
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_KEYUP || msg->message == WM_CHAR;
  // One comparison serves key and character messages, because Enter and Space have the same values
  // (13 and 32) as virtual keys and as characters.
  return key && (msg->wParam == VK_RETURN || msg->wParam == VK_SPACE);
}

bool CStaticHyperLink::ShowsFocus() const { return ::GetFocus() == m_hWnd && KeyboardCuesOf(m_hWnd).focus; }

RECT CStaticHyperLink::FocusBox() const {
  RECT client;
  GetClientRect(&client);
  CString text;
  GetWindowText(text);
  RECT box = client;
  CClientDC dc(m_hWnd);
  dc.SelectObject(GetFont() ? static_cast<HGDIOBJ>(GetFont()) : ::GetStockObject(DEFAULT_GUI_FONT));
  dc.DrawText(text, &box, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  ::InflateRect(&box, 1, 0);
  // A 60 by 13 text in a 200 by 20 client at the origin measures 0 to 60, grows to -1 to 61, and
  // ends as 0 to 61. Wider text is cut at 200.
  box.left = client.left;
  RECT clipped;
  ::IntersectRect(&clipped, &box, &client);
  return clipped;
}

void CStaticHyperLink::PaintFocus() {
  if (!ShowsFocus()) return;
  const RECT box = FocusBox();
  CClientDC dc(m_hWnd);
  // The dots are drawn by inverting: these colours give the standard pattern.
  dc.SetTextColor(RGB(0, 0, 0));
  ::SetBkColor(dc, RGB(255, 255, 255));
  ::DrawFocusRect(dc, &box);
}

void CStaticHyperLink::RedrawWithBackground() {
  HWND parent = ::GetParent(m_hWnd);
  RECT area;
  GetWindowRect(&area);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
  ::RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

std::string CStaticHyperLink::AccessibleName() const {
  CString text;
  GetWindowText(text);
  return std::string(text);
}

void CStaticHyperLink::DoAccessibleDefaultAction() {
  ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_CLICKED),
                 reinterpret_cast<LPARAM>(m_hWnd));
}

LRESULT CStaticHyperLink::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT answered = 0; m_accessible.Handle(m_hWnd, *this, msg, wp, lp, answered)) return answered;
  switch (msg) {
    // lp may be null when no particular message is asked about; IsActivationKey then says false
    // and the static control answers.
    case WM_GETDLGCODE:
      // Enter and Space come to the link instead of the dialog's default button.
      return IsActivationKey(reinterpret_cast<const MSG*>(lp)) ? DLGC_WANTMESSAGE : CStatic::WindowProc(msg, wp, lp);
    case WM_KEYDOWN:
      // Bit 30 is set if the key was already down, so holding Enter activates the link once.
      if ((wp == VK_RETURN || wp == VK_SPACE) && !(lp & (1 << 30))) {  // not a repeat
        ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_CLICKED),
                       reinterpret_cast<LPARAM>(m_hWnd));
        return 0;
      }
      break;
    case WM_PAINT: {
      const LRESULT result = CStatic::WindowProc(msg, wp, lp);
      PaintFocus();
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_UPDATEUISTATE: {
      // The base class runs first, so the repaint sees the new focus and cue state.
      const LRESULT result = CStatic::WindowProc(msg, wp, lp);
      RedrawWithBackground();
      return result;
    }
    default:
      break;
  }
  return CStatic::WindowProc(msg, wp, lp);
}
