#pragma once
// What the widget tests share: a real (shown, never activated) dialog hosting
// a shaded button of every kind and a link label, driven with messages as the
// system sends them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/widgets/shade_button.h"
#include "controls/widgets/static_hyperlink.h"
#include "tests/support/pixels.h"
#include "tests/support/recorded_launches.h"
#include "tests/support/test_resources.h"
#include "winlib/afx.h"

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class WidgetHost : public CDialog {
 public:
  WidgetHost() : CDialog(IDD_HOST) {}
  CxShadeButton m_push, m_check, m_radio1, m_radio2, m_radio3, m_after, m_pushlike, m_flat, m_leftText;
  CStaticHyperLink m_link;
  std::vector<WPARAM> linkClicks;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDC_PUSH, m_push);
    DDX_Control(dx, IDC_CHECK, m_check);
    DDX_Control(dx, IDC_RADIO1, m_radio1);
    DDX_Control(dx, IDC_RADIO2, m_radio2);
    DDX_Control(dx, IDC_RADIO3, m_radio3);
    DDX_Control(dx, IDC_AFTER_GROUP, m_after);
    DDX_Control(dx, IDC_PUSHLIKE_CHECK, m_pushlike);
    DDX_Control(dx, IDC_FLAT, m_flat);
    DDX_Control(dx, IDC_LEFT_TEXT, m_leftText);
    DDX_Control(dx, IDC_LINK, m_link);
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_LINK_CLICKED) {
      linkClicks.push_back(wp);
      return 0;
    }
    return CDialog::WindowProc(msg, wp, lp);
  }
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Create());
    host.SetWindowPos(HWND_TOP, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Pump();
  }
  void TearDown() override { ::ReleaseCapture(); }

  static void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
  }
  static CRect Client(CWnd& wnd) {
    CRect rc;
    wnd.GetClientRect(&rc);
    return rc;
  }
  // What the button composes for the given owner-draw state.
  static std::unique_ptr<PixelCanvas> Render(CxShadeButton& button, UINT itemState) {
    return RenderOwnerDrawn(button.m_hWnd, itemState);
  }
  static LPARAM Point(int x, int y) { return MAKELPARAM(x, y); }
  static LPARAM Centre(CWnd& wnd) {
    const CRect rc = Client(wnd);
    return Point(rc.Width() / 2, rc.Height() / 2);
  }
  // Puts the real pointer over the control, as during a real click.
  static void PointerOver(CWnd& wnd) {
    CPoint p(Client(wnd).Width() / 2, Client(wnd).Height() / 2);
    wnd.ClientToScreen(&p);
    ::SetCursorPos(p.x, p.y);
  }

  WidgetHost host;
};
