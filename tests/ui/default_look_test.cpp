// The look at 96 DPI with the default colours, as a person with a mouse sees
// it (no keyboard cues: Wine would show them always): every pixel of both dialogs' client areas, compared with the
// pictures the window drew before keyboard cues, accessible names and scaling came in. A mismatch leaves the picture
// drawn as a .bmp beside the test for a look.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "controls/widgets/keyboard_cues.h"
#include "dialog_driver.h"
#include "tests/support/pixels.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"

namespace {

// The client area of window, as the screen shows it, against the fingerprint
// of the picture it showed before.
void ExpectLooksAsBefore(HWND window, const char* name, std::uint64_t before) {
  ScreenPixels screen(window);
  const std::uint64_t now = screen.Fingerprint();
  if (now == before) return;
  const std::string path = std::string("look-") + name + ".bmp";
  EXPECT_TRUE(SaveBitmap(screen, path));
  ADD_FAILURE() << name << " looks different from before (fingerprint 0x" << std::hex << now << "), drawn into "
                << path;
}

// Away from both dialogs, so that nothing shows its hover look.
void PointerAway() { ::SetCursorPos(0, 0); }

TEST(DefaultLook, BothDialogsAt96DpiAreAsBefore) {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96) << "the pictures were taken at 96 DPI";
  PointerAway();
  const ScopedKeyboardCues mouseUser({[](HWND) { return KeyboardCues{false, false}; }});

  struct Case {
    const char* name;
    const char* content;  // nullptr: a folder in the hosts file's place
    std::uint64_t before;
  };
  const Case cases[] = {
      {"main-unblocked", "127.0.0.1 localhost\r\n", 0x84a9a6117bc35833ull},
      {"main-blocked", "127.0.0.1 localhost\r\n# Nimbrel Start #\r\n", 0x50bcac3310b9bc27ull},
      {"main-unknown", nullptr, 0x311640d3ae354b00ull},
  };
  for (const Case& c : cases) {
    TempHostsFile hosts;
    if (c.content)
      hosts.Write(c.content);
    else
      ASSERT_TRUE(::CreateDirectoryA(hosts.path().c_str(), nullptr));
    HostsFileDialog dialog(hosts.path());
    RunModalScript(dialog, {[&] { ExpectLooksAsBefore(dialog.m_hWnd, c.name, c.before); }});
    if (!c.content) ::RemoveDirectoryA(hosts.path().c_str());
  }

  // The title carries the version: a new version is a new picture.
  CAboutDlg about;
  RunModalScript(about, {[&] { ExpectLooksAsBefore(about.m_hWnd, "about", 0xde9b75df5e3e11b4ull); }});
}

}  // namespace
