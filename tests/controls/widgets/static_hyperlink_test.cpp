// The link label on a real dialog: what attaching makes of the static
// control, its colours and capture while hovered, and what a click does.
#include <gtest/gtest.h>

#include "tests/controls/widgets/widget_host.h"
#include "tests/support/tool_tips.h"

namespace {

class LinkTest : public WidgetTest {
 protected:
  void Click() {
    host.m_link.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, Point(2, 2));
    host.m_link.SendMessage(WM_LBUTTONUP, 0, Point(2, 2));
  }
  // The colours the link gives the static control's DC.
  COLORREF TextColour(HBRUSH* brush = nullptr, int* mode = nullptr) {
    HDC dc = ::GetDC(host.m_hWnd);
    const LRESULT result =
        host.SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(host.m_link.m_hWnd));
    if (brush) *brush = reinterpret_cast<HBRUSH>(result);
    if (mode) *mode = ::GetBkMode(dc);
    const COLORREF colour = ::GetTextColor(dc);
    ::ReleaseDC(host.m_hWnd, dc);
    return colour;
  }
  RecordedLaunches launches;
};

TEST_F(LinkTest, AttachingMakesAnUnderlinedNotifyingLinkWithAnEmptyTool) {
  CStaticHyperLink& link = host.m_link;
  EXPECT_TRUE(link.GetStyle() & SS_NOTIFY);
  LOGFONTA dialogFont{}, linkFont{};
  ::GetObjectA(host.GetFont(), sizeof(dialogFont), &dialogFont);
  ::GetObjectA(link.GetFont(), sizeof(linkFont), &linkFont);
  EXPECT_TRUE(linkFont.lfUnderline);
  EXPECT_STREQ(linkFont.lfFaceName, dialogFont.lfFaceName);
  EXPECT_EQ(linkFont.lfHeight, dialogFont.lfHeight);

  HWND tip = ToolTipOf(link, CStaticHyperLink::kToolId);
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(::GetWindowLongPtrA(tip, GWL_STYLE) & TTS_ALWAYSTIP);
  EXPECT_FALSE(::IsWindowVisible(tip));
  TTTOOLINFOA info{};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = link.m_hWnd;
  info.uId = CStaticHyperLink::kToolId;
  ASSERT_TRUE(::SendMessageA(tip, TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&info)));
  const CRect client = Client(link);
  EXPECT_TRUE(::EqualRect(&info.rect, &client));
  EXPECT_EQ(ToolTipText(link, CStaticHyperLink::kToolId), "");

  ::SetCursorPos(0, 0);
  EXPECT_TRUE(
      link.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_HAND));
}

TEST_F(LinkTest, ToolTipTextOnlyWhenEnabled) {
  CStaticHyperLink& link = host.m_link;
  link.SetToolTipText("too early");
  link.SetToolTipEnabled(true);
  EXPECT_EQ(ToolTipText(link, CStaticHyperLink::kToolId), "");
  link.SetToolTipText("Open the page");
  EXPECT_EQ(ToolTipText(link, CStaticHyperLink::kToolId), "Open the page");
}

TEST_F(LinkTest, ColoursIdleAndHoveredWithCaptureWhileHovering) {
  CStaticHyperLink& link = host.m_link;
  link.SetLinkColor(kBlack);
  link.SetHoverColor(kBlue);
  HBRUSH brush = nullptr;
  int mode = 0;
  EXPECT_EQ(TextColour(&brush, &mode), kBlack);
  EXPECT_EQ(brush, ::GetStockObject(NULL_BRUSH));
  EXPECT_EQ(mode, TRANSPARENT);

  const CRect rc = Client(link);
  struct Move {
    LPARAM point;
    bool hovering;
  };
  const Move moves[] = {
      {Point(1, 1), true},                         // first move in: hover and capture
      {Point(rc.right - 1, rc.bottom - 1), true},  // still inside
      {Point(rc.right, 1), false},                 // right edge is outside
      {Point(1, 1), true},
      {Point(1, rc.bottom), false},  // so is the bottom edge
  };
  for (const Move& move : moves) {
    link.SendMessage(WM_MOUSEMOVE, 0, move.point);
    EXPECT_EQ(link.HasCapture(), move.hovering);
    EXPECT_EQ(TextColour(), move.hovering ? kBlue : kBlack);
  }
}

TEST_F(LinkTest, ClickOpensTheAddressOrOnlyTellsTheParent) {
  CStaticHyperLink& link = host.m_link;
  link.SetURL("https://example.test/tools");
  Click();
  EXPECT_EQ(launches.addresses, (std::vector<std::string>{"https://example.test/tools"}));
  EXPECT_TRUE(host.linkClicks.empty());

  link.SetNotifyParent(true);
  Click();
  EXPECT_EQ(launches.addresses.size(), 1u) << "a notifying link never opens its address";
  EXPECT_EQ(host.linkClicks, (std::vector<WPARAM>{IDC_LINK}));

  link.SetNotifyParent(false);
  link.SetURL("");
  Click();
  EXPECT_EQ(launches.addresses.back(), "");
}

TEST_F(LinkTest, AClickKeepsTheHoverLook) {
  host.m_link.SetHoverColor(kBlue);
  host.m_link.SendMessage(WM_MOUSEMOVE, 0, Point(1, 1));
  Click();
  EXPECT_TRUE(host.m_link.HasCapture());
  EXPECT_EQ(TextColour(), kBlue);
}

}  // namespace
