// The shaded button on a real dialog: classification, checking, tooltips,
// icons and the looks DrawItem composes for each state, read back from pixels.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/controls/widgets/widget_host.h"
#include "tests/support/handle_ledger.h"
#include "tests/support/tool_tips.h"

namespace {

// Where SetIcon(..., BS_CENTER, ...) puts a 32 x 32 icon: centred in the window.
RECT CentredIconBox(CxShadeButton& button) {
  CRect window;
  button.GetWindowRect(&window);
  const int left = window.Width() / 2 - 16, top = window.Height() / 2 - 16;
  return {left, top, left + 32, top + 32};
}

// The check state as the button answers BM_GETCHECK.
bool Checked(const CxShadeButton& button) { return button.SendMessage(BM_GETCHECK) == BST_CHECKED; }

// The gaps between the caption's ink and the canvas's edges; all -1 without ink.
RECT InkGaps(const PixelCanvas& canvas, COLORREF ink) {
  RECT gaps{-1, -1, -1, -1};
  for (int y = 0; y < canvas.Height(); ++y)
    for (int x = 0; x < canvas.Width(); ++x)
      if (canvas.At(x, y) == ink) {
        if (gaps.left < 0 || x < gaps.left) gaps.left = x;
        if (gaps.top < 0) gaps.top = y;
        if (gaps.right < 0 || canvas.Width() - 1 - x < gaps.right) gaps.right = canvas.Width() - 1 - x;
        gaps.bottom = canvas.Height() - 1 - y;
      }
  return gaps;
}

TEST_F(WidgetTest, AttachingClassifiesTheButtonFromItsStyle) {
  enum Kind { Push, CheckBox, Radio };
  struct Row {
    CxShadeButton* button;
    Kind kind;
    bool borderAtRest;  // push-like and not flat
    bool captionCentred;
  };
  const Row rows[] = {
      {&host.m_push, Push, true, true},     {&host.m_check, CheckBox, false, true},
      {&host.m_radio1, Radio, false, true}, {&host.m_pushlike, CheckBox, true, true},
      {&host.m_flat, Push, false, true},    {&host.m_leftText, Push, true, false},
  };
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.button->GetDlgCtrlID());
    CxShadeButton& button = *row.button;
    EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));

    // Only check boxes and radio buttons take a check; space unchecks only a check box.
    button.SendMessage(BM_SETCHECK, BST_CHECKED);
    EXPECT_EQ(Checked(button), row.kind != Push);
    if (row.kind != Push) {
      button.SendMessage(WM_KEYDOWN, VK_SPACE, 0x00390001);
      button.SendMessage(WM_KEYUP, VK_SPACE, 0xC0390001);
      EXPECT_EQ(Checked(button), row.kind == Radio);
    }
    button.SendMessage(BM_SETCHECK, BST_UNCHECKED);

    // No images: the face colour shows wherever no border is drawn.
    auto rest = Render(button, 0);
    EXPECT_EQ(rest->At(0, 0) != face, row.borderAtRest);

    // The caption on one line, centred vertically, and across or from the left margin.
    const RECT gaps = InkGaps(*rest, ::GetSysColor(COLOR_BTNTEXT));
    ASSERT_GE(gaps.left, 0);
    EXPECT_LE(std::abs(gaps.top - gaps.bottom), 4);
    if (row.captionCentred) {
      EXPECT_LE(std::abs(gaps.left - gaps.right), 8);
    } else {
      EXPECT_LE(gaps.left, button.m_FocusRectMargin + 2);
      EXPECT_GT(gaps.right, gaps.left + 20);
    }
  }
}

TEST_F(WidgetTest, OnlyCheckBoxesAndRadioButtonsCanBeChecked) {
  host.m_push.SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(host.m_push.SendMessage(BM_GETCHECK), BST_UNCHECKED);
  host.m_check.SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(host.m_check.SendMessage(BM_GETCHECK), BST_CHECKED);
  host.m_check.SendMessage(BM_SETCHECK, BST_UNCHECKED);
  EXPECT_EQ(host.m_check.SendMessage(BM_GETCHECK), BST_UNCHECKED);
}

TEST_F(WidgetTest, CheckingARadioButtonUnchecksTheRestOfItsGroupOnly) {
  host.m_after.SendMessage(BM_SETCHECK, 1);  // the next group
  for (CxShadeButton* radio : {&host.m_radio1, &host.m_radio3}) {
    radio->SendMessage(BM_SETCHECK, 1);
    Pump();
  }
  EXPECT_FALSE(Checked(host.m_radio1));
  EXPECT_FALSE(Checked(host.m_radio2));
  EXPECT_TRUE(Checked(host.m_radio3));
  EXPECT_TRUE(Checked(host.m_after));

  // The uncheck is posted, so it lands after the check that caused it.
  host.m_radio2.SendMessage(BM_SETCHECK, 1);
  EXPECT_TRUE(Checked(host.m_radio3));
  Pump();
  EXPECT_FALSE(Checked(host.m_radio3));
  EXPECT_TRUE(Checked(host.m_radio2));
}

TEST_F(WidgetTest, CheckBoxTogglesOnReleaseOverItselfOnSpaceAndOnEachPressOfADoubleClick) {
  CxShadeButton& box = host.m_check;
  PointerOver(box);
  box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(box));
  box.SendMessage(WM_LBUTTONUP, 0, Centre(box));
  EXPECT_TRUE(Checked(box));

  box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(box));
  box.SendMessage(WM_LBUTTONUP, 0, Point(-40, -40));  // released elsewhere
  EXPECT_TRUE(Checked(box));

  box.SendMessage(WM_LBUTTONUP, 0, Centre(box));  // a release without a press
  EXPECT_TRUE(Checked(box));

  box.SendMessage(WM_KEYDOWN, VK_SPACE, 0x00390001);
  EXPECT_FALSE(Checked(box));
  box.SendMessage(WM_KEYUP, VK_SPACE, 0xC0390001);

  // Down, up, double click, up: two presses, two toggles.
  box.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(box));
  box.SendMessage(WM_LBUTTONUP, 0, Centre(box));
  box.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, Centre(box));
  box.SendMessage(WM_LBUTTONUP, 0, Centre(box));
  EXPECT_FALSE(Checked(box));

  // A radio button only ever checks itself.
  PointerOver(host.m_radio2);
  for (int i = 0; i < 2; ++i) {
    host.m_radio2.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(host.m_radio2));
    host.m_radio2.SendMessage(WM_LBUTTONUP, 0, Centre(host.m_radio2));
    EXPECT_TRUE(Checked(host.m_radio2));
  }
}

TEST_F(WidgetTest, ToolTipTextFollowsTheCheckState) {
  host.m_check.SetToolTipTexts("Normal", "Checked");
  ASSERT_NE(ToolTipOf(host.m_check), nullptr);
  EXPECT_EQ(ToolTipText(host.m_check), "Normal");
  host.m_check.SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(ToolTipText(host.m_check), "Checked");
  host.m_check.SendMessage(BM_SETCHECK, 0);
  EXPECT_EQ(ToolTipText(host.m_check), "Normal");

  // A radio button unchecked by its group goes back to the normal text.
  host.m_radio1.SetToolTipTexts("One", "One checked");
  host.m_radio1.SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(ToolTipText(host.m_radio1), "One checked");
  host.m_radio2.SendMessage(BM_SETCHECK, 1);
  Pump();
  EXPECT_EQ(ToolTipText(host.m_radio1), "One");

  // Without a checked text the normal one stays; a second call replaces the texts.
  host.m_pushlike.SetToolTipTexts("Only", "");
  host.m_pushlike.SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(ToolTipText(host.m_pushlike), "Only");
  host.m_pushlike.SetToolTipTexts("Again", "Again checked");
  EXPECT_EQ(ToolTipText(host.m_pushlike), "Again checked");
}

TEST_F(WidgetTest, IconBoxIsPlacedLeftOrCentred) {
  struct Row {
    CxShadeButton* button;
    UINT alignment;
  };
  for (const Row row : {Row{&host.m_push, BS_LEFT}, Row{&host.m_push, BS_CENTER}, Row{&host.m_flat, BS_RIGHT}}) {
    SCOPED_TRACE(row.alignment);
    row.button->SetIcon(IDI_RED32, row.alignment, 0, 0);
    CRect window;
    row.button->GetWindowRect(&window);
    const int x = row.alignment == BS_LEFT ? row.button->m_FocusRectMargin + 4 : window.Width() / 2 - 16;
    const int y = window.Height() / 2 - 16;
    // The 32 x 32 red square fills its box and nothing beside it.
    auto canvas = Render(*row.button, 0);
    for (const POINT inside : {POINT{x, y}, POINT{x + 31, y + 31}}) EXPECT_EQ(canvas->At(inside.x, inside.y), kRed);
    for (const POINT beside : {POINT{x - 1, y}, POINT{x, y - 1}, POINT{x + 32, y + 31}, POINT{x + 31, y + 32}})
      EXPECT_NE(canvas->At(beside.x, beside.y), kRed);
  }
}

TEST_F(WidgetTest, IconsFollowHoverDisabledAndPressedStates) {
  CxShadeButton& button = host.m_push;
  button.SetShadeEffect(kShadeButtonLook);
  button.SetIcon(IDI_RED32, BS_CENTER, IDI_BLUE32, IDI_GREEN34);
  const RECT box = CentredIconBox(button);
  const int cx = box.left + 16, cy = box.top + 16;

  auto rest = Render(button, 0);
  EXPECT_EQ(rest->At(cx, cy), kRed);
  EXPECT_NE(rest->At(box.right, box.bottom), kRed);

  button.SendMessage(WM_MOUSEMOVE, 0, Centre(button));
  auto hover = Render(button, 0);
  EXPECT_EQ(hover->At(cx, cy), kGreen);
  EXPECT_NE(hover->At(2, 2), rest->At(2, 2)) << "hover background is the tinted image";
  button.SendMessage(WM_MOUSELEAVE);
  EXPECT_EQ(Render(button, 0)->At(cx, cy), kRed) << "the pointer left: the normal icon again";

  EXPECT_EQ(Render(button, ODS_DISABLED)->At(cx, cy), kBlue);

  // Pressed: the push-like button's icon moves one pixel down and right.
  auto pressed = Render(button, ODS_SELECTED);
  EXPECT_EQ(pressed->At(box.right, box.bottom), kRed);
  EXPECT_NE(pressed->At(box.left, box.top), kRed);

  // Without a disabled icon the normal one is greyed by the system...
  button.SetIcon(IDI_RED32, BS_CENTER, 0, 0);
  EXPECT_NE(Render(button, ODS_DISABLED)->At(cx, cy), kRed);
  // ...and given the same picture as its disabled icon it shows it ungreyed.
  HandleLedger ledger;
  button.SetIcon(IDI_RED32, BS_CENTER, IDI_RED32, 0);
  EXPECT_EQ(ledger.LiveIcons(), 2u) << "one handle each";
  EXPECT_EQ(Render(button, ODS_DISABLED)->At(cx, cy), kRed);
}

TEST_F(WidgetTest, IconsThatCannotBeLoaded) {
  CxShadeButton& button = host.m_push;
  const RECT box = CentredIconBox(button);
  const int cx = box.left + 16, cy = box.top + 16;
  const auto hovered = [&] {
    button.SendMessage(WM_MOUSEMOVE, 0, Centre(button));
    auto canvas = Render(button, 0);
    button.SendMessage(WM_MOUSELEAVE);
    return canvas;
  };

  // The normal icon stands in under the pointer and when pressed; disabled, the system greys it.
  HandleLedger ledger;
  button.SetIcon(IDI_RED32, BS_CENTER, IDD_MISSING, IDD_MISSING);
  EXPECT_EQ(ledger.LiveIcons(), 1u);
  EXPECT_EQ(Render(button, 0)->At(cx, cy), kRed);
  EXPECT_EQ(hovered()->At(cx, cy), kRed);
  EXPECT_EQ(Render(button, ODS_SELECTED)->At(box.right, box.bottom), kRed);
  const COLORREF greyed = Render(button, ODS_DISABLED)->At(cx, cy);
  EXPECT_NE(greyed, kRed);
  EXPECT_NE(greyed, kBlue);

  // Without the normal icon the others are not loaded at all.
  button.SetIcon(IDD_MISSING, BS_CENTER, IDI_BLUE32, IDI_GREEN34);
  EXPECT_EQ(ledger.LiveIcons(), 0u);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(Render(button, 0)->At(cx, cy), face);
  EXPECT_EQ(hovered()->At(cx, cy), face);
  EXPECT_EQ(Render(button, ODS_DISABLED)->At(cx, cy), face);
}

TEST_F(WidgetTest, BordersOfFlatAndRaisedButtonsByState) {
  // No images: the face colour shows wherever no border is drawn.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  struct Row {
    const char* name;
    CxShadeButton* button;
    bool hover;
    UINT state;
    COLORREF topLeft, bottomRight;
  };
  const Row rows[] = {
      {"flat at rest", &host.m_flat, false, 0, face, face},
      {"flat hovered", &host.m_flat, true, 0, light, shadow},
      {"flat pressed", &host.m_flat, false, ODS_SELECTED, shadow, light},
      {"raised", &host.m_push, false, 0, ::GetSysColor(COLOR_3DLIGHT), ::GetSysColor(COLOR_3DDKSHADOW)},
      {"raised pressed", &host.m_push, false, ODS_SELECTED, shadow, ::GetSysColor(COLOR_3DHILIGHT)},
      {"raised default", &host.m_push, false, ODS_DEFAULT, shadow, ::GetSysColor(COLOR_3DHILIGHT)},
      {"check box without push-like", &host.m_check, false, ODS_SELECTED, face, face},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.hover) row.button->SendMessage(WM_MOUSEMOVE, 0, Centre(*row.button));
    auto canvas = Render(*row.button, row.state);
    const CRect rc = Client(*row.button);
    EXPECT_EQ(canvas->At(0, 0), row.topLeft);
    EXPECT_EQ(canvas->At(rc.Width() - 1, rc.Height() - 1), row.bottomRight);
    row.button->SendMessage(WM_MOUSELEAVE);
  }
  // The default button's inner edge is raised, one pixel in.
  EXPECT_EQ(Render(host.m_push, ODS_DEFAULT)->At(1, 1), ::GetSysColor(COLOR_3DLIGHT));
}

TEST_F(WidgetTest, PressedImageSitsOnePixelInOnlyWithABorder) {
  ShadeButtonLook noise = kShadeButtonLook;
  noise.effect = ShadeEffect::Noise;
  struct Row {
    CxShadeButton* button;
    bool bordered;  // a check box has a border only when push-like
  };
  for (const Row row : {Row{&host.m_pushlike, true}, Row{&host.m_check, false}}) {
    CxShadeButton* button = row.button;
    SCOPED_TRACE(button->GetDlgCtrlID());
    button->SetShadeEffect(noise);
    button->SendMessage(BM_SETCHECK, 1);
    auto checked = Render(*button, 0);
    auto pressed = Render(*button, ODS_SELECTED);
    // A checked button draws as pressed; without a border the image starts at 0,0.
    EXPECT_EQ(checked->At(5, 5), pressed->At(5, 5));
    if (!row.bordered) {
      EXPECT_NE(checked->At(0, 0), ::GetSysColor(COLOR_BTNFACE));
    }
  }
}

TEST_F(WidgetTest, FocusLinesOnlyWithAMargin) {
  ShadeButtonLook quiet = kShadeButtonLook;  // no noise: only the focus lines differ
  quiet.noiseAmplitude = 0;
  for (int margin : {4, 0}) {
    SCOPED_TRACE(margin);
    CxShadeButton& button = host.m_flat;
    button.m_FocusRectMargin = static_cast<std::int16_t>(margin);
    button.SetShadeEffect(quiet);
    auto plain = Render(button, 0);
    auto focused = Render(button, ODS_FOCUS);
    const CRect rc = Client(button);
    int changed = 0;
    for (int y = 0; y < rc.Height(); ++y)
      for (int x = 0; x < rc.Width(); ++x) changed += plain->At(x, y) != focused->At(x, y);
    if (margin > 0) {
      EXPECT_GT(changed, rc.Width() / 2);  // a dotted frame around the inside
    } else {
      EXPECT_EQ(changed, 0);
    }
  }
}

TEST_F(WidgetTest, CaptionUsesTheNormalAndTheHoverColour) {
  CxShadeButton& button = host.m_pushlike;  // no icon, no images
  ASSERT_TRUE(button.SetTextFont("Tahoma", 17, 800, false, false));
  EXPECT_EQ(button.SetTextColors(kBlack, kRed), ::GetSysColor(COLOR_BTNTEXT));
  CRect inside = Client(button);
  inside.DeflateRect(4, 4);

  auto rest = Render(button, 0);
  EXPECT_GT(rest->Count(inside, kBlack), 10);
  EXPECT_EQ(rest->Count(inside, kRed), 0);
  button.SendMessage(WM_MOUSEMOVE, 0, Centre(button));
  auto hover = Render(button, 0);
  EXPECT_GT(hover->Count(inside, kRed), 10);
  EXPECT_EQ(hover->Count(inside, kBlack), 0);
}

TEST_F(WidgetTest, PressingFollowsThePointerWhileCaptured) {
  CxShadeButton& button = host.m_push;
  // Moves the real pointer too: every paint checks where it is.
  const auto moveTo = [&](int x, int y) {
    CPoint screen(x, y);
    button.ClientToScreen(&screen);
    ::SetCursorPos(screen.x, screen.y);
    button.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, Point(x, y));
  };
  PointerOver(button);
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Centre(button));
  ASSERT_TRUE(button.HasCapture());
  EXPECT_TRUE(button.GetState() & BST_PUSHED);
  moveTo(-30, -30);
  EXPECT_FALSE(button.GetState() & BST_PUSHED);
  moveTo(5, 5);
  EXPECT_TRUE(button.GetState() & BST_PUSHED);
  // Losing the focus ends the press.
  button.SendMessage(WM_KILLFOCUS);
  EXPECT_FALSE(button.HasCapture());
}

}  // namespace
