#pragma once
// CxShadeButton: an owner-drawn button painted from prepared shade images, with
// an optional icon (its own pictures for hover and disabled), a caption in two
// colours, a hover look driven by leave notifications, a tooltip with one text
// for the normal and one for the checked state, and check-box and radio
// behaviour of its own (owner-draw switches the system's off). Every paint is
// composed off-screen and copied in one BitBlt. Screen readers find a push
// button named by its caption, or for a picture button by the name it is
// given, with an optional description. While it has the focus and the
// window shows keyboard cues, its tooltip shows below it. In high contrast it
// draws the system's flat button face and text colour instead of its images;
// on WM_SYSCOLORCHANGE it builds its images anew from the system's colours.

#include <windows.h>

#include <cstdint>

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/accessible_control.h"
#include "controls/widgets/shade_button_painter.h"
#include "winlib/controls.h"

// Posted by a shaded radio button that becomes checked to the other controls of its group.
constexpr UINT WM_SHADEBUTTON_GROUP_UNCHECK = 0x0500;

class CxShadeButton : public CButton, private AccessibleSource {
 public:
  enum Kind : std::int32_t { PushButton = 0, CheckBox = 2, RadioButton = 4 };

  CxShadeButton();

  // Builds the normal, hover, pressed and disabled images and the focus lines
  // for the current window size. Does not repaint.
  void SetShadeEffect(const ShadeButtonLook& look);
  // Icons from resource ids (0: none for the disabled and the hover icon);
  // alignment BS_LEFT or anything else for centred. Does not repaint.
  void SetIcon(UINT iconId, UINT alignment = BS_CENTER, UINT disabledIconId = 0, UINT hoverIconId = 0);
  // Returns the previous normal colour.
  COLORREF SetTextColors(COLORREF normal, COLORREF hover);
  void SetToolTipTexts(const CString& text, const CString& textWhileChecked);
  // Caption font, its height in pixels at 96 DPI; false when it could not be
  // made (the stock GUI font is used then).
  bool SetTextFont(const CString& face, int height, int weight, bool italic, bool underline);
  void SetTextAlignment(UINT alignment);
  void RelayToToolTip(UINT msg, WPARAM wp, LPARAM lp);
  // For a button that shows a picture instead of a caption: its name for
  // screen readers, kept as the window's text (which the standard
  // descriptions read) but not drawn, and a description ("": none).
  void SetSpokenName(const char* name, const char* description = "");
  // The window moved to a display of another scale: the caption font, the
  // icons, the focus margin and the images are made anew for dpi.
  void SetDpi(int dpi);

  // The tooltip's tool that shows while the button has keyboard focus.
  static constexpr UINT_PTR kFocusToolId = 2;

  std::int16_t m_FocusRectMargin = kDefaultFocusMargin;  // pixels at 96 DPI

 protected:
  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
  BOOL OnEraseBkgnd(CDC* dc) override;
  void OnLButtonDown(UINT flags, CPoint point) override;
  void OnLButtonUp(UINT flags, CPoint point) override;
  void OnMouseMove(UINT flags, CPoint point) override;
  void OnLButtonDblClk(UINT flags, CPoint point) override;
  void OnKillFocus(HWND newFocus) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnMouseLeave() override;
  LRESULT OnGroupUncheck();
  LRESULT OnSetCheck(WPARAM check);

 private:
  int FocusMargin() const;  // m_FocusRectMargin at the window's DPI
  bool CreateTextFont();    // m_logFont at the window's DPI
  LONG AccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
  std::string AccessibleName() const override;
  std::string AccessibleDescription() const override { return std::string(m_strDescription); }
  std::string AccessibleDefaultAction() const override { return "Press"; }
  void DoAccessibleDefaultAction() override { ::PostMessageA(m_hWnd, BM_CLICK, 0, 0); }
  const char* EffectiveToolTipText() const;
  void ToggleFromUser();  // the check a click or the space key gives
  bool PointIsOverMe(CPoint clientPoint) const;
  void InvalidateAll() { Invalidate(true); }
  // Shows the focus tooltip when the button has the focus, the keyboard
  // cues show and its window is on the screen; hides it otherwise.
  void UpdateFocusToolTip();
  // While pressing: sets the pushed state to whether the pointer is over the
  // button; true when it changed (a new paint follows).
  bool PushedStateFollowsPointer();
  // What the painter needs of this button besides its state.
  ShadeButtonFace Face(const char* caption) const;

  CFont m_fontText;
  LOGFONTA m_logFont{};  // its height at 96 DPI
  bool m_bHasTextFont = false;
  CString m_strToolTip;
  CString m_strToolTipChecked;
  bool m_bChecked = false;
  bool m_bPushLike = false;
  Kind m_nKind = PushButton;
  ShadeButtonImages m_images;
  bool m_bHover = false;
  bool m_bMouseDown = false;
  CToolTipCtrl m_tooltip;
  COLORREF m_crText;
  COLORREF m_crTextHover;
  std::int32_t m_nBorder = 1;
  struct IconIds {
    UINT normal, alignment, disabled, hover;
  };
  IconIds m_iconIds{};         // what SetIcon was given, to load again at another DPI
  int m_dpi = 96;              // the window's, set when it is subclassed
  CIconHandle m_icon;          // also the pressed icon
  CIconHandle m_iconHover;     // none: the normal icon shows under the pointer too
  CIconHandle m_iconDisabled;  // none: the system greys the normal icon
  RECT m_rcIconBox{};
  UINT m_nTextFormat = DT_CENTER;
  UINT m_nIconAlignment = BS_CENTER;
  bool m_bFlat = false;
  bool m_bHasLook = false;  // m_look was set: the images can be built anew
  ShadeButtonLook m_look{};
  bool m_bCaptionDrawn = true;  // false: the text is a spoken name only
  CString m_strDescription;
  AccessibleHolder m_accessible;
};
