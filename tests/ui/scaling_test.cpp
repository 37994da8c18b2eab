// Both dialogs at the display's DPI: text, icons and pictures grow with the
// window, and the header's links stay on its light strip. The wine pass runs
// WindowsFollowTheDisplaysDpi at 96 DPI; tests/ui/at_dpi.sh runs it again
// with the display at 144 and 192 DPI (NIMBREL_TEST_DPI names the DPI it
// must find). A move to a monitor of another scale (WM_DPICHANGED) is sent
// by hand: Wine has one DPI for every monitor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "controls/widgets/dpi.h"
#include "controls/widgets/keyboard_cues.h"
#include "dialog_driver.h"
#include "res/resource.h"
#include "tests/support/pixels.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"

namespace {

bool IsBlueText(COLORREF c) { return GetRValue(c) <= 100 && GetGValue(c) <= 170 && GetBValue(c) >= 180; }
bool IsRed(COLORREF c) { return GetRValue(c) >= 150 && GetGValue(c) <= 100 && GetBValue(c) <= 100; }
bool IsBlue(COLORREF c) { return GetBValue(c) >= 110 && GetRValue(c) <= 90 && GetBValue(c) > GetGValue(c) + 40; }
bool IsDark(COLORREF c) { return GetRValue(c) < 90 && GetGValue(c) < 90 && GetBValue(c) < 90; }

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

RECT ChildRect(const ScreenPixels& screen, HWND dialog, int id) { return screen.ChildRect(::GetDlgItem(dialog, id)); }

// What the main dialog shows at some DPI, measured from its pixels.
struct MainMeasures {
  int wordHeight;    // "UNBLOCKED"
  int toggleIcon;    // the red shield beside "Block ALL Ads"
  int statusIcon;    // the blue shield of the status button
  int linkTop;       // "Get New Version": its first dark row ...
  int linkBottom;    // ... and the one after its last
  int accentBottom;  // the row after the header's red line above its strip
  int headerBottom;
  int headerWidth;
  int clientWidth;
};

MainMeasures MeasureMain(HWND dialog) {
  ScreenPixels screen(dialog);
  const RECT word = screen.BoundsOf(ChildRect(screen, dialog, IDC_UNBLOCKED), IsBlueText);
  RECT toggle = ChildRect(screen, dialog, IDC_TOGGLE);
  toggle.right = toggle.left + Width(toggle) / 3;  // the icon's part, left of the caption
  const RECT header = ChildRect(screen, dialog, IDC_HEADER);
  // The red line runs from the left edge; it ends the dark banner above the strip.
  const RECT accent = screen.BoundsOf(RECT{header.left + 2, header.top, header.left + 3, header.bottom}, IsRed);
  const RECT link = screen.BoundsOf(ChildRect(screen, dialog, IDC_NEW_VERSION_LINK), IsDark);
  RECT client;
  ::GetClientRect(dialog, &client);
  return MainMeasures{Height(word),
                      Width(screen.BoundsOf(toggle, IsRed)),
                      Width(screen.BoundsOf(ChildRect(screen, dialog, IDC_STATUS), IsBlue)),
                      link.top,
                      link.bottom,
                      accent.bottom,
                      header.bottom,
                      Width(header),
                      client.right};
}

struct AboutMeasures {
  int titleHeight;
  RECT picture;
  RECT link;
};

AboutMeasures MeasureAbout(HWND dialog) {
  ScreenPixels screen(dialog);
  return AboutMeasures{Height(screen.BoundsOf(ChildRect(screen, dialog, IDC_ABOUT_TITLE), IsDark)),
                       ChildRect(screen, dialog, IDC_ABOUT_PICTURE), ChildRect(screen, dialog, IDC_ABOUT_WEBSITE)};
}

// The measures at 96 DPI, as the dialogs are drawn there.
constexpr int kWordHeight96 = 14;
constexpr int kToggleIcon96 = 28;
constexpr int kStatusIcon96 = 108;
constexpr int kTitleHeight96 = 10;
constexpr int kPicture96 = 72;

// A measure at dpi is its 96-DPI value scaled, give or take what hinting and
// resampling move: a few pixels.
void ExpectScaled(const char* what, int measured, int at96, int dpi) {
  const int expected = ScaleToDpi(at96, dpi);
  const int slack = dpi == kBaseDpi ? 0 : 2 + expected / 20;
  EXPECT_NEAR(measured, expected, slack) << what << " at " << dpi << " DPI (" << at96 << " at 96 DPI)";
}

void ExpectLinkOnStrip(const MainMeasures& m) {
  EXPECT_GT(m.linkTop, m.accentBottom) << "\"Get New Version\" reaches into the header's red line";
  EXPECT_LE(m.linkBottom, m.headerBottom) << "\"Get New Version\" reaches below the header";
}

// The display's DPI, which the run expects to be NIMBREL_TEST_DPI (96 unless set).
int ExpectedDpi() {
  const char* set = std::getenv("NIMBREL_TEST_DPI");
  return set && *set ? std::atoi(set) : kBaseDpi;
}

struct MouseUser {
  MouseUser() { ::SetCursorPos(0, 0); }  // away from both dialogs: no hover look
  ScopedKeyboardCues cues{{[](HWND) { return KeyboardCues{false, false}; }}};
};

TEST(Scaling, WindowsFollowTheDisplaysDpi) {
  const int dpi = WindowDpi(nullptr);
  ASSERT_EQ(dpi, ExpectedDpi()) << "the display's DPI (HKCU\\Control Panel\\Desktop LogPixels)";
  const MouseUser mouse;

  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  HostsFileDialog main(hosts.path());
  RunModalScript(main, {[&] {
                   const MainMeasures m = MeasureMain(main.m_hWnd);
                   ExpectScaled("the state word's height", m.wordHeight, kWordHeight96, dpi);
                   ExpectScaled("the toggle's icon", m.toggleIcon, kToggleIcon96, dpi);
                   ExpectScaled("the status icon", m.statusIcon, kStatusIcon96, dpi);
                   EXPECT_EQ(m.headerWidth, m.clientWidth) << "the header spans the window";
                   ExpectLinkOnStrip(m);
                 }});

  CAboutDlg about;
  RunModalScript(about, {[&] {
                   const AboutMeasures m = MeasureAbout(about.m_hWnd);
                   ExpectScaled("the About title's height", m.titleHeight, kTitleHeight96, dpi);
                   ExpectScaled("the About picture", Width(m.picture), kPicture96, dpi);
                   EXPECT_EQ(Width(m.picture), Height(m.picture));
                   EXPECT_TRUE(m.link.top >= m.picture.top && m.link.bottom <= m.picture.bottom)
                       << "the link no longer stands beside the picture";
                 }});
}

// WM_DPICHANGED as Windows sends it when the window moves to a monitor of
// another scale: the new DPI and the rectangle the window should take.
void MoveToDpi(HWND dialog, int dpi, const RECT& rect) {
  ::SendMessageA(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
}

int FontHeight(HWND control) {
  LOGFONTA font{};
  ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight;
}

// The shaded pictures carry noise from rand(): a move with the same seed
// builds and paints the same pixels.
void MoveToDpiSeeded(HWND dialog, int dpi, const RECT& rect) {
  std::srand(1);
  MoveToDpi(dialog, dpi, rect);
}

TEST(Scaling, AMoveToAnotherScaleRebuildsWhatIsSizedInPixelsAndBackLooksTheSame) {
  ASSERT_EQ(WindowDpi(nullptr), kBaseDpi) << "the moves start at 96 DPI";
  const MouseUser mouse;
  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  HostsFileDialog main(hosts.path());
  std::uint64_t before = 0;
  RECT at96{};
  RunModalScript(main,
                 {[&] {
                    ::GetWindowRect(main.m_hWnd, &at96);
                    MoveToDpiSeeded(main.m_hWnd, kBaseDpi, at96);
                  },
                  [&] {
                    before = ScreenPixels(main.m_hWnd).Fingerprint();
                    MoveToDpi(main.m_hWnd, 192,
                              RECT{at96.left, at96.top, at96.left + 2 * Width(at96), at96.top + 2 * Height(at96)});
                  },
                  [&] {
                    EXPECT_EQ(FontHeight(::GetDlgItem(main.m_hWnd, IDC_UNBLOCKED)), 48);
                    EXPECT_EQ(FontHeight(::GetDlgItem(main.m_hWnd, IDC_TOOLS_LINK)), 24);
                    // Wine lays nothing out anew, as Windows does first: only what
                    // the dialog sizes itself follows the window.
                    const MainMeasures m = MeasureMain(main.m_hWnd);
                    EXPECT_EQ(m.headerWidth, m.clientWidth);
                    ExpectLinkOnStrip(m);
                    MoveToDpiSeeded(main.m_hWnd, kBaseDpi, at96);
                  },
                  [&] {
                    EXPECT_EQ(ScreenPixels(main.m_hWnd).Fingerprint(), before)
                        << "back at 96 DPI the window looks different";
                  }});

  CAboutDlg about;
  RunModalScript(about, {[&] {
                           ::GetWindowRect(about.m_hWnd, &at96);
                           MoveToDpiSeeded(about.m_hWnd, kBaseDpi, at96);
                         },
                         [&] {
                           before = ScreenPixels(about.m_hWnd).Fingerprint();
                           MoveToDpi(about.m_hWnd, 144, at96);
                         },
                         [&] {
                           EXPECT_EQ(FontHeight(::GetDlgItem(about.m_hWnd, IDC_ABOUT_TITLE)), 24);
                           ExpectScaled("the About picture", Width(MeasureAbout(about.m_hWnd).picture), kPicture96,
                                        144);
                           MoveToDpiSeeded(about.m_hWnd, kBaseDpi, at96);
                         },
                         [&] {
                           EXPECT_EQ(ScreenPixels(about.m_hWnd).Fingerprint(), before)
                               << "back at 96 DPI the About box looks different";
                         }});
}

}  // namespace
