#include "controls/widgets/shade_button.h"

#include <algorithm>

#include "controls/widgets/dpi.h"
#include "controls/widgets/high_contrast.h"
#include "controls/widgets/keyboard_cues.h"
#include "winlib/win_app.h"

CxShadeButton::CxShadeButton()
    // Until the owner chooses one, hovering does not change the caption colour.
    : m_crText(::GetSysColor(COLOR_BTNTEXT)), m_crTextHover(m_crText) {}

void CxShadeButton::PreSubclassWindow() {
  const DWORD style = GetStyle();
  m_bFlat = (style & BS_FLAT) != 0;
  m_bPushLike = (style & BS_PUSHLIKE) != 0;
  SetTextAlignment(style & (BS_LEFT | BS_RIGHT | BS_CENTER));

  // Bit tests on the button type: every type containing the auto check box bits
  // counts as a check box, then every one containing the auto radio bits as a radio.
  const DWORD type = style & 0xFFFF;
  if ((type & BS_AUTOCHECKBOX) == BS_AUTOCHECKBOX) {
    m_nKind = CheckBox;
  } else if ((type & BS_AUTORADIOBUTTON) == BS_AUTORADIOBUTTON) {
    m_nKind = RadioButton;
  } else {
    m_nKind = PushButton;
    m_bPushLike = true;
  }
  if (!m_bPushLike) m_nBorder = 0;

  m_dpi = WindowDpi(m_hWnd);
  CButton::PreSubclassWindow();
  ModifyStyle(0, BS_OWNERDRAW);
}

void CxShadeButton::SetDpi(int dpi) {
  m_dpi = dpi;
  if (m_bHasTextFont) CreateTextFont();
  if (m_iconIds.normal != 0) SetIcon(m_iconIds.normal, m_iconIds.alignment, m_iconIds.disabled, m_iconIds.hover);
  if (m_bHasLook) SetShadeEffect(m_look);
  InvalidateAll();
}

int CxShadeButton::FocusMargin() const { return ScaleToDpi(m_FocusRectMargin, m_dpi); }

void CxShadeButton::SetTextAlignment(UINT alignment) {
  switch (alignment) {
    case BS_LEFT:
      m_nTextFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
      break;
    case BS_RIGHT:
      m_nTextFormat = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
      break;
    default:
      m_nTextFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
      break;
  }
}

void CxShadeButton::SetShadeEffect(const ShadeButtonLook& look) {
  m_look = look;
  m_bHasLook = true;
  CRect window;
  GetWindowRect(&window);
  MakeShadeButtonImages(m_images, look, window.Width(), window.Height(), FocusMargin());
}

void CxShadeButton::SetIcon(UINT iconId, UINT alignment, UINT disabledIconId, UINT hoverIconId) {
  m_iconIds = IconIds{iconId, alignment, disabledIconId, hoverIconId};
  m_iconHover.Reset();
  m_iconDisabled.Reset();
  m_icon.Reset(LoadIconForDpi(iconId, m_dpi));
  if (!m_icon.Get()) return;

  // The box is twice the centred hot spot: the icon's own size.
  ICONINFO info{};
  ::GetIconInfo(m_icon.Get(), &info);
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  const int xHot = static_cast<int>(info.xHotspot);
  const int yHot = static_cast<int>(info.yHotspot);
  m_rcIconBox = RECT{0, 0, 2 * xHot, 2 * yHot};

  CRect window;
  GetWindowRect(&window);
  const int dy = std::max(window.Height() / 2 - yHot, 0);
  if (alignment == BS_LEFT) {
    m_nIconAlignment = BS_LEFT;
    ::OffsetRect(&m_rcIconBox, FocusMargin() + ScaleToDpi(4, m_dpi), dy);
  } else {
    m_nIconAlignment = BS_CENTER;
    ::OffsetRect(&m_rcIconBox, std::max(window.Width() / 2 - xHot, 0), dy);
  }

  if (hoverIconId != 0) m_iconHover.Reset(LoadIconForDpi(hoverIconId, m_dpi));
  if (disabledIconId != 0) m_iconDisabled.Reset(LoadIconForDpi(disabledIconId, m_dpi));
}

COLORREF CxShadeButton::SetTextColors(COLORREF normal, COLORREF hover) {
  const COLORREF previous = m_crText;
  m_crText = normal;
  m_crTextHover = hover;
  return previous;
}

const char* CxShadeButton::EffectiveToolTipText() const {
  return m_bChecked && !m_strToolTipChecked.IsEmpty() ? m_strToolTipChecked : m_strToolTip;
}

void CxShadeButton::SetToolTipTexts(const CString& text, const CString& textWhileChecked) {
  m_strToolTip = text;
  m_strToolTipChecked = textWhileChecked;
  if (m_tooltip.m_hWnd) {
    m_tooltip.UpdateTipText(EffectiveToolTipText(), this);
    m_tooltip.UpdateTipText(EffectiveToolTipText(), this, kFocusToolId);
    return;
  }
  if (m_tooltip.Create(this) && m_tooltip.AddTool(this, EffectiveToolTipText()) &&
      m_tooltip.AddTrackingTool(this, EffectiveToolTipText(), kFocusToolId)) {
    m_tooltip.Activate(true);
    m_tooltip.SetMaxTipWidth(300);
  } else {
    m_tooltip.DestroyWindow();  // no tooltip at all; the next call tries again
  }
}

bool CxShadeButton::SetTextFont(const CString& face, int height, int weight, bool italic, bool underline) {
  m_bHasTextFont = true;
  ::lstrcpynA(m_logFont.lfFaceName, face, LF_FACESIZE);
  m_logFont.lfHeight = height;
  m_logFont.lfWeight = weight;
  m_logFont.lfItalic = italic;
  m_logFont.lfUnderline = underline;
  return CreateTextFont();
}

bool CxShadeButton::CreateTextFont() {
  LOGFONTA scaled = m_logFont;
  scaled.lfHeight = ScaleToDpi(scaled.lfHeight, m_dpi);
  m_fontText.DeleteObject();
  return m_fontText.CreateFontIndirect(&scaled);
}

void CxShadeButton::RelayToToolTip(UINT msg, WPARAM wp, LPARAM lp) {
  if (!m_tooltip.m_hWnd) return;
  MSG relayed{m_hWnd, msg, wp, lp, 0, POINT{LOWORD(lp), HIWORD(lp)}};
  m_tooltip.RelayEvent(&relayed);
}

void CxShadeButton::UpdateFocusToolTip() {
  if (!m_tooltip.m_hWnd) return;
  const bool show = ::GetFocus() == m_hWnd && KeyboardCuesOf(m_hWnd).focus &&
                    ::IsWindowVisible(::GetAncestor(m_hWnd, GA_ROOT)) && *EffectiveToolTipText();
  CRect window;
  GetWindowRect(&window);
  m_tooltip.Track(this, kFocusToolId, show, POINT{window.left, window.bottom + 2});
}

void CxShadeButton::SetSpokenName(const char* name, const char* description) {
  m_bCaptionDrawn = false;
  m_strDescription = description;
  SetWindowText(name);
}

std::string CxShadeButton::AccessibleName() const {
  CString text;
  GetWindowText(text);
  return WithoutAccessKey(text);
}

bool CxShadeButton::PointIsOverMe(CPoint clientPoint) const {
  ClientToScreen(&clientPoint);
  return ::WindowFromPoint(clientPoint) == m_hWnd;
}

void CxShadeButton::ToggleFromUser() { SendMessage(BM_SETCHECK, m_nKind == CheckBox ? !m_bChecked : 1); }

LRESULT CxShadeButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (LRESULT answered = 0; m_accessible.Handle(m_hWnd, *this, msg, wp, lp, answered)) return answered;
  switch (msg) {
    case WM_SHADEBUTTON_GROUP_UNCHECK:
      return OnGroupUncheck();
    case BM_SETCHECK:
      return OnSetCheck(wp);
    case BM_GETCHECK:
      return m_bChecked ? BST_CHECKED : BST_UNCHECKED;
    case WM_SYSCOLORCHANGE:
      if (m_bHasLook) SetShadeEffect(m_look);
      InvalidateAll();
      return CButton::WindowProc(msg, wp, lp);
    case WM_UPDATEUISTATE: {  // keyboard cues shown or hidden: the focus and the access key look different
      const LRESULT result = CButton::WindowProc(msg, wp, lp);
      InvalidateAll();
      UpdateFocusToolTip();
      return result;
    }
    case WM_SETFOCUS: {
      const LRESULT result = CButton::WindowProc(msg, wp, lp);
      UpdateFocusToolTip();
      return result;
    }
    default:
      return CButton::WindowProc(msg, wp, lp);
  }
}

BOOL CxShadeButton::OnEraseBkgnd(CDC* /*dc*/) { return TRUE; }  // DrawItem covers every pixel

void CxShadeButton::OnLButtonDown(UINT /*flags*/, CPoint point) {
  RelayToToolTip(WM_LBUTTONDOWN, 0, MAKELPARAM(point.x, point.y));
  if (m_bHover) {
    TRACKMOUSEEVENT cancel{sizeof(cancel), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
    if (::_TrackMouseEvent(&cancel)) m_bHover = false;
  }
  Default();
  m_bMouseDown = true;
}

void CxShadeButton::OnLButtonUp(UINT /*flags*/, CPoint point) {
  if (m_nKind != PushButton && PointIsOverMe(point) && m_bMouseDown) ToggleFromUser();
  if (m_tooltip.m_hWnd) m_tooltip.Update();
  RelayToToolTip(WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
  m_bMouseDown = false;
  Default();
}

void CxShadeButton::OnMouseMove(UINT /*flags*/, CPoint point) {
  RelayToToolTip(WM_MOUSEMOVE, 0, MAKELPARAM(point.x, point.y));
  if (m_bMouseDown && HasCapture()) {
    // While pressing, the pushed look follows whether the pointer is over the button.
    const bool over = PointIsOverMe(point);
    if (((GetState() & BST_PUSHED) != 0) != over) {
      SendMessage(BM_SETSTATE, over);
      InvalidateAll();
    }
  } else if (!m_bHover) {
    TRACKMOUSEEVENT leave{sizeof(leave), TME_LEAVE, m_hWnd, 0};
    if (::_TrackMouseEvent(&leave)) {
      m_bHover = true;
      InvalidateAll();
    }
  }
  Default();
}

void CxShadeButton::OnLButtonDblClk(UINT flags, CPoint point) {
  // A double click is a second press; the system's double-click handling is skipped.
  SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

void CxShadeButton::OnKillFocus(HWND /*newFocus*/) {
  if (m_tooltip.m_hWnd) m_tooltip.Track(this, kFocusToolId, false);
  if (HasCapture()) {
    ::ReleaseCapture();
    m_bMouseDown = false;
  }
  Default();
}

void CxShadeButton::OnKeyDown(UINT key, UINT /*repeat*/, UINT /*flags*/) {
  if (m_nKind != PushButton && key == VK_SPACE) ToggleFromUser();
  Default();
}

void CxShadeButton::OnMouseLeave() {
  m_bHover = false;
  InvalidateAll();
}

LRESULT CxShadeButton::OnGroupUncheck() {
  if (m_bChecked) {
    m_bChecked = false;
    if (m_tooltip.m_hWnd) m_tooltip.UpdateTipText(m_strToolTip, this);
    InvalidateAll();
  }
  return 0;
}

LRESULT CxShadeButton::OnSetCheck(WPARAM check) {
  m_bChecked = check != 0 && m_nKind != PushButton;
  if (m_nKind == RadioButton && m_bChecked) {
    HWND parent = ::GetParent(m_hWnd);
    for (HWND item = ::GetNextDlgGroupItem(parent, m_hWnd, FALSE); item && item != m_hWnd;
         item = ::GetNextDlgGroupItem(parent, item, FALSE)) {
      ::PostMessageA(item, WM_SHADEBUTTON_GROUP_UNCHECK, 0, 0);
    }
  }
  if (m_tooltip.m_hWnd) {
    m_tooltip.Pop();
    m_tooltip.UpdateTipText(EffectiveToolTipText(), this);
  }
  InvalidateAll();
  return 0;
}

bool CxShadeButton::PushedStateFollowsPointer() {
  POINT cursor;
  if (!m_bMouseDown || !HasCapture() || !::GetCursorPos(&cursor)) return false;
  const bool over = ::WindowFromPoint(cursor) == m_hWnd;
  const bool pushed = (GetState() & BST_PUSHED) != 0;
  if (over == pushed) return false;
  SendMessage(BM_SETSTATE, over);
  return true;
}

ShadeButtonFace CxShadeButton::Face(const char* caption) const {
  ShadeButtonFace face;
  const bool highContrast = HighContrastOn();
  face.images = highContrast ? nullptr : &m_images;
  face.caption = caption;
  face.font = m_fontText;
  face.textFormat = m_nTextFormat;
  face.textColour = highContrast ? ::GetSysColor(COLOR_BTNTEXT) : m_crText;
  face.hoverTextColour = highContrast ? ::GetSysColor(COLOR_BTNTEXT) : m_crTextHover;
  face.icon = m_icon.Get();
  face.hoverIcon = m_iconHover.Get();
  face.disabledIcon = m_iconDisabled.Get();
  face.iconBox = m_rcIconBox;
  face.iconAlignment = m_nIconAlignment;
  face.focusMargin = FocusMargin();
  face.border = m_nBorder;
  face.flat = m_bFlat;
  face.pushLike = m_bPushLike;
  return face;
}

void CxShadeButton::DrawItem(DRAWITEMSTRUCT* dis) {
  // While pressing, first bring the pushed state in line with the pointer; the
  // state change paints again.
  if (PushedStateFollowsPointer()) return;
  CString caption;
  if (m_bCaptionDrawn) GetWindowText(caption);
  const KeyboardCues cues = KeyboardCuesOf(m_hWnd);
  PaintShadeButton(dis->hDC, dis->rcItem, Face(caption),
                   ShadeButtonState{dis->itemState, m_bHover, m_bChecked, cues.focus, cues.accessKeys});
}
