#pragma once
// How a shaded button looks, apart from its window: the button gathers what
// it shows (images, icons, caption, border) and its state for each
// WM_DRAWITEM and hands them here. Everything is composed off-screen and
// copied to the target in one BitBlt.

#include <windows.h>

#include "controls/drawing/shade_effects.h"

// What the button shows, whatever state it is in.
struct ShadeButtonFace {
  const ShadeButtonImages* images = nullptr;  // nullptr or empty: the button-face colour instead
  const char* caption = "";
  HFONT font = nullptr;  // nullptr: the stock GUI font
  UINT textFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF hoverTextColour = RGB(0, 0, 0);
  HICON icon = nullptr;          // also the pressed icon
  HICON hoverIcon = nullptr;     // nullptr: icon
  HICON disabledIcon = nullptr;  // nullptr: icon, greyed by the system
  RECT iconBox{};
  UINT iconAlignment = BS_CENTER;  // BS_LEFT: caption beside the icon, else below it
  int focusMargin = kDefaultFocusMargin;
  int border = 1;  // 0: no border, and the pressed image is not offset
  bool flat = false;
  bool pushLike = true;  // pressed, icon and caption move one pixel down and right
};

// The state WM_DRAWITEM and the button's own flags describe.
struct ShadeButtonState {
  UINT itemState = 0;  // ODS_* of DRAWITEMSTRUCT
  bool hover = false;
  bool checked = false;  // draws as pressed
  // The window shows keyboard cues (WM_QUERYUISTATE): with focusCues the focus
  // shows as a dotted rectangle in the caption colour, with acceleratorCues
  // the caption's access key is underlined. Without them the focus shows as
  // the images' faint focus lines and the access key is not marked.
  bool focusCues = false;
  bool acceleratorCues = false;
};

// Paints the button of rectangle item into target, at target's (0, 0).
void PaintShadeButton(HDC target, const RECT& item, const ShadeButtonFace& face, const ShadeButtonState& state);
