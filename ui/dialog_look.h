#pragma once
// What the dialogs draw the same way: their label fonts and their shaded
// background, rendered anew at the client size on every paint; and the
// About box's look, which the sites dialog shares.

#include "controls/drawing/packed_dib.h"
#include "controls/drawing/shade_effects.h"
#include "winlib/afx.h"

// An antialiased ANSI font of cell height `height` pixels at 96 DPI, scaled
// to dpi, and weight `weight`, with every other attribute at its default;
// false when it could not be made.
bool CreateLabelFont(CFont& font, const char* face, int height, int weight, int dpi);

// Renders `effect` into `background` at the size of `client` and copies it to
// dc through an off-screen bitmap in one BitBlt; nothing of the off-screen
// surface outlives the call.
// In high contrast it fills client with the system's window colour instead.
void PaintShadedBackground(CDC& dc, CPackedDib& background, ShadeEffect effect, const CRect& client);

// Text of a label that shows straight on the background: `colour`, or the
// system's window text colour in high contrast.
COLORREF LabelTextColour(COLORREF colour);

// A change of the system's colours or of high contrast (WM_SYSCOLORCHANGE,
// WM_SETTINGCHANGE) told to every control of dialog, which is repainted whole.
void ShowSystemLookChange(CWnd& dialog);

// A dialog in the About box's look: the shaded `effect` behind everything,
// the labels IsLabel names showing their text straight on it, and the look
// following the system's colours, high contrast and the monitor's DPI.
class CShadedDialog : public CDialog {
 public:
  CShadedDialog(UINT templateId, CWnd* parent, ShadeEffect effect) : CDialog(templateId, parent), m_effect(effect) {}

 protected:
  // Whether control `id` is a label that shows its text on the background.
  virtual bool IsLabel(int id) const = 0;
  // After a move to a monitor of another DPI, once the system has laid the
  // template out anew: what the dialog sizes in pixels itself follows here.
  virtual void OnDpiApplied(int /*dpi*/) {}

  void OnPaint() override;
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) override;
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

  CPackedDib m_Background;

 private:
  ShadeEffect m_effect;
};
