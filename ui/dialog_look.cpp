#include "ui/dialog_look.h"

#include "controls/widgets/dpi.h"
#include "controls/widgets/high_contrast.h"

COLORREF LabelTextColour(COLORREF colour) { return HighContrastOn() ? ::GetSysColor(COLOR_WINDOWTEXT) : colour; }

void ShowSystemLookChange(CWnd& dialog) {
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    ::SendMessageA(child, WM_SYSCOLORCHANGE, 0, 0);
  dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool CreateLabelFont(CFont& font, const char* face, int height, int weight, int dpi) {
  return font.CreateFont(ScaleToDpi(height, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                         face);
}

void PaintShadedBackground(CDC& dc, CPackedDib& background, ShadeEffect effect, const CRect& client) {
  if (HighContrastOn()) {
    dc.FillSolidRect(client, ::GetSysColor(COLOR_WINDOW));
    return;
  }
  const int width = client.Width();
  const int height = client.Height();
  MakeShadeBitmap(background, effect, width, height);

  CMemoryDC memory;
  if (!memory.Create(dc, width, height)) return;
  background.Draw(memory, 0, 0);
  dc.BitBlt(0, 0, width, height, memory, 0, 0, SRCCOPY);
}
