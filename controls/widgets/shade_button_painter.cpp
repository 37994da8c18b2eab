#include "controls/widgets/shade_button_painter.h"

#include <string>

#include "controls/widgets/keyboard_cues.h"
#include "winlib/gdi.h"

namespace {

void DrawIcon(HDC dc, HICON icon, const RECT& box, UINT flags) {
  ::DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, box.left, box.top, box.right - box.left,
               box.bottom - box.top, flags);
}

// The image drawn 1:1 at (x, y), or the button-face colour over the whole
// item when there is no image.
void DrawBackground(CDC& dc, const CPackedDib* image, int x, int y, const RECT& item) {
  if (image && image->HasPixels())
    image->Draw(dc, x, y);
  else
    dc.FillSolidRect(item, ::GetSysColor(COLOR_BTNFACE));
}

// Between the focus margins, beside a left icon or below a centred one.
CRect CaptionRect(const RECT& item, const ShadeButtonFace& face) {
  const int margin = face.focusMargin;
  CRect text(item.left + margin + 2, item.top, item.right - margin - 2, item.bottom);
  if (!face.icon) return text;
  if (face.iconAlignment == BS_LEFT) {
    text.left += face.iconBox.right - face.iconBox.left;
  } else {
    text.top += face.iconBox.bottom;
    text.bottom -= margin + 1;
  }
  return text;
}

// Greyed, with an engraved caption: a highlight copy now, the grey text one
// pixel up and left by the caller.
void PaintDisabled(CDC& dc, const CRect& item, CRect& text, const ShadeButtonFace& face) {
  DrawBackground(dc, face.images ? &face.images->disabled : nullptr, 0, 0, item);
  if (face.disabledIcon)
    DrawIcon(dc, face.disabledIcon, face.iconBox, DST_ICON);
  else if (face.icon)
    DrawIcon(dc, face.icon, face.iconBox, DST_ICON | DSS_DISABLED);
  if (face.border && !face.flat) {
    CRect edge = item;
    dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
  }
  dc.SetTextColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
  dc.DrawText(face.caption, &text, face.textFormat);
  text.OffsetRect(-1, -1);
  dc.SetTextColor(::GetSysColor(COLOR_GRAYTEXT));
}

// Pressed or checked: the pressed image inside the border, a sunken frame.
void PaintPressed(CDC& dc, const CRect& item, CRect& text, const ShadeButtonFace& face) {
  DrawBackground(dc, face.images ? &face.images->pressed : nullptr, face.border, face.border, item);
  if (face.icon) {
    CRect box = face.iconBox;
    if (face.pushLike) box.OffsetRect(1, 1);
    DrawIcon(dc, face.icon, box, DST_ICON);
  }
  if (face.pushLike) text.OffsetRect(1, 1);
  if (!face.border) return;
  if (face.flat) {
    dc.Draw3dRect(item, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
  } else {
    CRect edge = item;
    dc.DrawEdge(&edge, EDGE_SUNKEN, BF_RECT);
  }
}

// At rest or under the pointer. A default button's frame is two edges deep:
// frame shrinks by the outer one.
void PaintNormal(CDC& dc, CRect& frame, const ShadeButtonFace& face, bool hover, bool isDefault) {
  const CPackedDib* image = nullptr;
  if (face.images && face.images->normal.HasPixels())
    image = hover && face.images->hover.HasPixels() ? &face.images->hover : &face.images->normal;
  DrawBackground(dc, image, 0, 0, frame);
  if (HICON icon = hover && face.hoverIcon ? face.hoverIcon : face.icon) DrawIcon(dc, icon, face.iconBox, DST_ICON);
  if (!face.border || (face.flat && !hover)) return;
  if (isDefault) {
    dc.DrawEdge(&frame, EDGE_SUNKEN, BF_RECT);
    frame.DeflateRect(1, 1);
    dc.DrawEdge(&frame, EDGE_RAISED, BF_RECT);
  } else if (face.flat) {
    dc.Draw3dRect(frame, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW));
  } else {
    dc.DrawEdge(&frame, EDGE_RAISED, BF_RECT);
  }
}

// The two prepared dotted lines, at the focus margin inside frame.
void PaintFocusLines(CDC& dc, CRect frame, const ShadeButtonFace& face) {
  if (!face.images) return;
  frame.DeflateRect(face.focusMargin, face.focusMargin);
  face.images->focusHorizontal.Draw(dc, frame.left + 1, frame.top);
  face.images->focusHorizontal.Draw(dc, frame.left + 1, frame.bottom);
  face.images->focusVertical.Draw(dc, frame.left, frame.top + 1);
  face.images->focusVertical.Draw(dc, frame.right, frame.top + 1);
}

// A dotted rectangle at the focus margin inside frame, in the caption colour:
// where the faint focus lines go, but legible against the face.
void PaintFocusCue(CDC& dc, CRect frame, const ShadeButtonFace& face) {
  frame.DeflateRect(face.focusMargin, face.focusMargin);
  const COLORREF colour = ::GetSysColor(COLOR_BTNTEXT);
  for (int x = frame.left; x <= frame.right; x += 2) {
    ::SetPixelV(dc, x, frame.top, colour);
    ::SetPixelV(dc, x, frame.bottom, colour);
  }
  for (int y = frame.top; y <= frame.bottom; y += 2) {
    ::SetPixelV(dc, frame.left, y, colour);
    ::SetPixelV(dc, frame.right, y, colour);
  }
}

}  // namespace

void PaintShadeButton(HDC target, const RECT& item, const ShadeButtonFace& shown, const ShadeButtonState& state) {
  ShadeButtonFace face = shown;
  const std::string plainCaption = WithoutAccessKey(shown.caption);
  if (!state.acceleratorCues) {
    face.caption = plainCaption.c_str();
    face.textFormat |= DT_NOPREFIX;
  }
  CRect frame = item;
  const int cx = frame.Width();
  const int cy = frame.Height();
  CMemoryDC memory;
  if (!memory.Create(target, cx, cy)) return;
  memory.SetBkMode(TRANSPARENT);
  memory.SelectObject(face.font ? static_cast<HGDIOBJ>(face.font) : ::GetStockObject(DEFAULT_GUI_FONT));

  CRect text = CaptionRect(item, face);
  if (state.itemState & ODS_DISABLED) {
    PaintDisabled(memory, frame, text, face);
  } else {
    if ((state.itemState & ODS_SELECTED) || state.checked)
      PaintPressed(memory, frame, text, face);
    else
      PaintNormal(memory, frame, face, state.hover, (state.itemState & ODS_DEFAULT) != 0);
    if ((state.itemState & ODS_FOCUS) && face.focusMargin > 0) {
      if (state.focusCues)
        PaintFocusCue(memory, frame, face);
      else
        PaintFocusLines(memory, frame, face);
    }
    memory.SetTextColor(state.hover ? face.hoverTextColour : face.textColour);
  }
  memory.DrawText(face.caption, &text, face.textFormat);
  ::BitBlt(target, 0, 0, cx, cy, memory, 0, 0, SRCCOPY);
}
