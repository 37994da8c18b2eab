// The allowed and blocked sites dialog, opened from the main window's menus
// and driven by messages as a person's keys and clicks come: the refusals of
// the name check as a name is typed and added, what OK stores (and, on a
// blocked file, puts in the section) and what Cancel drops, the policy's
// entries, and the keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "engine/hosts_file.h"
#include "hosts/choices.h"
#include "res/resource.h"
#include "ui/sites_dlg.h"

namespace {

constexpr char kPlainHosts[] = "127.0.0.1 localhost\r\n";
constexpr char kSitesTitle[] = "Allowed and blocked sites";

// The main dialog with the items of every popup menu it opens.
class MenuDialog : public ChoicesDialog {
 public:
  using CCorvaneDlg::m_btnBlock;
  using ChoicesDialog::ChoicesDialog;

  std::vector<std::pair<UINT, std::string>> popupItems;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == WM_INITMENUPOPUP && !HIWORD(lp)) {  // a context menu, not the system menu
      HMENU menu = reinterpret_cast<HMENU>(wp);
      popupItems.clear();
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        char text[128] = "";
        ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        popupItems.emplace_back(::GetMenuItemID(menu, i), text);
      }
    }
    return ChoicesDialog::WindowProc(msg, wp, lp);
  }
};

// The sites dialog when it is the window on top of main, else null.
HWND SitesOver(HWND main) {
  HWND top = ::GetLastActivePopup(main);
  char title[64] = "";
  ::GetWindowTextA(top, title, sizeof title);
  return top != main && std::string(title) == kSitesTitle ? top : nullptr;
}

// The sites dialog once it shows over main; null when it does not within 3 s.
HWND ShownSites(HWND main) { return WaitForShownPopup(main, kSitesTitle); }

// The entries a list box shows, top to bottom.
std::vector<std::string> Entries(HWND sites, int id) {
  std::vector<std::string> entries;
  const LRESULT count = ::SendDlgItemMessageA(sites, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[300] = "";
    ::SendDlgItemMessageA(sites, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    entries.push_back(text);
  }
  return entries;
}

std::string TextOf(HWND sites, int id) {
  char text[2048] = "";
  ::GetDlgItemTextA(sites, id, text, sizeof text);
  return text;
}

// Types `text` into the name field as the keyboard does, a character at a
// time, over what it held.
void Type(HWND sites, const std::string& text) {
  HWND field = ::GetDlgItem(sites, IDC_SITES_NAME);
  ::SetFocus(field);
  ::SendMessageA(field, EM_SETSEL, 0, -1);
  ::SendMessageA(field, WM_CLEAR, 0, 0);
  for (const char c : text) ::PostMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void Press(HWND sites, int id) { ::PostMessageA(::GetDlgItem(sites, id), BM_CLICK, 0, 0); }

// Selects the entry `text` of a list as a click on it does.
void Select(HWND sites, int id, const std::string& text) {
  const LRESULT at = ::SendDlgItemMessageA(sites, id, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(at, LB_ERR) << text;
  ::SendDlgItemMessageA(sites, id, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  ::SendMessageA(sites, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(sites, id)));
}

bool Enabled(HWND sites, int id) { return ::IsWindowEnabled(::GetDlgItem(sites, id)) != FALSE; }

// Keys as the keyboard sends them, in the order given; `up` lets each go in reverse.
void SendKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> presses;
  for (const WORD key : keys) {
    INPUT press{};
    press.type = INPUT_KEYBOARD;
    press.ki.wVk = key;
    presses.push_back(press);
  }
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT release{};
    release.type = INPUT_KEYBOARD;
    release.ki.wVk = *--it;
    release.ki.dwFlags = KEYEVENTF_KEYUP;
    presses.push_back(release);
  }
  ASSERT_EQ(::SendInput(static_cast<UINT>(presses.size()), presses.data(), sizeof(INPUT)), presses.size());
}

// The hosts file as a block writes it with `stored`'s choices.
std::string BlockedWith(const StoredChoices& stored) {
  TempHostsFile file;
  file.Write(kPlainHosts);
  AddDnsToFile(file.path().c_str(), nullptr, nullptr, ComposeSectionRows(stored.Effective()));
  return file.Read();
}

class SitesDialogTest : public ::testing::Test {
 protected:
  TempHostsFile hosts;
};

// The system menu's item and the toggle's context menu, by right click,
// Shift+F10 and the Menu key, each open the dialog over the main window; the
// menu's access key W chooses the item. The main window waits disabled.
TEST_F(SitesDialogTest, OpensFromTheSystemMenuAndTheTogglesContextMenu) {
  hosts.Write(kPlainHosts);
  MenuDialog dialog(hosts.path());
  struct Case {
    const char* name;
    std::function<void()> open;
    bool contextMenu;
  };
  const Case cases[] = {
      {"system menu", [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); }, false},
      {"right click on the toggle",
       [&] {
         ::PostMessageA(dialog.m_btnBlock, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
         ::PostMessageA(dialog.m_btnBlock, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
         SendKeys({'W'});
       },
       true},
      // A disabled toggle (a policy keeps ads blocked) gets no mouse: the dialog gets the click.
      {"right click on the disabled toggle",
       [&] {
         ::EnableWindow(dialog.m_btnBlock, FALSE);
         RECT toggle;
         ::GetWindowRect(dialog.m_btnBlock, &toggle);
         ::MapWindowPoints(nullptr, dialog.m_hWnd, reinterpret_cast<POINT*>(&toggle), 2);
         ::PostMessageA(dialog, WM_RBUTTONUP, 0, MAKELPARAM(toggle.left + 10, toggle.top + 10));
         SendKeys({'W'});
       },
       true},
      {"Shift+F10 on the toggle",
       [&] {
         ::SetFocus(dialog.m_btnBlock);
         SendKeys({VK_SHIFT, VK_F10});
         SendKeys({'W'});
       },
       true},
      {"Menu key on the toggle",
       [&] {
         ::SetFocus(dialog.m_btnBlock);
         SendKeys({VK_APPS});
         SendKeys({'W'});
       },
       true},
  };
  std::vector<std::function<void()>> steps;
  for (const Case& c : cases) {
    steps.push_back([&] {
      dialog.popupItems.clear();
      c.open();
    });
    steps.push_back([&] {
      SCOPED_TRACE(c.name);
      HWND sites = ShownSites(dialog.m_hWnd);
      ASSERT_TRUE(sites);
      EXPECT_EQ(::GetWindow(sites, GW_OWNER), dialog.m_hWnd);
      EXPECT_FALSE(::IsWindowEnabled(dialog));
      if (c.contextMenu) {
        EXPECT_EQ(dialog.popupItems,
                  (std::vector<std::pair<UINT, std::string>>{{IDM_PAUSE_15M, "Pause for &15 minutes"},
                                                             {IDM_PAUSE_1H, "Pause for 1 &hour"},
                                                             {IDM_PAUSE_4H, "Pause for &4 hours"},
                                                             {IDM_SITES, "Allo&wed and blocked sites..."}}));
      }
      ::PostMessageA(sites, WM_COMMAND, IDCANCEL, 0);
    });
    steps.push_back([&] {
      EXPECT_TRUE(::IsWindowEnabled(dialog));
      ::EnableWindow(dialog.m_btnBlock, TRUE);
    });
  }
  RunModalScript(dialog, steps);
}

// As a name is typed the label under the field says why it is refused, in
// the window's words, and says nothing of a good name. Allow and Block with
// a refused name show the refusal in a message box and add nothing; a name
// only a block refuses can still be allowed.
TEST_F(SitesDialogTest, TypedNamesShowTheirRefusalAndAddNothing) {
  hosts.Write(kPlainHosts);
  ChoicesDialog dialog(hosts.path());
  MessageBoxCatcher catcher;
  struct Case {
    const char* typed;
    const char* note;  // its start; "" for none
  };
  const Case cases[] = {
      {"ads example.com", "A host name holds no spaces."},
      {"*.example.com", "The hosts file knows no wildcards."},
      {"192.0.2.7", "This is an IP address, not a host name."},
      {"localhost", "Names of localhost stand for this computer"},
      {"example", "A host name has at least two parts"},
      {"update.microsoft.com", "Microsoft Defender resets the whole hosts file"},
      {"ads.example.com", ""},
  };
  HWND sites = nullptr;
  std::vector<std::function<void()>> steps{[&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                                           [&] { ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd)); }};
  for (const Case& c : cases) {
    steps.push_back([&] { Type(sites, c.typed); });
    steps.push_back([&] {
      SCOPED_TRACE(c.typed);
      const std::string note = TextOf(sites, IDC_SITES_NOTE);
      EXPECT_EQ(note.substr(0, std::string(c.note).size()), c.note);
      if (*c.note) {
        EXPECT_NE(note.find(std::string("(\"") + c.typed + "\")"), std::string::npos) << note;
      } else {
        EXPECT_EQ(note, "");
      }
    });
  }
  steps.push_back([&] {
    Type(sites, "ads example.com");
    Press(sites, IDC_SITES_ALLOW);
  });
  steps.push_back([&] {
    ASSERT_EQ(catcher.boxes.size(), 1u);
    EXPECT_EQ(catcher.boxes[0].text, TextOf(sites, IDC_SITES_NOTE));
    EXPECT_EQ(catcher.boxes[0].owner, sites);
    EXPECT_EQ(catcher.boxes[0].text.rfind("A host name holds no spaces.", 0), 0u);
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(sites, IDC_SITES_NAME)) << "back to the field, to type it anew";
    Type(sites, "update.microsoft.com");
  });
  steps.push_back([&] { Press(sites, IDC_SITES_BLOCK); });
  steps.push_back([&] {
    ASSERT_EQ(catcher.boxes.size(), 2u);
    EXPECT_EQ(catcher.boxes[1].text.rfind("Microsoft Defender resets the whole hosts file", 0), 0u);
    EXPECT_TRUE(Entries(sites, IDC_SITES_BLOCKED).empty());
    Press(sites, IDC_SITES_ALLOW);
  });
  steps.push_back([&] {
    EXPECT_EQ(catcher.boxes.size(), 2u);
    EXPECT_EQ(Entries(sites, IDC_SITES_ALLOWED), std::vector<std::string>{"update.microsoft.com"});
    EXPECT_EQ(TextOf(sites, IDC_SITES_NAME), "") << "an added name leaves the field";
    ::PostMessageA(sites, WM_COMMAND, IDCANCEL, 0);
  });
  RunModalScript(dialog, steps);
  EXPECT_EQ(dialog.choices.saves, 0);
}

// OK stores each list's additions and removals as one change each; on a
// blocked file the section then holds what the new choices make, on an
// unblocked one only the choices change. Cancel (and Escape) drop every change.
TEST_F(SitesDialogTest, OkStoresTheChangesAndCancelDropsThem) {
  struct Case {
    const char* name;
    bool blocked;
    UINT close;  // IDOK, IDCANCEL, or VK_ESCAPE pressed
  };
  const Case cases[] = {
      {"OK on a blocked file", true, IDOK},
      {"OK on an unblocked file", false, IDOK},
      {"Cancel on a blocked file", true, IDCANCEL},
      {"Escape on an unblocked file", false, VK_ESCAPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChoicesDialog dialog(hosts.path());
    dialog.choices.stored.allowed = {"kept.example"};
    dialog.choices.stored.denied = {"old.example", "stays.example"};
    const StoredChoices before = dialog.choices.stored;
    const std::string file = c.blocked ? BlockedWith(before) : kPlainHosts;
    hosts.Write(file);
    StoredChoices after = before;
    after.allowed = {"kept.example", "doubleclick.net"};
    after.denied = {"stays.example", "tracker.example"};
    HWND sites = nullptr;
    RunModalScript(dialog, {
                               [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                               [&] {
                                 ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd));
                                 Type(sites, "DoubleClick.net");
                               },
                               [&] { Press(sites, IDC_SITES_ALLOW); },
                               [&] {
                                 Select(sites, IDC_SITES_BLOCKED, "old.example");
                                 Press(sites, IDC_SITES_BLOCKED_REMOVE);
                                 Type(sites, "tracker.example");
                               },
                               [&] { Press(sites, IDC_SITES_BLOCK); },
                               [&] {
                                 EXPECT_EQ(Entries(sites, IDC_SITES_ALLOWED),
                                           (std::vector<std::string>{"doubleclick.net", "kept.example"}));
                                 EXPECT_EQ(Entries(sites, IDC_SITES_BLOCKED),
                                           (std::vector<std::string>{"stays.example", "tracker.example"}));
                                 EXPECT_EQ(dialog.choices.saves, 0) << "nothing is stored before OK";
                                 if (c.close == VK_ESCAPE)
                                   PostKey(VK_ESCAPE);
                                 else
                                   Press(sites, static_cast<int>(c.close));
                               },
                               [&] { EXPECT_EQ(SitesOver(dialog.m_hWnd), nullptr) << "the dialog is still open"; },
                           });
    if (c.close == IDOK) {
      EXPECT_EQ(dialog.choices.stored.allowed, after.allowed);
      EXPECT_EQ(dialog.choices.stored.denied, after.denied);
      EXPECT_EQ(dialog.choices.saves, 3) << "an addition to one list, a removal from and an addition to the other";
      EXPECT_EQ(hosts.Read(), c.blocked ? BlockedWith(after) : file);
    } else {
      EXPECT_EQ(dialog.choices.stored.allowed, before.allowed);
      EXPECT_EQ(dialog.choices.stored.denied, before.denied);
      EXPECT_EQ(dialog.choices.saves, 0);
      EXPECT_EQ(hosts.Read(), file);
    }
  }
}

// A change that cannot be stored says why and keeps the dialog open with
// the changes; OK again stores them.
TEST_F(SitesDialogTest, AFailedSaveKeepsTheChangesForAnotherTry) {
  hosts.Write(kPlainHosts);
  ChoicesDialog dialog(hosts.path());
  dialog.choices.saveFails = true;
  MessageBoxCatcher catcher;
  HWND sites = nullptr;
  RunModalScript(dialog,
                 {
                     [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                     [&] {
                       ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd));
                       Type(sites, "tracker.example");
                     },
                     [&] { Press(sites, IDC_SITES_BLOCK); },
                     [&] { Press(sites, IDOK); },
                     [&] {
                       ASSERT_EQ(catcher.boxes.size(), 1u);
                       EXPECT_EQ(catcher.boxes[0].text.rfind(CSitesDlg::kSaveFailedText, 0), 0u);
                       EXPECT_NE(catcher.boxes[0].text.find("(Cannot write memory: refused)"), std::string::npos)
                           << catcher.boxes[0].text;
                       EXPECT_EQ(catcher.boxes[0].icon, ::LoadIconA(nullptr, IDI_ERROR));
                       ASSERT_EQ(SitesOver(dialog.m_hWnd), sites);
                       dialog.choices.saveFails = false;
                       Press(sites, IDOK);
                     },
                     [&] { EXPECT_EQ(SitesOver(dialog.m_hWnd), nullptr); },
                 });
  EXPECT_EQ(dialog.choices.stored.denied, std::vector<std::string>{"tracker.example"});
}

// The policy's entries show as set by policy, first, and cannot be removed;
// the machine's own can. Where the policy lets only its lists count, the
// dialog says so and takes no change.
TEST_F(SitesDialogTest, PolicyEntriesShowAsSetByPolicyAndStay) {
  hosts.Write(kPlainHosts);
  ChoicesDialog dialog(hosts.path());
  dialog.choices.stored.policyAllowed = {"policy.example"};
  dialog.choices.stored.allowed = {"own.example"};
  HWND sites = nullptr;
  RunModalScript(dialog, {
                             [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                             [&] {
                               ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd));
                               EXPECT_EQ(Entries(sites, IDC_SITES_ALLOWED),
                                         (std::vector<std::string>{"policy.example (set by policy)", "own.example"}));
                               EXPECT_FALSE(Enabled(sites, IDC_SITES_ALLOWED_REMOVE)) << "nothing selected";
                               Select(sites, IDC_SITES_ALLOWED, "policy.example (set by policy)");
                               EXPECT_FALSE(Enabled(sites, IDC_SITES_ALLOWED_REMOVE));
                               // A remove that comes anyway takes nothing.
                               ::SendMessageA(sites, WM_COMMAND, MAKEWPARAM(IDC_SITES_ALLOWED_REMOVE, BN_CLICKED), 0);
                               EXPECT_EQ(Entries(sites, IDC_SITES_ALLOWED).size(), 2u);
                               Select(sites, IDC_SITES_ALLOWED, "own.example");
                               EXPECT_TRUE(Enabled(sites, IDC_SITES_ALLOWED_REMOVE));
                               Type(sites, "Policy.Example");
                             },
                             [&] { Press(sites, IDC_SITES_ALLOW); },
                             [&] {
                               EXPECT_EQ(Entries(sites, IDC_SITES_ALLOWED).size(), 2u) << "no second entry";
                               EXPECT_NE(TextOf(sites, IDC_SITES_NOTE).find("policy"), std::string::npos);
                               Press(sites, IDOK);
                             },
                         });
  EXPECT_EQ(dialog.choices.saves, 0);

  dialog.choices.stored.localChoicesCount = false;
  RunModalScript(dialog, {
                             [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                             [&] {
                               ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd));
                               EXPECT_EQ(TextOf(sites, IDC_SITES_NOTE).rfind("An administrator's policy decides", 0),
                                         0u);
                               for (const int id : {IDC_SITES_NAME, IDC_SITES_ALLOW, IDC_SITES_BLOCK})
                                 EXPECT_FALSE(Enabled(sites, id)) << id;
                               Select(sites, IDC_SITES_ALLOWED, "own.example");
                               EXPECT_FALSE(Enabled(sites, IDC_SITES_ALLOWED_REMOVE));
                               ::PostMessageA(sites, WM_COMMAND, IDCANCEL, 0);
                             },
                         });
}

// Tab goes from the name field through every control that can be used, in
// reading order; OK is the default button, but Enter with a name in the
// field asks for Allow or Block rather than dropping the name.
TEST_F(SitesDialogTest, KeysReachEveryControlAndEnterKeepsATypedName) {
  hosts.Write(kPlainHosts);
  ChoicesDialog dialog(hosts.path());
  dialog.choices.stored.allowed = {"own.example"};
  dialog.choices.stored.denied = {"tracker.example"};
  HWND sites = nullptr;
  std::vector<int> visited;
  const auto note = [&] { visited.push_back(::GetDlgCtrlID(::GetFocus())); };
  std::vector<std::function<void()>> steps{[&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                                           [&] {
                                             ASSERT_TRUE(sites = ShownSites(dialog.m_hWnd));
                                             EXPECT_EQ(LOWORD(::SendMessageA(sites, DM_GETDEFID, 0, 0)), IDOK);
                                             Select(sites, IDC_SITES_ALLOWED, "own.example");
                                             Select(sites, IDC_SITES_BLOCKED, "tracker.example");
                                             ::SetFocus(::GetDlgItem(sites, IDC_SITES_NAME));
                                           },
                                           note};
  for (int i = 0; i < 9; ++i) {
    steps.push_back([] { PostKey(VK_TAB); });
    steps.push_back(note);
  }
  steps.push_back([&] {
    Type(sites, "ads.example.com");
    PostKey(VK_RETURN);
  });
  steps.push_back([&] {
    ASSERT_EQ(SitesOver(dialog.m_hWnd), sites) << "Enter dropped the typed name";
    EXPECT_EQ(TextOf(sites, IDC_SITES_NOTE).rfind("Choose Allow or Block", 0), 0u);
    Type(sites, "");
    PostKey(VK_RETURN);
  });
  steps.push_back([&] { EXPECT_EQ(SitesOver(dialog.m_hWnd), nullptr) << "Enter with an empty field is OK"; });
  RunModalScript(dialog, steps);
  EXPECT_EQ(visited, (std::vector<int>{IDC_SITES_NAME, IDC_SITES_ALLOW, IDC_SITES_BLOCK, IDC_SITES_ALLOWED,
                                       IDC_SITES_ALLOWED_REMOVE, IDC_SITES_BLOCKED, IDC_SITES_BLOCKED_REMOVE, IDOK,
                                       IDCANCEL, IDC_SITES_NAME}));
}

}  // namespace
