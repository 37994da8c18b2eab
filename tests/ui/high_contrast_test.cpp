// Both dialogs in high contrast with the High Contrast Black colours: every
// text stands at 4.5 : 1 or more against what is behind it, read from the
// screen. Wine cannot switch high contrast on, so the test says it is on
// (ScopedHighContrast) and sets the theme's system colours itself. The
// pictures stay beside the test as high-contrast-*.bmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "controls/widgets/high_contrast.h"
#include "dialog_driver.h"
#include "res/resource.h"
#include "tests/support/pixels.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"

namespace {

// The High Contrast Black colours, put back as they were when the object goes.
class HighContrastBlackColours {
 public:
  HighContrastBlackColours() {
    for (int i = 0; i < static_cast<int>(std::size(kElements)); ++i) m_before[i] = ::GetSysColor(kElements[i]);
    ::SetSysColors(static_cast<int>(std::size(kElements)), kElements, kColours);
  }
  ~HighContrastBlackColours() { ::SetSysColors(static_cast<int>(std::size(kElements)), kElements, m_before); }
  HighContrastBlackColours(const HighContrastBlackColours&) = delete;
  HighContrastBlackColours& operator=(const HighContrastBlackColours&) = delete;

 private:
  static constexpr INT kElements[] = {COLOR_WINDOW,       COLOR_WINDOWTEXT, COLOR_BTNFACE,
                                      COLOR_BTNTEXT,      COLOR_HOTLIGHT,   COLOR_GRAYTEXT,
                                      COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW,  COLOR_3DDKSHADOW};
  static constexpr COLORREF kColours[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(0, 0, 0),
                                          RGB(255, 255, 255), RGB(255, 255, 0),   RGB(63, 242, 0),
                                          RGB(255, 255, 255), RGB(128, 128, 128), RGB(255, 255, 255)};
  COLORREF m_before[std::size(kElements)];
};

bool On() { return true; }

// The text of the part `area` of a window: the commonest colour is taken for
// the background; the text is what stands out from it. Expects enough
// pixels (a few strokes) at 4.5 : 1 or more, and prints the best ratio.
void ExpectLegible(const ScreenPixels& screen, const RECT& area, const char* what) {
  std::map<COLORREF, int> counts;
  screen.Count(area, [&](COLORREF rgb) { return ++counts[rgb] > 0; });
  COLORREF background = 0;
  int most = 0;
  for (const auto& [colour, count] : counts)
    if (count > most) most = count, background = colour;
  double best = 1;
  const int legible = screen.Count(area, [&](COLORREF rgb) {
    best = std::max(best, ContrastRatio(rgb, background));
    return ContrastRatio(rgb, background) >= 4.5;
  });
  std::printf("high contrast: %-28s best %.2f : 1 over 0x%06lx, %d pixels at 4.5 : 1 or more\n", what, best,
              static_cast<unsigned long>(background), legible);
  EXPECT_GE(legible, 15) << what;
}

RECT ChildArea(const ScreenPixels& screen, HWND dialog, int id) { return screen.ChildRect(::GetDlgItem(dialog, id)); }

TEST(HighContrast, MainDialogTurnsLegibleWhenItIsSwitchedOn) {
  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  HostsFileDialog dialog(hosts.path());
  std::optional<HighContrastBlackColours> colours;
  std::optional<ScopedHighContrast> highContrast;
  RunModalScript(dialog, {
                             [&] {
                               colours.emplace();
                               highContrast.emplace(HighContrastCalls{&On});
                               dialog.SendMessage(WM_SYSCOLORCHANGE);
                             },
                             [&] {
                               ScreenPixels screen(dialog.m_hWnd);
                               HWND d = dialog.m_hWnd;
                               ExpectLegible(screen, ChildArea(screen, d, IDC_STATUS_TITLE), "Current Ad Status");
                               ExpectLegible(screen, ChildArea(screen, d, IDC_UNBLOCKED), "UNBLOCKED");
                               RECT toggle = ChildArea(screen, d, IDC_TOGGLE);
                               toggle.left += (toggle.right - toggle.left) / 3;  // the caption, not the icon
                               ExpectLegible(screen, toggle, "the toggle's caption");
                               ExpectLegible(screen, ChildArea(screen, d, IDC_TOOLS_LINK), "Download 250+ ...");
                               ExpectLegible(screen, ChildArea(screen, d, IDC_NEW_VERSION_LINK), "Get New Version");
                               ExpectLegible(screen, ChildArea(screen, d, IDC_ABOUT_LINK), "About");
                               // No shaded image: the background is the window colour.
                               const RECT corner{0, screen.Height() - 4, 4, screen.Height()};
                               EXPECT_EQ(screen.Count(corner, RGB(0, 0, 0)), 16);
                               EXPECT_TRUE(SaveBitmap(screen, "high-contrast-main.bmp"));
                               highContrast.reset();
                               colours.reset();
                             },
                         });
}

TEST(HighContrast, AboutBoxIsLegible) {
  HighContrastBlackColours colours;
  const ScopedHighContrast highContrast({&On});
  CAboutDlg about;
  RunModalScript(about, {[&] {
                   ScreenPixels screen(about.m_hWnd);
                   ExpectLegible(screen, ChildArea(screen, about.m_hWnd, IDC_ABOUT_TITLE), "the About title");
                   ExpectLegible(screen, ChildArea(screen, about.m_hWnd, IDC_ABOUT_WEBSITE), "Visit Software Website");
                   ExpectLegible(screen, ChildArea(screen, about.m_hWnd, IDC_ABOUT_RIGHTS), "the rights notice");
                   EXPECT_TRUE(SaveBitmap(screen, "high-contrast-about.bmp"));
                 }});
}

// The sites dialog's labels, its refusal under the name field among them,
// stand on the window colour in the window text colour.
TEST(HighContrast, SitesDialogIsLegible) {
  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  HighContrastBlackColours colours;
  const ScopedHighContrast highContrast({&On});
  ChoicesDialog dialog(hosts.path());
  HWND sites = nullptr;
  RunModalScript(dialog, {
                             [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                             [&] {
                               ASSERT_TRUE(sites = WaitForShownPopup(dialog.m_hWnd, "Allowed and blocked sites"));
                               ::SetDlgItemTextA(sites, IDC_SITES_NAME, "ads example.com");
                             },
                             [&] {
                               ScreenPixels screen(sites);
                               ExpectLegible(screen, ChildArea(screen, sites, IDC_SITES_NAME_LABEL), "the name label");
                               ExpectLegible(screen, ChildArea(screen, sites, IDC_SITES_NOTE), "the refusal");
                               ExpectLegible(screen, ChildArea(screen, sites, IDC_SITES_ALLOWED_LABEL),
                                             "the allowed list's label");
                               EXPECT_TRUE(SaveBitmap(screen, "high-contrast-sites.bmp"));
                               ::PostMessageA(sites, WM_COMMAND, IDCANCEL, 0);
                             },
                         });
}

}  // namespace
