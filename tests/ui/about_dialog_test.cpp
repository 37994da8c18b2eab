// The About box on its own: title font, link label, shaded background behind
// transparent labels, and the ways it closes.
#include <gtest/gtest.h>

#include "dialog_driver.h"
#include "res/resource.h"
#include "tests/support/tool_tips.h"
#include "ui/about_dlg.h"
#include "ui/settings.h"

namespace {

// Republishes three members of CAboutDlg so that the tests can read the title's font, the bitmap's
// size and the link's window directly. It adds no state and overrides nothing, so the box under
// test behaves as CAboutDlg itself does.
class TestAbout : public CAboutDlg {
 public:
  using CAboutDlg::m_Background;
  using CAboutDlg::m_lnkWebsite;
  using CAboutDlg::m_stcTitle;
};

TEST(AboutDialog, ShowsTitleAndLinkOverShadedBackground) {
  // Declared before the dialog, so it is in place before the link is clicked and outlives the box.
  RecordedLaunches launches;

  TestAbout about;
  RunModalScript(about, {
                            [&] {
                              LOGFONTA font{};
                              // GetObjectA returns zero on failure, and a font left zeroed would
                              // make the checks below meaningless. A failed ASSERT leaves only
                              // this lambda, not the whole test.
                              ASSERT_TRUE(::GetObjectA(about.m_stcTitle.GetFont(), sizeof font, &font));
                              EXPECT_EQ(font.lfHeight, 16);
                              EXPECT_EQ(font.lfWeight, FW_BOLD);
                              EXPECT_STREQ(font.lfFaceName, "MS Shell Dlg");
                              EXPECT_EQ(ToolTipText(about.m_lnkWebsite, CStaticHyperLink::kToolId),
                                        "Click here to get the latest version of Nimbrel");
                              EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(about.m_hWnd, IDC_ABOUT_EMAIL)));

                              ScreenPixels screen(about.m_hWnd);
                              CRect client;
                              about.GetClientRect(&client);
                              // The bitmap must match the client area exactly, so that the corners
                              // of the shade fall in the corners of the box, where the brightness
                              // check looks.
                              EXPECT_EQ(about.m_Background.Width(), client.Width());
                              EXPECT_EQ(about.m_Background.Height(), client.Height());
                              // The rights notice is shorter than its label: the rest
                              // of the label shows the noisy shade, not a fill.
                              const RECT rights = screen.ChildRect(::GetDlgItem(about.m_hWnd, IDC_ABOUT_RIGHTS));
                              // The last 30 pixels of the label, at its full height, where the
                              // text no longer reaches.
                              const RECT tail{rights.right - 30, rights.top, rights.right, rights.bottom};
                              // A flat fill would give a single colour here, so more than four can
                              // only come from the shade.
                              EXPECT_GT(screen.DistinctColours(tail), 4u);
                              // The corner shade: bright top left, dark bottom right.
                              const RECT topLeft{0, 0, 8, 8};
                              const RECT bottomRight{client.right - 8, client.bottom - 8, client.right, client.bottom};
                              // Adds up all three channels of each pixel. The count is discarded,
                              // so the predicate's result does not matter. Both squares hold 8 x 8
                              // = 64 pixels, so the sums compare without averaging; the largest
                              // possible is 64 * 765 = 48960.
                              const auto brightness = [&](const RECT& rc) {
                                int sum = 0;
                                screen.Count(rc, [&](COLORREF rgb) {
                                  sum += GetRValue(rgb) + GetGValue(rgb) + GetBValue(rgb);
                                  return true;
                                });
                                return sum;
                              };
                              EXPECT_GT(brightness(topLeft), brightness(bottomRight));
                              // The link's own dark blue, RGB(0, 0, 102).
                              EXPECT_GT(screen.Count(screen.ChildRect(about.m_lnkWebsite),
                                                     [](COLORREF rgb) {
                                                       // RGB(0, 0, 102) passes as 0 < 30, 0 < 30 and 80 <
                                                       // 102 < 130. A grey cannot pass, because its red
                                                       // would be as high as its blue.
                                                       return GetRValue(rgb) < 30 && GetGValue(rgb) < 30 &&
                                                              GetBValue(rgb) > 80 && GetBValue(rgb) < 130;
                                                     }),
                                        20);

                              PostClick(about.m_lnkWebsite);
                            },
                            [&] {
                              // Compares the whole list, so a second launch from one click fails
                              // as well as none.
                              EXPECT_EQ(launches.addresses, std::vector<std::string>{kDownloadPageUrl});
                              EXPECT_TRUE(::IsWindowVisible(about)) << "the link leaves the About box open";
                            },
                        });
}

// The box opens with the focus on its link: Enter and Space open the page and
// leave the box open; Escape closes it.
TEST(AboutDialog, KeysStartOnTheLinkAndEscapeClosesIt) {
  // Each key gets a fresh box and a fresh record, so the second round cannot pass on the first
  // one's launch or focus.
  for (const UINT key : {VK_RETURN, VK_SPACE}) {
    RecordedLaunches launches;
    TestAbout about;
    // The value the modal run returns must be IDCANCEL, which ties the closing to Escape and not
    // to the earlier key.
    EXPECT_EQ(RunModalScript(about, {
                                        [&] {
                                          // Checked before any key is posted; nothing in the
                                          // script moves the focus, so the box itself must have
                                          // put it there.
                                          EXPECT_EQ(::GetFocus(), about.m_lnkWebsite.m_hWnd);
                                          PostKey(key);
                                        },
                                        [&] {
                                          EXPECT_EQ(launches.addresses, std::vector<std::string>{kDownloadPageUrl});
                                          EXPECT_TRUE(::IsWindowVisible(about));
                                          PostKey(VK_ESCAPE);
                                        },
                                    }),
              IDCANCEL);
  }
}

}  // namespace
