// The main dialog in its modal run, on a hosts file of the test's own: the
// state it shows, the toggle command with its messages, the About box, the
// links, closing, minimising and what reaches the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "controls/widgets/keyboard_cues.h"
#include "dialog_driver.h"
#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "platform/win32_handles.h"
#include "res/resource.h"
#include "resolver/hosts_path.h"
#include "tests/support/administrators_files.h"
#include "tests/support/memory_choice_store.h"
#include "tests/support/pixels.h"
#include "tests/support/reason_print.h"
#include "tests/support/tool_tips.h"
#include "ui/corvane_dlg.h"
#include "ui/settings.h"
#include "ui/window_menu.h"

namespace {

// The tests' hosts files seen as an elevated administrator's, as the window
// sees the system's: see administrators_files.h.
::testing::Environment* const kTestFilesAsAdministrators =
    ::testing::AddGlobalTestEnvironment(new testing_files::TestFilesAsAdministrators);

constexpr char kPlainHosts[] = "127.0.0.1 localhost\r\n::1 localhost\r\n";
// What a block and an unblock leave of it: the file as it was.
const std::string kUnblockedHosts = kPlainHosts;

// The main dialog on the test's hosts file, its parts open to the test.
class TestDialog : public CCorvaneDlg {
 public:
  explicit TestDialog(const std::string& hostsPath) : m_hostsPath(hostsPath) {}

  using CCorvaneDlg::EndBusyLook;
  using CCorvaneDlg::m_Background;
  using CCorvaneDlg::m_btnBlock;
  using CCorvaneDlg::m_btnHelp;
  using CCorvaneDlg::m_btnStatus;
  using CCorvaneDlg::m_hIcon;
  using CCorvaneDlg::m_lnkAbout;
  using CCorvaneDlg::m_lnkHelp;
  using CCorvaneDlg::m_lnkNewVersion;
  using CCorvaneDlg::m_lnkTools;
  using CCorvaneDlg::m_stcBlocked;
  using CCorvaneDlg::m_stcHeader;
  using CCorvaneDlg::m_stcStatusTitle;
  using CCorvaneDlg::m_stcUnblocked;
  using CCorvaneDlg::m_stcUnknown;
  using CCorvaneDlg::Wait;

  using CCorvaneDlg::kKeptBlockedToolTip;
  using CCorvaneDlg::kPolicyToolId;

  // The choices and the policy, in place of the registry's.
  MemoryChoiceStore choices;
  int reads = 0;  // of the hosts file's status
  int shows = 0;  // of a blocked or unblocked state, each a repaint
  int helps = 0;  // help requests (F1) that reached the window

  std::string Caption() const {
    char caption[256] = "";
    ::GetDlgItemTextA(m_hWnd, IDC_TOGGLE, caption, sizeof caption);
    return caption;
  }

 protected:
  void FindHostsFile(char (&szPath)[kHostsPathSize]) override {
    ::lstrcpynA(szPath, m_hostsPath.c_str(), kHostsPathSize);
  }
  BlockStatus ReadStatus(Reason* whyNot) override {
    ++reads;
    return CCorvaneDlg::ReadStatus(whyNot);
  }
  ChoiceStore& Choices() override { return choices; }
  void ShowBlockStatus(bool bBlocked) override {
    ++shows;
    CCorvaneDlg::ShowBlockStatus(bBlocked);
  }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_HELP) ++helps;
    return CCorvaneDlg::WindowProc(msg, wp, lp);
  }

 private:
  std::string m_hostsPath;
};

// The icon a shaded button draws at rest, under the pointer and disabled (when
// it has a disabled icon of its own), all at one place.
void ExpectIconsByState(CxShadeButton& button, UINT normal, UINT hover, std::optional<UINT> disabled) {
  const std::optional<POINT> at = FindIcon(*RenderOwnerDrawn(button, 0), normal);
  ASSERT_TRUE(at.has_value()) << normal;
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_TRUE(ShowsIconAt(*RenderOwnerDrawn(button, 0), hover, *at)) << hover;
  button.SendMessage(WM_MOUSELEAVE);
  if (disabled) {
    auto canvas = RenderOwnerDrawn(button, ODS_DISABLED);
    EXPECT_TRUE(ShowsIconAt(*canvas, *disabled, *at)) << *disabled;
    EXPECT_FALSE(ShowsIconAt(*canvas, normal, *at)) << "not the normal icon, greyed or not";
  }
}

// What the dialog shows for one state, checked as a whole.
void ExpectShowsState(TestDialog& dialog, bool blocked) {
  EXPECT_EQ(::IsWindowVisible(dialog.m_stcBlocked) != FALSE, blocked);
  EXPECT_EQ(::IsWindowVisible(dialog.m_stcUnblocked) != FALSE, !blocked);
  EXPECT_FALSE(::IsWindowVisible(dialog.m_stcUnknown));
  EXPECT_EQ(dialog.Caption(), blocked ? "&Unblock ALL Ads" : "&Block ALL Ads");
  EXPECT_EQ(ToolTipText(dialog.m_btnBlock),
            blocked ? "Unblock Ads across all Web Browsers" : "Block Ads across all Web Browsers");
  EXPECT_EQ(ToolTipText(dialog.m_btnStatus), blocked ? "Current Ad Status: BLOCKED" : "Current Ad Status: UNBLOCKED");
  ExpectIconsByState(dialog.m_btnBlock, blocked ? IDI_TOGGLE_UNBLOCK : IDI_TOGGLE_BLOCK,
                     blocked ? IDI_TOGGLE_UNBLOCK_HOVER : IDI_TOGGLE_BLOCK_HOVER,
                     blocked ? IDI_TOGGLE_UNBLOCK_DISABLED : IDI_TOGGLE_BLOCK_DISABLED);
  ExpectIconsByState(dialog.m_btnStatus, blocked ? IDI_STATUS_BLOCKED : IDI_STATUS_UNBLOCKED,
                     blocked ? IDI_STATUS_BLOCKED_HOVER : IDI_STATUS_UNBLOCKED_HOVER, std::nullopt);
}

bool ShowsBlocked(TestDialog& dialog) {
  return ::IsWindowVisible(dialog.m_stcBlocked) && dialog.Caption() == "&Unblock ALL Ads";
}
bool ShowsUnblocked(TestDialog& dialog) {
  return ::IsWindowVisible(dialog.m_stcUnblocked) && dialog.Caption() == "&Block ALL Ads";
}

// Generous against a loaded machine; the window looks every half second.
constexpr DWORD kNoticeMilliseconds = 3000;

// Holds the hosts file's lock from another thread until Release(): for the
// named mutex that is the same as another process holding it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& hostsPath) {
    std::promise<bool> held;
    std::future<bool> isHeld = held.get_future();
    m_thread = std::thread([&held, hostsPath, release = m_release.get_future()] {
      hostfs::ChangeLock lock;
      Reason reason;
      held.set_value(lock.Acquire(hostsPath.c_str(), reason));
      release.wait();
    });
    m_held = isHeld.get();
  }
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return m_held; }
  // Returns once the lock is let go.
  void Release() {
    if (!m_thread.joinable()) return;
    m_release.set_value();
    m_thread.join();
  }

 private:
  std::promise<void> m_release;
  std::thread m_thread;
  bool m_held = false;
};

class MainDialogTest : public ::testing::Test {
 protected:
  TempHostsFile hosts;
};

// What the window shows for each kind of file. A file that a change would
// refuse (UTF-16 text, with a section or not) has no state to show: UNKNOWN,
// with the reason.
TEST_F(MainDialogTest, ShowsTheStateItFindsInTheHostsFile) {
  enum class Shows { Unblocked, Blocked, Unknown };
  const auto toUtf16 = [](const std::string& text) {
    std::string wide = "\xFF\xFE";
    for (const char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  const std::string section = std::string(kPlainHosts) + "#  NIMBREL START  #\r\n";
  struct Case {
    const char* name;
    bool exists;
    std::string content;
    Shows shows;
  };
  const Case cases[] = {
      {"no hosts file", false, "", Shows::Unblocked},
      {"no start marker", true, kPlainHosts, Shows::Unblocked},
      {"start marker in other case", true, section, Shows::Blocked},
      {"UTF-16 with a section", true, toUtf16(section), Shows::Unknown},
      {"UTF-16 without one", true, toUtf16(kPlainHosts), Shows::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exists) hosts.Write(c.content);
    TestDialog dialog(hosts.path());
    RunModalScript(dialog, {[&] {
                     if (c.shows != Shows::Unknown) {
                       ExpectShowsState(dialog, c.shows == Shows::Blocked);
                       return;
                     }
                     EXPECT_TRUE(::IsWindowVisible(dialog.m_stcUnknown));
                     EXPECT_FALSE(::IsWindowVisible(dialog.m_stcBlocked));
                     EXPECT_FALSE(::IsWindowVisible(dialog.m_stcUnblocked));
                     EXPECT_EQ(ToolTipText(dialog.m_btnStatus),
                               "Current Ad Status: UNKNOWN\r\nThe hosts file is saved as UTF-16 text. Open it in "
                               "Notepad, choose Save As, pick the UTF-8 encoding, then try again. (" +
                                   hosts.path() + ")");
                   }});
    EXPECT_EQ(hosts.Exists() ? hosts.Read() : "", c.content) << "the window changed the file";
    ::DeleteFileA(hosts.path().c_str());
  }
}

// While the window is open it notices a change of the file within the check
// period, reads the file only when its time or size changed, and repaints
// only when the state changed.
TEST_F(MainDialogTest, FollowsTheFileAndReadsItOnlyWhenItChanged) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  const auto waitChecks = [](int count) {
    PumpMessagesUntil([] { return false; }, count * CCorvaneDlg::kStatusCheckMilliseconds);
  };
  RunModalScript(dialog, {[&] {
                   ASSERT_EQ(dialog.reads, 1) << "the start-up read";
                   waitChecks(3);
                   EXPECT_EQ(dialog.reads, 1) << "read although nothing changed";

                   hosts.Write(std::string(kPlainHosts) + "# Nimbrel Start #\r\n");
                   ASSERT_TRUE(PumpMessagesUntil([&] { return ShowsBlocked(dialog); }, kNoticeMilliseconds));
                   ExpectShowsState(dialog, true);
                   const int readsAfterBlock = dialog.reads;
                   const int showsAfterBlock = dialog.shows;
                   waitChecks(3);
                   EXPECT_EQ(dialog.reads, readsAfterBlock);

                   // Another size, the same state: read, not repainted.
                   hosts.Write(std::string(kPlainHosts) + "# Nimbrel Start #\r\n# more\r\n");
                   ASSERT_TRUE(PumpMessagesUntil([&] { return dialog.reads > readsAfterBlock; }, kNoticeMilliseconds));
                   waitChecks(1);
                   EXPECT_EQ(dialog.shows, showsAfterBlock);

                   ::DeleteFileA(hosts.path().c_str());
                   ASSERT_TRUE(PumpMessagesUntil([&] { return ShowsUnblocked(dialog); }, kNoticeMilliseconds));
                   ExpectShowsState(dialog, false);
                 }});
}

// A hosts file that cannot be read (a folder in its place) shows no state:
// the word UNKNOWN in grey, the reason in the status tool tip, a toggle that
// offers a block and reports why it fails. Once the file can be read again,
// its state shows.
TEST_F(MainDialogTest, UnreadableFileShowsUnknownWithTheReason) {
  ASSERT_TRUE(::CreateDirectoryA(hosts.path().c_str(), nullptr));
  Reason reason;
  ASSERT_EQ(ReadBlockStatus(hosts.path().c_str(), &reason), BlockStatus::Unreadable);
  ASSERT_FALSE(reason.empty());
  TestDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  RunModalScript(dialog,
                 {
                     [&] {
                       EXPECT_TRUE(::IsWindowVisible(dialog.m_stcUnknown));
                       EXPECT_FALSE(::IsWindowVisible(dialog.m_stcBlocked));
                       EXPECT_FALSE(::IsWindowVisible(dialog.m_stcUnblocked));
                       EXPECT_EQ(ToolTipText(dialog.m_btnStatus),
                                 "Current Ad Status: UNKNOWN\r\n" + WordReason(reason));
                       EXPECT_EQ(dialog.Caption(), "&Block ALL Ads");
                       EXPECT_EQ(ToolTipText(dialog.m_btnBlock), "Block Ads across all Web Browsers");
                       EXPECT_TRUE(FindIcon(*RenderOwnerDrawn(dialog.m_btnStatus, 0), IDI_HELP).has_value());

                       ScreenPixels screen(dialog.m_hWnd);
                       const RECT word = screen.ChildRect(dialog.m_stcUnknown);
                       const auto isGrey = [](COLORREF rgb) {
                         return GetRValue(rgb) < 120 && GetBValue(rgb) < 130 && GetBValue(rgb) - GetRValue(rgb) < 20 &&
                                GetRValue(rgb) - GetGValue(rgb) < 10 && GetGValue(rgb) - GetRValue(rgb) < 10;
                       };
                       const auto isBlueOrRed = [](COLORREF rgb) {
                         return (GetRValue(rgb) < 40 && GetBValue(rgb) > 220) ||
                                (GetRValue(rgb) > 220 && GetGValue(rgb) < 50);
                       };
                       EXPECT_GT(screen.Count(word, isGrey), 50);
                       EXPECT_EQ(screen.Count(word, isBlueOrRed), 0);

                       dialog.m_btnBlock.SendMessage(BM_CLICK);
                       ASSERT_EQ(catcher.boxes.size(), 1u);
                       EXPECT_EQ(catcher.boxes[0].text.substr(0, std::strlen(kBlockFailedText)), kBlockFailedText);
                       EXPECT_NE(catcher.boxes[0].text.find(hosts.path()), std::string::npos);
                       EXPECT_TRUE(::IsWindowVisible(dialog.m_stcUnknown));

                       ASSERT_TRUE(::RemoveDirectoryA(hosts.path().c_str()));
                       hosts.Write(std::string(kPlainHosts) + "# Nimbrel Start #\r\n");
                       ASSERT_TRUE(PumpMessagesUntil([&] { return ShowsBlocked(dialog); }, kNoticeMilliseconds));
                       ExpectShowsState(dialog, true);
                     },
                 });
}

// While a change waits for the lock that another run holds, the window goes
// on painting and answering, its toggle disabled with the wait cursor; a
// second click or Enter does nothing, and a close waits for the change to end.
TEST_F(MainDialogTest, KeepsAnsweringWhileAChangeWaitsForTheLock) {
  for (const bool closeMeanwhile : {false, true}) {
    SCOPED_TRACE(closeMeanwhile ? "closed during the change" : "left open");
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    MessageBoxCatcher catcher;
    LockHolder lock(hosts.path());
    ASSERT_TRUE(lock.held());
    std::vector<std::function<void()>> steps = {
        [&] { ::PostMessageA(dialog.m_btnBlock, BM_CLICK, 0, 0); },
        // From here on, the steps run inside the change's wait.
        [&] {
          EXPECT_FALSE(::IsWindowEnabled(dialog.m_btnBlock));
          EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_WAIT));
          EXPECT_FALSE(::IsHungAppWindow(dialog.m_hWnd));
          dialog.Invalidate(false);
          ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_TOGGLE, BN_CLICKED), 0);
          PostKey(VK_RETURN);
          if (closeMeanwhile) PostKey(VK_ESCAPE);
        },
        [&] {
          EXPECT_FALSE(::GetUpdateRect(dialog.m_hWnd, nullptr, FALSE)) << "the paint was not handled";
          EXPECT_TRUE(::IsWindowVisible(dialog));
          EXPECT_FALSE(::IsWindowEnabled(dialog.m_btnBlock));
          EXPECT_TRUE(catcher.boxes.empty());
          lock.Release();
        },
    };
    if (!closeMeanwhile) {
      steps.push_back([&] {
        EXPECT_TRUE(::IsWindowEnabled(dialog.m_btnBlock));
        EXPECT_EQ(dialog.m_btnBlock.m_hWnd, ::GetFocus());
      });
    }
    EXPECT_EQ(RunModalScript(dialog, steps), IDCANCEL);
    ASSERT_EQ(catcher.boxes.size(), 1u) << "a second change ran";
    EXPECT_EQ(catcher.boxes[0].text, kBlockSucceededText);
    EXPECT_TRUE(CheckDNSInFile(hosts.path().c_str()));
  }
}

TEST_F(MainDialogTest, InitialisesMenuLinksAndHeader) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   HMENU menu = dialog.GetSystemMenu(false);
                   const int count = ::GetMenuItemCount(menu);
                   // A separator, About, then the window's own commands (ui/window_menu.h).
                   const int own = static_cast<int>(std::size(kWindowCommands));
                   const int about = count - 1 - own;
                   ASSERT_GE(about, 1);
                   EXPECT_EQ(::GetMenuState(menu, static_cast<UINT>(about - 1), MF_BYPOSITION) & MF_SEPARATOR,
                             MF_SEPARATOR);
                   char item[64] = "";
                   ::GetMenuStringA(menu, static_cast<UINT>(about), item, sizeof item, MF_BYPOSITION);
                   EXPECT_STREQ(item, "&About Nimbrel...");
                   EXPECT_EQ(::GetMenuItemID(menu, about), UINT{IDM_ABOUTBOX});
                   for (int i = 0; i < own; ++i) EXPECT_EQ(::GetMenuItemID(menu, about + 1 + i), kWindowCommands[i].id);

                   EXPECT_FALSE(::IsWindowVisible(dialog.m_lnkHelp));
                   EXPECT_TRUE(::IsWindowVisible(dialog.m_lnkNewVersion));
                   CString text;
                   dialog.m_lnkNewVersion.GetWindowText(text);
                   EXPECT_STREQ(text, "Get New Version");
                   EXPECT_EQ(ToolTipText(dialog.m_lnkNewVersion, CStaticHyperLink::kToolId),
                             "Download New version of Nimbrel");
                   EXPECT_EQ(ToolTipText(dialog.m_lnkTools, CStaticHyperLink::kToolId),
                             "Download 250+ FREE Security and Password Tools now ");
                   // The dialog's fonts replace the links' own underlined ones.
                   LOGFONTA font{};
                   ::GetObjectA(dialog.m_lnkAbout.GetFont(), sizeof font, &font);
                   EXPECT_FALSE(font.lfUnderline);
                   EXPECT_EQ(font.lfWeight, FW_SEMIBOLD);

                   // The header spans the client width at its picture's aspect.
                   CRect client, header;
                   dialog.GetClientRect(&client);
                   dialog.m_stcHeader.GetClientRect(&header);
                   EXPECT_EQ(header.Width(), client.Width());
                   EXPECT_EQ(header.Height(), client.Width() * 103 / 514);

                   EXPECT_EQ(dialog.m_btnBlock.m_hWnd, ::GetFocus());
                   EXPECT_EQ(dialog.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dialog.m_hIcon));
                 }});
}

TEST_F(MainDialogTest, ClickBlocksAndEnterUnblocks) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  RunModalScript(dialog, {
                             [&] { dialog.m_btnBlock.SendMessage(BM_CLICK); },
                             [&] {
                               ASSERT_EQ(catcher.boxes.size(), 1u);
                               const auto& box = catcher.boxes[0];
                               EXPECT_EQ(box.title, "Nimbrel");
                               EXPECT_EQ(box.text, kBlockSucceededText);
                               EXPECT_EQ(box.icon, ::LoadIconA(nullptr, IDI_INFORMATION));
                               EXPECT_EQ(box.owner, dialog.m_hWnd);
                               EXPECT_TRUE(CheckDNSInFile(hosts.path().c_str()));
                               ExpectShowsState(dialog, true);
                               PostKey(VK_RETURN);
                             },
                             [&] {
                               ASSERT_EQ(catcher.boxes.size(), 2u);
                               EXPECT_EQ(catcher.boxes[1].text, kUnblockSucceededText);
                               EXPECT_EQ(catcher.boxes[1].icon, ::LoadIconA(nullptr, IDI_INFORMATION));
                               EXPECT_EQ(hosts.Read(), kUnblockedHosts);
                               ExpectShowsState(dialog, false);
                               EXPECT_TRUE(::IsWindowVisible(dialog)) << "Enter must not close the dialog";
                             },
                         });
}

// The window's block writes the section the choices make, as nimbrel-cli's
// does. A policy that keeps ads blocked disables the toggle while the file is
// blocked, with a tool tip saying why over it, and refuses an unblock that
// comes anyway; without it the toggle is back as it was.
TEST_F(MainDialogTest, TheToggleFollowsTheChoicesAndThePolicy) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  dialog.choices.stored.allowed = {"doubleclick.net"};
  dialog.choices.stored.denied = {"tracker.example"};
  const std::string composedHosts = [&] {
    TempHostsFile file;
    file.Write(kPlainHosts);
    AddDnsToFile(file.path().c_str(), nullptr, nullptr, ComposeSectionRows(dialog.choices.stored.Effective()));
    return file.Read();
  }();
  const auto toolRect = [&] {
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = dialog.m_hWnd;
    tool.uId = TestDialog::kPolicyToolId;
    ::SendMessageA(ToolTipOf(dialog.m_hWnd, TestDialog::kPolicyToolId), TTM_GETTOOLINFOA, 0,
                   reinterpret_cast<LPARAM>(&tool));
    return tool.rect;
  };
  MessageBoxCatcher catcher;
  RunModalScript(dialog,
                 {
                     [&] {
                       EXPECT_EQ(ToolTipOf(dialog.m_hWnd, TestDialog::kPolicyToolId), nullptr)
                           << "made only when needed";
                       dialog.choices.stored.keepBlocked = true;
                       dialog.m_btnBlock.SendMessage(BM_CLICK);
                     },
                     [&] {
                       ASSERT_EQ(catcher.boxes.size(), 1u);
                       EXPECT_EQ(catcher.boxes[0].text, kBlockSucceededText);
                       EXPECT_EQ(hosts.Read(), composedHosts);
                       // The next look at the file reads the policy too.
                       ASSERT_TRUE(PumpMessagesUntil([&] { return !::IsWindowEnabled(dialog.m_btnBlock); },
                                                     kNoticeMilliseconds));
                       EXPECT_TRUE(ShowsBlocked(dialog));
                       EXPECT_EQ(ToolTipText(dialog.m_hWnd, TestDialog::kPolicyToolId),
                                 TestDialog::kKeptBlockedToolTip);
                       RECT toggle, tool = toolRect();
                       ::GetWindowRect(dialog.m_btnBlock, &toggle);
                       ::MapWindowPoints(nullptr, dialog.m_hWnd, reinterpret_cast<POINT*>(&toggle), 2);
                       EXPECT_TRUE(::EqualRect(&tool, &toggle) && !::IsRectEmpty(&tool));
                       // A command that reaches the window anyway is refused with the policy's reason alone.
                       ::PostMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TOGGLE, BN_CLICKED),
                                      reinterpret_cast<LPARAM>(dialog.m_btnBlock.m_hWnd));
                     },
                     [&] {
                       ASSERT_EQ(catcher.boxes.size(), 2u);
                       EXPECT_EQ(catcher.boxes[1].text,
                                 "An administrator keeps ads blocked on this computer. Ask them to allow the name a "
                                 "site needs instead. (the test's policy)");
                       EXPECT_EQ(catcher.boxes[1].icon, ::LoadIconA(nullptr, IDI_ERROR));
                       EXPECT_EQ(hosts.Read(), composedHosts);
                       EXPECT_FALSE(::IsWindowEnabled(dialog.m_btnBlock)) << "still kept after the refusal";
                       // The policy is lifted; the file's next change shows it.
                       dialog.choices.stored.keepBlocked = false;
                       hosts.Write(composedHosts + "# touched\r\n");
                       ASSERT_TRUE(PumpMessagesUntil([&] { return ::IsWindowEnabled(dialog.m_btnBlock) != FALSE; },
                                                     kNoticeMilliseconds));
                       const RECT emptied = toolRect();
                       EXPECT_TRUE(::IsRectEmpty(&emptied));
                       ExpectShowsState(dialog, true);
                     },
                 });
}

// A paused file's status tool tip says when the pause ends; the toggle's
// block ends the pause.
TEST_F(MainDialogTest, StatusToolTipSaysWhenAPauseEnds) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  dialog.choices.pause.endsAt = 1766072700;
  MessageBoxCatcher catcher;
  RunModalScript(dialog,
                 {
                     [&] {
                       EXPECT_EQ(ToolTipText(dialog.m_btnStatus),
                                 "Current Ad Status: UNBLOCKED\r\nPaused until " + LocalTimeText(1766072700) + ".");
                       dialog.m_btnBlock.SendMessage(BM_CLICK);
                     },
                     [&] {
                       ASSERT_EQ(catcher.boxes.size(), 1u);
                       EXPECT_EQ(catcher.boxes[0].text, kBlockSucceededText);
                       EXPECT_FALSE(dialog.choices.pause.IsPending());
                       ExpectShowsState(dialog, true);
                     },
                 });
}

// The caption decides what a click does, even when another program removed
// the section since the window last looked; the message then says that
// nothing changed.
TEST_F(MainDialogTest, CaptionDecidesTheCommandAfterTheFileChanged) {
  hosts.Write(std::string(kPlainHosts) + "# Nimbrel Start #\r\n");
  TestDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  RunModalScript(dialog, {
                             [&] {
                               hosts.Write(kPlainHosts);
                               dialog.m_btnBlock.SendMessage(BM_CLICK);
                             },
                             [&] {
                               ASSERT_EQ(catcher.boxes.size(), 1u);
                               EXPECT_EQ(catcher.boxes[0].text, kNotBlockedText);
                               ExpectShowsState(dialog, false);
                             },
                         });
}

// The caption is compared in any case, with or without access keys; any other
// caption unblocks (here a file that is not blocked, which stays as it is).
TEST_F(MainDialogTest, CaptionInAnyCaseBlocksAndAnyOtherUnblocks) {
  const struct {
    const char* caption;
    const char* message;
  } cases[] = {
      {"bLOCK all ADS", kBlockSucceededText},
      {"&bLOCK all &ADS", kBlockSucceededText},
      {"Block ALL Ads ", kNotBlockedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    MessageBoxCatcher catcher;
    RunModalScript(dialog, {
                               [&] {
                                 ::SetDlgItemTextA(dialog.m_hWnd, IDC_TOGGLE, c.caption);
                                 dialog.m_btnBlock.SendMessage(BM_CLICK);
                               },
                               [&] {
                                 ASSERT_EQ(catcher.boxes.size(), 1u);
                                 EXPECT_EQ(catcher.boxes[0].text, c.message);
                               },
                           });
  }
}

// A read-only hosts file is made writable for the change and read-only again
// afterwards, whether the change worked or another program held the file.
TEST_F(MainDialogTest, ReadOnlyHostsFileIsReadOnlyAgainAfterSuccessAndFailure) {
  const std::string blockedHosts = [] {
    TempHostsFile file;
    file.Write(kPlainHosts);
    AddDnsToFile(file.path().c_str());
    return file.Read();
  }();
  struct Case {
    const char* name;
    bool blockedBefore;
    bool locked;  // open in another program that lets nobody write
    const char* message;
    bool blockedAfter;
  };
  const Case cases[] = {
      {"block", false, false, kBlockSucceededText, true},
      {"unblock", true, false, kUnblockSucceededText, false},
      {"block, file locked", false, true, kBlockFailedText, false},
      {"unblock, file locked", true, true, kUnblockFailedText, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hosts.Write(c.blockedBefore ? blockedHosts : kPlainHosts);
    ASSERT_TRUE(SetFileReadOnly(hosts.path().c_str(), true));
    HANDLE lock = c.locked ? ::CreateFileA(hosts.path().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
    ASSERT_EQ(lock != INVALID_HANDLE_VALUE, c.locked);

    TestDialog dialog(hosts.path());
    MessageBoxCatcher catcher;
    RunModalScript(dialog,
                   {
                       [&] { dialog.m_btnBlock.SendMessage(BM_CLICK); },
                       [&] {
                         ASSERT_EQ(catcher.boxes.size(), 1u);
                         const bool failed = c.blockedBefore == c.blockedAfter;
                         // A failure gives its reason in a second paragraph.
                         const std::string expected = failed ? std::string(c.message) + "\n\n" : std::string(c.message);
                         EXPECT_EQ(catcher.boxes[0].text.substr(0, expected.size()), expected);
                         if (failed) {
                           EXPECT_NE(catcher.boxes[0].text.find(hosts.path()), std::string::npos);
                         } else {
                           EXPECT_EQ(catcher.boxes[0].text, expected);
                         }
                         EXPECT_EQ(catcher.boxes[0].icon, ::LoadIconA(nullptr, failed ? IDI_ERROR : IDI_INFORMATION));
                         ExpectShowsState(dialog, c.blockedAfter);
                       },
                   });
    if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);
    EXPECT_TRUE(IsFileReadOnly(hosts.path().c_str()));
    const std::string unchanged = c.blockedBefore ? blockedHosts : kPlainHosts;
    EXPECT_EQ(hosts.Read(), c.locked ? unchanged : c.blockedAfter ? blockedHosts : kUnblockedHosts);
    SetFileReadOnly(hosts.path().c_str(), false);
  }
}

// The About box opens from the system menu (every command 0x10 to 0x1F) and
// from the About link, owned by the main dialog, which waits disabled.
TEST_F(MainDialogTest, AboutBoxOpensFromSystemMenuAndAboutLink) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  struct Case {
    const char* name;
    std::function<void()> open;
    bool opens;
  };
  const Case cases[] = {
      {"menu item 0x10", [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, 0x0010, 0); }, true},
      {"command 0x1F", [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, 0x001F, 0); }, true},
      {"command 0x20", [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, 0x0020, 0); }, false},
      {"About link", [&] { PostClick(dialog.m_lnkAbout); }, true},
      {"New Version link notifies nobody", [&] { dialog.SendMessage(WM_LINK_CLICKED, IDC_NEW_VERSION_LINK); }, false},
  };
  std::vector<std::function<void()>> steps;
  for (const Case& c : cases) {
    steps.push_back(c.open);
    steps.push_back([&] {
      SCOPED_TRACE(c.name);
      HWND top = ::GetLastActivePopup(dialog.m_hWnd);
      ASSERT_EQ(top != dialog.m_hWnd, c.opens);
      if (!c.opens) return;
      char title[64] = "";
      ::GetWindowTextA(top, title, sizeof title);
      EXPECT_STREQ(title, "About Nimbrel");
      EXPECT_EQ(::GetWindow(top, GW_OWNER), dialog.m_hWnd);
      EXPECT_FALSE(::IsWindowEnabled(dialog));
      ::PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
    });
    steps.push_back([&] { EXPECT_TRUE(::IsWindowEnabled(dialog)); });
  }
  RunModalScript(dialog, steps);
}

TEST_F(MainDialogTest, LinksAndHelpButtonOpenTheirPages) {
  RecordedLaunches launches;

  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {
                             [&] { PostClick(dialog.m_lnkNewVersion); },
                             [&] { ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, BN_CLICKED), 0); },
                             [&] { PostClick(dialog.m_lnkTools); },
                         });
  EXPECT_EQ(launches.addresses, (std::vector<std::string>{kDownloadPageUrl, kDownloadPageUrl, kToolsPageUrl}));
}

// A key pressed as the keyboard would: the system, not the test, turns F1
// into the help request.
void PressKey(WORD key) {
  INPUT presses[2] = {};
  for (INPUT& press : presses) {
    press.type = INPUT_KEYBOARD;
    press.ki.wVk = key;
  }
  presses[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(2, presses, sizeof(INPUT)), 2u);
}

// F1 opens the help button's page, wherever the focus is.
TEST_F(MainDialogTest, F1OpensTheHelpPage) {
  RecordedLaunches launches;
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {
                             [&] { PressKey(VK_F1); },
                             [&] { ::SetFocus(dialog.m_btnHelp); },
                             [&] { PressKey(VK_F1); },
                         });
  EXPECT_EQ(launches.addresses, (std::vector<std::string>{kDownloadPageUrl, kDownloadPageUrl}));
}

// While a change waits for the lock, F1, the "?" button, the links and the
// About box open nothing: their COM calls, message boxes and modal loops
// would hold the change up. Once it is over, they work again.
TEST_F(MainDialogTest, NothingOpensWhileAChangeRuns) {
  RecordedLaunches launches;
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  LockHolder lock(hosts.path());
  ASSERT_TRUE(lock.held());
  const auto opensNothing = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_TRUE(launches.addresses.empty());
    EXPECT_EQ(::GetLastActivePopup(dialog.m_hWnd), dialog.m_hWnd) << "a box or the About box opened";
    EXPECT_FALSE(::IsWindowEnabled(dialog.m_btnBlock)) << "the change is over already";
  };
  // The key press goes through the system's input first: wait until it arrived.
  const auto pressF1 = [&] {
    const int before = dialog.helps;
    PressKey(VK_F1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return dialog.helps > before; }, kNoticeMilliseconds));
  };
  RunModalScript(dialog, {
                             [&] { ::PostMessageA(dialog.m_btnBlock, BM_CLICK, 0, 0); },
                             // From here on, the steps run inside the change's wait.
                             [&] { ::PostMessageA(dialog.m_btnHelp, BM_CLICK, 0, 0); },
                             [&] {
                               opensNothing("the ? button");
                               // The click gave the "?" button the focus (the
                               // disabled toggle has none to give): F1 reaches it.
                               ASSERT_EQ(::GetFocus(), dialog.m_btnHelp.m_hWnd);
                               pressF1();
                               opensNothing("F1");
                               PostClick(dialog.m_lnkNewVersion);
                               PostClick(dialog.m_lnkTools);
                             },
                             [&] {
                               opensNothing("the links");
                               PostClick(dialog.m_lnkAbout);
                               ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
                             },
                             [&] {
                               opensNothing("the About link and menu item");
                               lock.Release();
                             },
                             [&] {
                               ASSERT_EQ(catcher.boxes.size(), 1u);
                               EXPECT_EQ(catcher.boxes[0].text, kBlockSucceededText);
                               ASSERT_TRUE(::IsWindowEnabled(dialog.m_btnBlock));
                               pressF1();
                             },
                             [&] { ::PostMessageA(dialog.m_btnHelp, BM_CLICK, 0, 0); },
                         });
  EXPECT_EQ(launches.addresses, (std::vector<std::string>{kDownloadPageUrl, kDownloadPageUrl}));
}

// Handles each WM_APP by posting the next until `until` (a tick count): the
// thread's queue is never empty meanwhile.
struct Flood {
  DWORD until;
  int handled = 0;
};

LRESULT CALLBACK FloodProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_APP) return ::DefWindowProcA(window, msg, wp, lp);
  Flood* flood = reinterpret_cast<Flood*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!flood) return 0;
  ++flood->handled;
  if (static_cast<LONG>(flood->until - ::GetTickCount()) > 0) ::PostMessageA(window, WM_APP, 0, 0);
  return 0;
}

// The window's waits end at their deadline even while messages keep coming.
TEST_F(MainDialogTest, WaitEndsAtItsDeadlineWhileMessagesKeepComing) {
  constexpr DWORD kWaitMilliseconds = 200;
  constexpr DWORD kFloodMilliseconds = 8000;  // far beyond the deadline
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = FloodProc;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "NimbrelTestFlood";
  ::RegisterClassA(&windowClass);
  const platform::Window window(::CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                  nullptr, windowClass.hInstance, nullptr));
  ASSERT_TRUE(window);
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   Flood flood{::GetTickCount() + kFloodMilliseconds};
                   ::SetWindowLongPtrA(window.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&flood));
                   ::PostMessageA(window.Get(), WM_APP, 0, 0);
                   const DWORD start = ::GetTickCount();
                   EXPECT_EQ(dialog.Wait(nullptr, kWaitMilliseconds), DWORD{WAIT_TIMEOUT});
                   const DWORD waited = ::GetTickCount() - start;
                   dialog.EndBusyLook();
                   EXPECT_GT(flood.handled, 0) << "the wait handled no message";
                   EXPECT_LT(waited, kFloodMilliseconds / 2) << "the wait lasted as long as the flood";
                   // Whatever is left of the flood ends without the wait.
                   flood.until = ::GetTickCount();
                   PumpMessagesUntil([] { return false; }, 50);
                   ::SetWindowLongPtrA(window.Get(), GWLP_USERDATA, 0);
                 }});
}

// Windows Installer's Restart Manager asking the program to close before it
// replaces or removes its files, from another thread as it does from another
// process: WM_QUERYENDSESSION, then WM_ENDSESSION, both with ENDSESSION_CLOSEAPP.
class CloseAppRequest {
 public:
  // With `onceABoxShows`, the request waits until the window shows a box.
  explicit CloseAppRequest(HWND window, bool onceABoxShows = false)
      : m_thread([this, window, onceABoxShows] {
          for (int turn = 0; onceABoxShows && ::GetLastActivePopup(window) == window && turn < 500; ++turn) {
            ::Sleep(20);
          }
          m_sawBox = ::GetLastActivePopup(window) != window;
          m_queryAnswered = ::SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL,
                                                  kAnswerMilliseconds, &m_query) != 0;
          m_endAnswered = ::SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL,
                                                kAnswerMilliseconds, nullptr) != 0;
          m_done = true;
        }) {}
  ~CloseAppRequest() { m_thread.join(); }
  CloseAppRequest(const CloseAppRequest&) = delete;
  CloseAppRequest& operator=(const CloseAppRequest&) = delete;

  bool done() const { return m_done; }
  bool sawBox() const { return m_sawBox; }
  // Both messages answered, the first with yes.
  void ExpectAnswered() {
    m_thread.join();
    m_thread = std::thread([] {});
    EXPECT_TRUE(m_queryAnswered);
    EXPECT_EQ(m_query, TRUE) << "the window refused to close";
    EXPECT_TRUE(m_endAnswered);
  }

 private:
  static constexpr UINT kAnswerMilliseconds = 10000;
  std::atomic<bool> m_done{false};
  bool m_sawBox = false;
  bool m_queryAnswered = false, m_endAnswered = false;
  DWORD_PTR m_query = 0;
  std::thread m_thread;
};

// Asked to close, the window closes: at once when idle, with the box a
// change's outcome left open closed unanswered, and after the change when one
// waits for another run's lock (the change finishes, no box is shown).
TEST_F(MainDialogTest, ClosesWhenWindowsInstallerAsks) {
  {
    SCOPED_TRACE("idle");
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    std::optional<CloseAppRequest> request;
    EXPECT_EQ(RunModalScript(dialog, {[&] {
                               request.emplace(dialog.m_hWnd);
                               ASSERT_TRUE(PumpMessagesUntil([&] { return request->done(); }, 10000));
                               EXPECT_FALSE(::IsWindowVisible(dialog)) << "still open";
                             }}),
              IDCANCEL);
    ASSERT_TRUE(request);
    request->ExpectAnswered();
    EXPECT_EQ(hosts.Read(), kPlainHosts);
  }
  {
    SCOPED_TRACE("the outcome's box open");
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    std::optional<CloseAppRequest> request;
    // The request comes once the box shows, and is answered in the box's own loop.
    EXPECT_EQ(RunModalScript(dialog, {[&] {
                               ::PostMessageA(dialog.m_btnBlock, BM_CLICK, 0, 0);
                               request.emplace(dialog.m_hWnd, true);
                             }}),
              IDCANCEL);
    ASSERT_TRUE(request);
    request->ExpectAnswered();
    EXPECT_TRUE(request->sawBox());
    EXPECT_TRUE(CheckDNSInFile(hosts.path().c_str()));
  }
  {
    SCOPED_TRACE("a change waiting for the lock");
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    MessageBoxCatcher catcher;
    LockHolder lock(hosts.path());
    ASSERT_TRUE(lock.held());
    std::optional<CloseAppRequest> request;
    EXPECT_EQ(RunModalScript(dialog, {[&] { ::PostMessageA(dialog.m_btnBlock, BM_CLICK, 0, 0); },
                                      [&] {
                                        // Inside the change's wait: both messages are answered there.
                                        request.emplace(dialog.m_hWnd);
                                        ASSERT_TRUE(PumpMessagesUntil([&] { return request->done(); }, 10000));
                                        EXPECT_TRUE(::IsWindowVisible(dialog)) << "closed in the middle of a change";
                                        EXPECT_FALSE(::IsWindowEnabled(dialog.m_btnBlock));
                                        EXPECT_FALSE(CheckDNSInFile(hosts.path().c_str()));
                                        lock.Release();
                                      }}),
              IDCANCEL);
    ASSERT_TRUE(request);
    request->ExpectAnswered();
    EXPECT_TRUE(CheckDNSInFile(hosts.path().c_str())) << "the change did not finish";
    EXPECT_TRUE(catcher.boxes.empty()) << "a box waited for an answer nobody gives";
  }
}

// The window carries the mark a second start of the program looks for, and
// such a start finds it; a window of its own process never counts.
TEST_F(MainDialogTest, SecondStartFindsTheWindowOfAnotherProcessOnly) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   EXPECT_EQ(::GetPropA(dialog.m_hWnd, CCorvaneDlg::kMainWindowProperty), dialog.m_hWnd);
                   EXPECT_FALSE(CCorvaneDlg::ShowRunningWindow(0));
                 }});
}

TEST_F(MainDialogTest, CloseCommandAndEscapeEndTheDialogAsCancel) {
  hosts.Write(kPlainHosts);
  const std::function<void()> closers[] = {
      [] { ::PostMessageA(::GetActiveWindow(), WM_COMMAND, MAKEWPARAM(IDC_CLOSE, BN_CLICKED), 0); },
      [] { PostKey(VK_ESCAPE); },
  };
  for (const auto& close : closers) {
    TestDialog dialog(hosts.path());
    EXPECT_EQ(RunModalScript(dialog, {close}), IDCANCEL);
  }
}

// Minimised, a paint draws only the icon and renders no background; the
// restore puts the header back at the client width and renders again.
TEST_F(MainDialogTest, MinimisedPaintLeavesTheBackgroundAndRestoreRepaints) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  std::vector<std::uint8_t> before;
  const auto background = [&] {
    const auto* block = dialog.m_Background.Block();
    return std::vector<std::uint8_t>(block, block + dialog.m_Background.BlockSize());
  };
  RunModalScript(dialog, {
                             [&] {
                               // In one step: without a window manager, Wine does
                               // not keep a window minimised for long.
                               dialog.ShowWindow(SW_MINIMIZE);
                               ASSERT_TRUE(dialog.IsIconic());
                               before = background();
                               ASSERT_FALSE(before.empty());
                               dialog.SendMessage(WM_PAINT);
                               EXPECT_EQ(background(), before);
                               dialog.ShowWindow(SW_RESTORE);
                             },
                             [&] {
                               CRect client, header;
                               dialog.GetClientRect(&client);
                               dialog.m_stcHeader.GetClientRect(&header);
                               EXPECT_EQ(header.Width(), client.Width());
                               EXPECT_EQ(dialog.m_Background.Width(), client.Width());
                               EXPECT_EQ(dialog.m_Background.Height(), client.Height());
                               EXPECT_NE(background(), before) << "no fresh background after the restore";
                             },
                         });
}

// What reaches the screen: a shaded background (not a flat fill) showing
// through the labels, and the state word in red or blue.
TEST_F(MainDialogTest, ScreenShowsShadedBackgroundAndColouredStateWord) {
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "unblocked");
    hosts.Write(std::string(kPlainHosts) + (blocked ? "# Nimbrel Start #\r\n" : ""));
    TestDialog dialog(hosts.path());
    RunModalScript(dialog, {[&] {
                     ScreenPixels screen(dialog.m_hWnd);
                     // Right of the status title's text, inside its label: only background.
                     RECT title = screen.ChildRect(dialog.m_stcStatusTitle);
                     const RECT besideTitle{title.right - 40, title.top, title.right, title.bottom};
                     EXPECT_GT(screen.DistinctColours(besideTitle), 4u);
                     EXPECT_GT(screen.Count(besideTitle, [](COLORREF rgb) { return GetBValue(rgb) > GetRValue(rgb); }),
                               screen.Count(besideTitle, [](COLORREF) { return true; }) / 2)
                         << "the background carries the blue tint";

                     const RECT word = screen.ChildRect(blocked ? dialog.m_stcBlocked : dialog.m_stcUnblocked);
                     const int wordPixels = screen.Count(word, [&](COLORREF rgb) {
                       return blocked ? GetRValue(rgb) > 220 && GetGValue(rgb) < 50 && GetBValue(rgb) < 50
                                      : GetRValue(rgb) < 40 && GetGValue(rgb) > 80 && GetGValue(rgb) < 125 &&
                                            GetBValue(rgb) > 220;
                     });
                     EXPECT_GT(wordPixels, 50);
                   }});
  }
}

// The download links are black, and the tools link turns red under the pointer.
TEST_F(MainDialogTest, LinksShowTheirColours) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  const auto isBlack = [](COLORREF rgb) { return GetRValue(rgb) < 40 && GetGValue(rgb) < 40 && GetBValue(rgb) < 40; };
  const auto isRed = [](COLORREF rgb) { return GetRValue(rgb) > 220 && GetGValue(rgb) < 50 && GetBValue(rgb) < 50; };
  RunModalScript(dialog, {
                             [&] {
                               ScreenPixels screen(dialog.m_hWnd);
                               for (CStaticHyperLink* link : {&dialog.m_lnkNewVersion, &dialog.m_lnkTools}) {
                                 const RECT rc = screen.ChildRect(*link);
                                 EXPECT_GT(screen.Count(rc, isBlack), 20);
                                 EXPECT_EQ(screen.Count(rc, isRed), 0);
                               }
                               // In one step: a real pointer move elsewhere would end the hover.
                               dialog.m_lnkTools.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
                               ASSERT_TRUE(dialog.m_lnkTools.HasCapture());
                               ScreenPixels hovered(dialog.m_hWnd);
                               EXPECT_GT(hovered.Count(hovered.ChildRect(dialog.m_lnkTools), isRed), 20);
                               // Moving off it lets the capture go again.
                               dialog.m_lnkTools.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
                               EXPECT_FALSE(dialog.m_lnkTools.HasCapture());
                             },
                         });
}

// Keyboard cues as a test sets them: Wine shows them always.
KeyboardCues g_cues;
KeyboardCues TestCues(HWND) { return g_cues; }

class KeyboardTest : public MainDialogTest {
 protected:
  ScopedKeyboardCues cues{{&TestCues}};
  void SetUp() override { g_cues = {}; }
};

// From the toggle, Tab visits every control a person can use, in reading
// order, and comes back.
TEST_F(KeyboardTest, TabReachesEveryLinkAndButton) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  std::vector<int> visited;
  const auto note = [&] { visited.push_back(::GetDlgCtrlID(::GetFocus())); };
  std::vector<std::function<void()>> steps{note};
  for (int i = 0; i < 6; ++i) {
    steps.push_back([] { PostKey(VK_TAB); });
    steps.push_back(note);
  }
  RunModalScript(dialog, steps);
  EXPECT_EQ(visited, (std::vector<int>{IDC_TOGGLE, IDC_TOOLS_LINK, IDC_HELP_BUTTON, IDC_NEW_VERSION_LINK,
                                       IDC_ABOUT_LINK, IDC_STATUS, IDC_TOGGLE}));
}

// Enter and Space on a focused link do what its click does.
TEST_F(KeyboardTest, EnterAndSpaceActivateTheFocusedLink) {
  for (const UINT key : {VK_RETURN, VK_SPACE}) {
    SCOPED_TRACE(key == VK_RETURN ? "Enter" : "Space");
    RecordedLaunches launches;
    hosts.Write(kPlainHosts);
    TestDialog dialog(hosts.path());
    MessageBoxCatcher catcher;
    bool aboutOpened = false;
    const auto press = [&](CStaticHyperLink& link) {
      return [&, key] {
        ::SetFocus(link);
        PostKey(key);
      };
    };
    RunModalScript(dialog, {
                               press(dialog.m_lnkNewVersion),
                               press(dialog.m_lnkTools),
                               press(dialog.m_lnkAbout),
                               [&] {
                                 HWND top = ::GetLastActivePopup(dialog.m_hWnd);
                                 aboutOpened = top != dialog.m_hWnd;
                                 if (aboutOpened) ::PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
                               },
                           });
    EXPECT_EQ(launches.addresses, (std::vector<std::string>{kDownloadPageUrl, kToolsPageUrl}));
    EXPECT_TRUE(aboutOpened);
    EXPECT_TRUE(catcher.boxes.empty()) << "Enter ran the toggle command";
  }
}

// A focused link shows a focus rectangle only while the window shows keyboard
// cues; without them the link looks as it does unfocused.
TEST_F(KeyboardTest, LinkShowsItsFocusOnlyWithKeyboardCues) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  g_cues = {false, false};
  // The background's noise is drawn anew on each paint: the same seed and a
  // whole repaint give the same pixels.
  const auto linkPixels = [&] {
    std::srand(1);
    dialog.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ScreenPixels screen(dialog.m_hWnd);
    const RECT rc = screen.ChildRect(dialog.m_lnkTools);
    std::vector<COLORREF> pixels;
    screen.Count(rc, [&](COLORREF rgb) {
      pixels.push_back(rgb);
      return true;
    });
    return pixels;
  };
  std::vector<COLORREF> unfocused, hiddenCues, shownCues;
  RunModalScript(dialog, {
                             [&] { unfocused = linkPixels(); },
                             [&] { ::SetFocus(dialog.m_lnkTools); },
                             [&] { hiddenCues = linkPixels(); },
                             [&] {
                               g_cues = {true, true};
                               shownCues = linkPixels();
                             },
                             [&] { ::SetFocus(dialog.m_btnBlock); },
                             [&] { EXPECT_EQ(linkPixels(), unfocused) << "the focus rectangle stayed"; },
                         });
  EXPECT_EQ(hiddenCues, unfocused);
  EXPECT_NE(shownCues, unfocused);
}

// The toggle's access key runs it (Alt+B, then Alt+U); its letter is
// underlined only while access keys show.
TEST_F(KeyboardTest, AccessKeyRunsTheToggleAndShowsOnlyWithCues) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  // Alt and the letter as the keyboard sends them.
  const auto altKey = [](char letter) {
    INPUT presses[4] = {};
    const WORD keys[4] = {VK_MENU, static_cast<WORD>(letter), static_cast<WORD>(letter), VK_MENU};
    for (int i = 0; i < 4; ++i) {
      presses[i].type = INPUT_KEYBOARD;
      presses[i].ki.wVk = keys[i];
      presses[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    ASSERT_EQ(::SendInput(4, presses, sizeof(INPUT)), 4u);
  };
  RunModalScript(dialog,
                 {
                     [&] {
                       g_cues = {false, false};
                       auto hidden = RenderOwnerDrawn(dialog.m_btnBlock, 0);
                       g_cues = {false, true};
                       auto shown = RenderOwnerDrawn(dialog.m_btnBlock, 0);
                       const RECT all = hidden->Bounds();
                       // The underline: dark pixels the caption alone does not have.
                       const auto dark = [](COLORREF rgb) { return GetRValue(rgb) < 60; };
                       EXPECT_GT(shown->Count(all, dark), hidden->Count(all, dark) + 4);
                       ::SetFocus(dialog.m_lnkAbout);
                       altKey('B');
                     },
                     // A step may run inside the change's wait: each waits for the outcome.
                     [&] {
                       ASSERT_TRUE(PumpMessagesUntil([&] { return catcher.boxes.size() == 1; }, kNoticeMilliseconds));
                       EXPECT_EQ(catcher.boxes[0].text, kBlockSucceededText);
                       altKey('U');
                     },
                     [&] {
                       ASSERT_TRUE(PumpMessagesUntil([&] { return catcher.boxes.size() == 2; }, kNoticeMilliseconds));
                       EXPECT_EQ(catcher.boxes[1].text, kUnblockSucceededText);
                     },
                 });
}

// What a focus look adds to a button: how many pixels it changes, and the
// weakest and strongest contrast of a changed pixel against the face beneath.
struct FocusMarks {
  int count = 0;
  double weakest = 21;
  double strongest = 1;
};

// Pixels inside `icon` are left out: there the rectangle crosses the picture.
FocusMarks MarksOver(const PixelCanvas& focused, const PixelCanvas& face, const RECT& icon) {
  FocusMarks marks;
  for (int y = 0; y < face.Height(); ++y)
    for (int x = 0; x < face.Width(); ++x) {
      if (focused.At(x, y) == face.At(x, y) || ::PtInRect(&icon, POINT{x, y})) continue;
      const double ratio = ContrastRatio(focused.At(x, y), face.At(x, y));
      ++marks.count;
      marks.weakest = std::min(marks.weakest, ratio);
      marks.strongest = std::max(marks.strongest, ratio);
    }
  return marks;
}

// With keyboard cues every pixel of a shaded button's focus rectangle stands
// out from the face at 3 : 1 or more, all round; without them it is the faint
// dotted lines as before.
TEST_F(KeyboardTest, ButtonFocusReachesThreeToOneWithKeyboardCues) {
  hosts.Write(kPlainHosts);
  TestDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   const std::pair<CxShadeButton*, UINT> buttons[] = {{&dialog.m_btnBlock, IDI_TOGGLE_BLOCK},
                                                                      {&dialog.m_btnHelp, IDI_HELP}};
                   for (const auto& [button, iconId] : buttons) {
                     g_cues = {true, true};
                     const auto face = RenderOwnerDrawn(*button, 0);
                     const std::optional<POINT> at = FindIcon(*face, iconId);
                     ASSERT_TRUE(at.has_value());
                     const int size = ::GetSystemMetrics(SM_CXICON);
                     const RECT icon{at->x, at->y, at->x + size, at->y + size};
                     const FocusMarks cue = MarksOver(*RenderOwnerDrawn(*button, ODS_FOCUS), *face, icon);
                     g_cues = {false, true};
                     const FocusMarks faint = MarksOver(*RenderOwnerDrawn(*button, ODS_FOCUS), *face, icon);
                     // Dots on every other pixel of the rectangle, beside the icon.
                     EXPECT_GE(cue.count, 10);
                     EXPECT_GE(cue.weakest, 3.0);
                     EXPECT_GT(faint.count, 0);
                     EXPECT_LT(faint.strongest, 3.0);
                   }
                 }});
}

// A button's tooltip also shows while it has the focus from the keyboard
// (keyboard cues on), below it, and goes with the focus.
TEST_F(KeyboardTest, ButtonToolTipShowsWhileItHasKeyboardFocus) {
  ASSERT_TRUE(::CreateDirectoryA(hosts.path().c_str(), nullptr));
  Reason reason;
  ReadBlockStatus(hosts.path().c_str(), &reason);
  TestDialog dialog(hosts.path());
  const auto focusTip = [](CxShadeButton& button) {
    HWND tip = ToolTipOf(button, CxShadeButton::kFocusToolId);
    return tip && ::IsWindowVisible(tip) ? ToolTipText(button, CxShadeButton::kFocusToolId) : std::string();
  };
  RunModalScript(dialog, {
                             [&] {
                               g_cues = {false, false};
                               ::SetFocus(dialog.m_btnHelp);
                               EXPECT_EQ(focusTip(dialog.m_btnHelp), "") << "shown to a mouse user";
                               ::SetFocus(dialog.m_btnBlock);
                               g_cues = {true, true};
                               ::SetFocus(dialog.m_btnHelp);
                               EXPECT_EQ(focusTip(dialog.m_btnHelp), "Get more help on Nimbrel Tool");
                               RECT button, tip;
                               ::GetWindowRect(dialog.m_btnHelp, &button);
                               ::GetWindowRect(ToolTipOf(dialog.m_btnHelp, CxShadeButton::kFocusToolId), &tip);
                               EXPECT_GE(tip.top, button.bottom) << "the tip covers its button";
                               ::SetFocus(dialog.m_btnStatus);
                               EXPECT_EQ(focusTip(dialog.m_btnHelp), "") << "the tip stayed after the focus went";
                               // The unknown state's reason reaches a keyboard user too.
                               EXPECT_EQ(focusTip(dialog.m_btnStatus),
                                         "Current Ad Status: UNKNOWN\r\n" + WordReason(reason));
                               ::SetFocus(dialog.m_btnBlock);
                             },
                         });
  ::RemoveDirectoryA(hosts.path().c_str());
}

}  // namespace
