// The pause items of the main window's menus: offered only for a blocked
// file that no policy keeps blocked, and what one does there: the end
// arranged, the pause stored, the file unblocked, the end said.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "engine/hosts_file.h"
#include "engine/pause.h"
#include "res/resource.h"

namespace {

constexpr std::int64_t kNow = 1'800'000'000;
std::int64_t FixedNow() { return kNow; }

class RecordingPauses final : public PauseScheduler {
 public:
  bool Schedule(const PendingPause& pause, Reason&) override {
    scheduled.push_back(pause);
    return true;
  }
  void Cancel() override {}
  std::vector<PendingPause> scheduled;
};

class PauseDialog : public ChoicesDialog {
 public:
  using ChoicesDialog::ChoicesDialog;
  RecordingPauses pauses;

 protected:
  PauseScheduler& Pauses() override { return pauses; }
};

// Whether the system menu offers the 15-minute pause, as it would when opened.
bool SystemMenuOffersPause(HWND dialog) {
  HMENU menu = ::GetSystemMenu(dialog, FALSE);
  ::SendMessageA(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, TRUE));
  return (::GetMenuState(menu, IDM_PAUSE_15M, MF_BYCOMMAND) & MF_GRAYED) == 0;
}

TEST(PauseMenu, OfferedOnlyForABlockedFileThatNoPolicyKeepsBlocked) {
  struct Case {
    const char* what;
    bool blocked;
    bool keptBlocked;
    bool offered;
  } const cases[] = {
      {"blocked", true, false, true},
      {"unblocked", false, false, false},
      {"blocked, kept so by policy", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHostsFile hosts;
    hosts.Write("127.0.0.1 localhost\r\n");
    if (c.blocked) {
      ASSERT_TRUE(AddDnsToFile(hosts.path().c_str()));
    }
    const std::string before = hosts.Read();
    PauseDialog dialog(hosts.path());
    dialog.choices.stored.keepBlocked = c.keptBlocked;
    MessageBoxCatcher boxes;
    RunModalScript(dialog, {[&] {
                              EXPECT_EQ(SystemMenuOffersPause(dialog.m_hWnd), c.offered);
                              // Chosen anyway (a menu opened before the state changed): refused.
                              if (!c.offered) ::PostMessageA(dialog.m_hWnd, WM_SYSCOMMAND, IDM_PAUSE_1H, 0);
                            },
                            [&] {
                              if (c.offered) return;
                              EXPECT_TRUE(dialog.pauses.scheduled.empty());
                              EXPECT_EQ(hosts.Read(), before);
                              EXPECT_TRUE(boxes.boxes.empty());
                            }});
  }
}

TEST(PauseMenu, APauseArrangesItsEndStoresItUnblocksAndSaysWhenItEnds) {
  const ScopedClock clock(&FixedNow);
  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  ASSERT_TRUE(AddDnsToFile(hosts.path().c_str()));
  PauseDialog dialog(hosts.path());
  MessageBoxCatcher boxes;
  // The pause's waits handle messages, so the script's next tick may come in
  // the middle of it: what it did is read once the window has closed, which
  // waits for a change in progress to end.
  RunModalScript(dialog, {[&] { ::PostMessageA(dialog.m_hWnd, WM_SYSCOMMAND, IDM_PAUSE_4H, 0); }});
  ASSERT_EQ(dialog.pauses.scheduled.size(), 1u);
  EXPECT_EQ(dialog.pauses.scheduled[0].endsAt, kNow + 4 * 60 * 60);
  EXPECT_EQ(dialog.choices.pause.endsAt, kNow + 4 * 60 * 60);
  EXPECT_EQ(hosts.Read(), "127.0.0.1 localhost\r\n");
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(LocalTimeText(kNow + 4 * 60 * 60)), std::string::npos) << boxes.boxes[0].text;
}

}  // namespace
