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

void CShadedDialog::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  PaintShadedBackground(dc, m_Background, m_effect, client);
}

HBRUSH CShadedDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // A link label picks its own text colour in the default handling.
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (!IsLabel(wnd->GetDlgCtrlID())) return brush;
  if (HighContrastOn()) dc->SetTextColor(LabelTextColour(0));
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

LRESULT CShadedDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = CDialog::WindowProc(msg, wp, lp);
  if (msg == WM_DPICHANGED) {
    // After the system has laid the template out anew (Windows 10 1703 and
    // later) and given the dialog its font at the new DPI.
    const RECT& suggested = *reinterpret_cast<const RECT*>(lp);
    SetWindowPos(nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    OnDpiApplied(LOWORD(wp));
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  if (msg == WM_SYSCOLORCHANGE || msg == WM_SETTINGCHANGE) ShowSystemLookChange(*this);
  return result;
}
