#pragma once
// CStaticHyperLink: a static text control turned into a link. Attached, it
// underlines its text, shows the hand pointer, changes colour while the
// pointer is over it (holding the mouse capture to see it leave), carries an
// optional tooltip, and on a click either opens its address or tells its
// parent with WM_LINK_CLICKED. The static control still draws the text; the
// link only picks font, colours and a hollow background through the reflected
// control-colour message.
//
// With WS_TABSTOP it is also a keyboard control: Enter and Space activate it
// as a click does (through the parent's STN_CLICKED, as a click goes), and
// while it has the focus it shows a focus rectangle around its text, once the
// window shows keyboard cues (UISF_HIDEFOCUS clear), as standard controls do.
// Screen readers find a link: its text as name and "Open" as default action.
//
// Visited links are not drawn differently: a link looks the same before and
// after a click, in the colours its dialog chose for it.

#include <windows.h>

#include "controls/widgets/accessible_control.h"
#include "winlib/controls.h"

// Sent to the parent of a notifying link: wParam the link's control id, lParam 0.
constexpr UINT WM_LINK_CLICKED = WM_USER + 101;

class CStaticHyperLink : public CStatic, private AccessibleSource {
 public:
  static constexpr UINT_PTR kToolId = 1001;
  // The colours a link has until its owner chooses others.
  static constexpr COLORREF kDefaultLinkColour = RGB(240, 255, 220);
  static constexpr COLORREF kDefaultHoverColour = RGB(255, 0, 0);

  CStaticHyperLink() = default;

  void SetURL(const CString& address) { m_strURL = address; }
  void SetLinkColor(COLORREF colour) { m_crLink = colour; }
  void SetHoverColor(COLORREF colour) { m_crHover = colour; }
  void SetToolTipEnabled(bool enabled) { m_bToolTipEnabled = enabled; }
  // Sets the tooltip's text when the tooltip is enabled; otherwise does nothing.
  void SetToolTipText(const char* text);
  void SetNotifyParent(bool notify) { m_bNotifyParent = notify; }
  // Shows its text in an underlined copy of font (the stock GUI font when null),
  // as it does from the start with the font its dialog gave it.
  void UseUnderlinedCopyOf(HFONT font);

  // Hands every message to the tooltip first, so it sees the mouse.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void PreSubclassWindow() override;
  void OnMouseMove(UINT flags, CPoint point) override;
  BOOL OnSetCursor(HWND wnd, UINT hitTest, UINT message) override;
  BOOL OnCommandReflect(UINT notifyCode) override;
  HBRUSH CtlColor(CDC* dc, UINT ctlColor) override;
  void OnClicked();
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  // Whether a key message is Enter or Space, the keys that activate the link.
  static bool IsActivationKey(const MSG* msg);
  bool ShowsFocus() const;
  // The text's box inside the client area, one pixel around it.
  RECT FocusBox() const;
  void PaintFocus();
  LONG AccessibleRole() const override { return ROLE_SYSTEM_LINK; }
  std::string AccessibleName() const override;
  std::string AccessibleDefaultAction() const override { return "Open"; }
  // As a click: through the parent, later, so that the caller does not wait for a page or a box.
  void DoAccessibleDefaultAction() override;

  // Repaints the parent behind the link, then the link: the background it
  // does not draw itself, where a focus rectangle may have been.
  void RedrawWithBackground();

  void RedrawNow() { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

  bool m_bNotifyParent = false;
  HCURSOR m_hLinkCursor = nullptr;  // the system's shared hand cursor, never destroyed
  bool m_bToolTipEnabled = false;
  bool m_bHovering = false;
  CFont m_fontLink;
  CToolTipCtrl m_tooltip;
  AccessibleHolder m_accessible;
  CString m_strURL;
  COLORREF m_crHover = kDefaultHoverColour;
  COLORREF m_crLink = kDefaultLinkColour;
};
