// What a screen reader learns of both dialogs, read as one would through
// MSAA (AccessibleObjectFromWindow on each control): names, roles, states,
// default actions and descriptions. Wine has no descriptions of its own for
// buttons and static text (every control is a "client" named by its text), so
// roles are asserted only where the controls supply their own object. The
// probe prints what it read, one line a control.
#include <gtest/gtest.h>

#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "dialog_driver.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "res/resource.h"
#include "tests/support/reason_print.h"
#include "ui/about_dlg.h"
#include "ui/corvane_dlg.h"
#include "ui/settings.h"
#include "ui/sites_dlg.h"

namespace {

// Holds COM open on the test's thread for the length of a scope. The tests declare it first, so it
// is destroyed last, after every dialog and interface pointer they use.
class ComApartment {
 public:
  ComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    // S_FALSE, meaning COM was already initialised on this thread, counts as success and needs its
    // own CoUninitialize. A failed call took no reference, so there is nothing to give back.
    if (SUCCEEDED(m_result)) ::CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for a single initialisation.
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT m_result;
};

// Owns one BSTR filled in by a COM getter. Out() hands over the bare pointer without freeing an
// earlier string, so use each object for one call only.
class ComString {
 public:
  ~ComString() { ::SysFreeString(m_text); }
  BSTR* Out() { return &m_text; }
  std::string Text() const {
    // A getter that fails or has nothing to say leaves the pointer null. That reads as empty text,
    // so a missing description compares equal to "".
    if (!m_text) return {};
    // With -1 as the source length the result counts the terminator: "Help" gives 5, and the
    // string is made 4 long. A failed conversion gives 0 and ends as an empty string.
    const int length = ::WideCharToMultiByte(CP_ACP, 0, m_text, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    // The call writes the terminator too, which lands on the string's own closing null. A length
    // of 1 is the terminator alone, so there is nothing to copy.
    if (length > 1) ::WideCharToMultiByte(CP_ACP, 0, m_text, -1, text.data(), length, nullptr, nullptr);
    return text;
  }

 private:
  BSTR m_text = nullptr;
};

// A snapshot with its own copies of the texts, so it stays valid after the accessible object is
// released. It does not follow later changes of the control.
struct Probed {
  std::string name, description, defaultAction, roleText;
  LONG role = 0;
  LONG state = 0;
};

// The child id that addresses the object itself and not one of its parts; every IAccessible call
// here needs it.
VARIANT Self() {
  VARIANT self;
  ::VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// Reads the object without taking a reference; the caller still has to release it. Failed getters
// are not reported here but show up as empty texts or zeros.
Probed Probe(IAccessible& object) {
  Probed probed;
  const VARIANT self = Self();
  ComString name, description, action;
  object.get_accName(self, name.Out());
  object.get_accDescription(self, description.Out());
  object.get_accDefaultAction(self, action.Out());
  probed.name = name.Text();
  probed.description = description.Text();
  probed.defaultAction = action.Text();
  VARIANT role, state;
  ::VariantInit(&role);
  ::VariantInit(&state);
  // Only a VT_I4 answer is taken. Otherwise the role stays 0, which equals none of the roles the
  // tests expect.
  if (SUCCEEDED(object.get_accRole(self, &role)) && role.vt == VT_I4) probed.role = role.lVal;
  if (SUCCEEDED(object.get_accState(self, &state)) && state.vt == VT_I4) probed.state = state.lVal;
  char roleText[64] = "";
  ::GetRoleTextA(static_cast<DWORD>(probed.role), roleText, sizeof roleText);
  probed.roleText = roleText;
  return probed;
}

// Every visible control of dialog by its id, in tab (template) order; prints
// what it read under the title.
std::map<int, Probed> ProbeDialog(HWND dialog, const char* title) {
  // Keyed by control id, so of several controls sharing one id only the last one read remains,
  // though each is printed.
  std::map<int, Probed> controls;
  std::printf("MSAA probe: %s\n", title);
  // Walks the direct children only, from the top of the Z order downwards.
  for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    // Hidden controls never enter the map, so finding an id there also proves that its control is
    // visible.
    if (!::IsWindowVisible(child)) continue;
    IAccessible* object = nullptr;
    const HRESULT found =
        ::AccessibleObjectFromWindow(child, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(found) || !object) {
      // Records the failure and goes on, so one control without an object does not hide the
      // results of the rest.
      ADD_FAILURE() << "no accessible object for control " << ::GetDlgCtrlID(child) << ": 0x" << std::hex << found;
      continue;
    }
    const Probed probed = Probe(*object);
    // Probe has copied everything by now, and the reference from AccessibleObjectFromWindow
    // belongs to this loop.
    object->Release();
    // The name is quoted before it is padded to 50 columns, so the closing quote sits right after
    // the text and trailing spaces in a name can be seen.
    std::printf("  %5d  %-12s %-50s state 0x%06lx  action \"%s\"  description \"%s\"\n", ::GetDlgCtrlID(child),
                probed.roleText.c_str(), ("\"" + probed.name + "\"").c_str(), static_cast<unsigned long>(probed.state),
                probed.defaultAction.c_str(), probed.description.c_str());
    controls[::GetDlgCtrlID(child)] = probed;
  }
  return controls;
}

// The main dialog with its status button in reach of the probe.
class StatusDialog : public HostsFileDialog {
 public:
  using CCorvaneDlg::m_btnStatus;
  using HostsFileDialog::HostsFileDialog;
};

void ExpectLink(const std::map<int, Probed>& controls, int id, const char* name) {
  SCOPED_TRACE(name);
  // Guards the at() below, which would throw for a missing id. The ASSERT leaves only this helper,
  // so the caller goes on to its next control.
  ASSERT_TRUE(controls.count(id));
  const Probed& link = controls.at(id);
  EXPECT_EQ(link.name, name);
  EXPECT_EQ(link.role, ROLE_SYSTEM_LINK);
  EXPECT_EQ(link.defaultAction, "Open");
  // Masks out everything but these two bits, so a link that also has the focus, as in the About
  // box, still passes.
  EXPECT_EQ(link.state & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED), STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_LINKED);
}

// The description is compared exactly, so passing "" asserts that the button has none.
void ExpectButton(const std::map<int, Probed>& controls, int id, const char* name, const std::string& description) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(controls.count(id));
  const Probed& button = controls.at(id);
  EXPECT_EQ(button.name, name);
  EXPECT_EQ(button.role, ROLE_SYSTEM_PUSHBUTTON);
  EXPECT_EQ(button.defaultAction, "Press");
  EXPECT_EQ(button.description, description);
}

void ExpectGraphic(const std::map<int, Probed>& controls, int id, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(controls.count(id));
  EXPECT_EQ(controls.at(id).name, name);
  EXPECT_EQ(controls.at(id).role, ROLE_SYSTEM_GRAPHIC);
}

TEST(ScreenReader, MainDialogNamesEveryControlAndTheStateInWords) {
  ComApartment com;
  TempHostsFile hosts;
  // There is no "# Nimbrel Start #" line, the one whose appearance turns the state to blocked in
  // the next test.
  hosts.Write("127.0.0.1 localhost\r\n");
  HostsFileDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   const auto controls = ProbeDialog(dialog.m_hWnd, "main dialog, unblocked");
                   ExpectButton(controls, IDC_TOGGLE, "Block ALL Ads", "");
                   ExpectButton(controls, IDC_STATUS, "Ads are not blocked", "");
                   ExpectButton(controls, IDC_HELP_BUTTON, "Help", "");
                   ExpectLink(controls, IDC_TOOLS_LINK, "Download 250+ FREE Security and Password Tools");
                   ExpectLink(controls, IDC_NEW_VERSION_LINK, "Get New Version");
                   ExpectLink(controls, IDC_ABOUT_LINK, "About");
                   EXPECT_EQ(controls.at(IDC_STATUS_TITLE).name, "Current Ad Status");
                   // at() throws if the label is hidden, so this also checks that the unblocked
                   // wording is the one on show.
                   EXPECT_EQ(controls.at(IDC_UNBLOCKED).name, "UNBLOCKED");
                   ExpectGraphic(controls, IDC_HEADER, "Nimbrel: block or unblock ads in every web browser at once");
                 }});
}

// The windows whose client object announced a new name.
std::vector<HWND> g_renamed;
// A WinEvent callback carries no user pointer, hence the global list. The hook is out of context,
// so the calls arrive on the thread that set it while that thread handles messages, and the list
// needs no lock.
void CALLBACK NoteNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  // Name changes of other parts of a window, such as its title or caret object, are left out.
  if (object == OBJID_CLIENT) g_renamed.push_back(window);
}

// The unknown state's reason is the status button's description; a state
// picked up while the window is open is announced as a new name.
TEST(ScreenReader, UnknownReasonIsTheDescriptionAndAChangeIsAnnounced) {
  ComApartment com;
  TempHostsFile hosts;
  // A directory at the path of the hosts file cannot be read as a file, which brings about the
  // unknown state.
  ASSERT_TRUE(::CreateDirectoryA(hosts.path().c_str(), nullptr));
  Reason reason;
  // Asks the engine for the reason first, so the expected description follows its answer and is
  // not spelled out in the test.
  ReadBlockStatus(hosts.path().c_str(), &reason);
  g_renamed.clear();
  // The range covers a single event, and the process id keeps out renames in other programs;
  // thread 0 takes in every thread of this one.
  const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                               &NoteNameChange, ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_TRUE(hook);
  StatusDialog dialog(hosts.path());
  RunModalScript(dialog, {[&] {
                   auto controls = ProbeDialog(dialog.m_hWnd, "main dialog, unknown");
                   ExpectButton(controls, IDC_STATUS, "Ad status unknown", WordReason(reason));
                   // The directory has to go before a file can be written under the same name.
                   ASSERT_TRUE(::RemoveDirectoryA(hosts.path().c_str()));
                   hosts.Write("127.0.0.1 localhost\r\n# Nimbrel Start #\r\n");
                   // Forgets names announced while the dialog was being set up, which could
                   // otherwise satisfy the wait below.
                   g_renamed.clear();
                   // Nothing here tells the dialog that the file changed; it has to notice by
                   // itself. Pumping is needed for the hook's calls to arrive at all.
                   ASSERT_TRUE(PumpMessagesUntil(
                       [&] {
                         return std::find(g_renamed.begin(), g_renamed.end(), dialog.m_btnStatus.m_hWnd) !=
                                g_renamed.end();
                       },
                       3000))
                       << "no name change of the status button";
                   // The earlier map is a snapshot, so the controls are read again. The empty
                   // description expected next shows that the old reason is gone.
                   controls = ProbeDialog(dialog.m_hWnd, "main dialog, blocked");
                   ExpectButton(controls, IDC_STATUS, "Ads are blocked", "");
                   ExpectButton(controls, IDC_TOGGLE, "Unblock ALL Ads", "");
                 }});
  ::UnhookWinEvent(hook);
}

// Every control of the sites dialog that a person can use has a name: the
// buttons their captions, the name field and the two lists the labels just
// before them.
TEST(ScreenReader, SitesDialogNamesEveryControl) {
  ComApartment com;
  TempHostsFile hosts;
  hosts.Write("127.0.0.1 localhost\r\n");
  ChoicesDialog dialog(hosts.path());
  dialog.choices.stored.allowed = {"own.example"};
  // The first step only posts the menu command, as a send would not return until its handler had.
  // The second step then finds the popup by its title.
  RunModalScript(dialog, {
                             [&] { ::PostMessageA(dialog, WM_SYSCOMMAND, IDM_SITES, 0); },
                             [&] {
                               HWND sites = WaitForShownPopup(dialog.m_hWnd, "Allowed and blocked sites");
                               ASSERT_TRUE(sites);
                               const auto controls = ProbeDialog(sites, "sites dialog");
                               const std::pair<int, const char*> named[] = {
                                   {IDC_SITES_NAME, "Site name, such as ads.example.com:"},
                                   {IDC_SITES_ALLOW, "Allow"},
                                   {IDC_SITES_BLOCK, "Block"},
                                   {IDC_SITES_ALLOWED, "Allowed sites, never blocked:"},
                                   {IDC_SITES_ALLOWED_REMOVE, "Remove from allowed"},
                                   {IDC_SITES_BLOCKED, "Blocked sites of your own:"},
                                   {IDC_SITES_BLOCKED_REMOVE, "Remove from blocked"},
                                   {IDOK, "OK"},
                                   {IDCANCEL, "Cancel"},
                               };
                               // The id is added to each message, because the loop has no
                               // SCOPED_TRACE to tell which control failed.
                               for (const auto& [id, name] : named) {
                                 ASSERT_TRUE(controls.count(id)) << id;
                                 EXPECT_EQ(controls.at(id).name, name) << id;
                               }
                               ::PostMessageA(sites, WM_COMMAND, IDCANCEL, 0);
                             },
                         });
}

// The About box's link, read and used as a screen reader would: its default
// action opens the page.
TEST(ScreenReader, AboutBoxLinkIsALinkThatOpens) {
  ComApartment com;
  // Set up before the box, so that the launch made through the default action is recorded.
  RecordedLaunches launches;
  CAboutDlg about;
  RunModalScript(about,
                 {
                     [&] {
                       const auto controls = ProbeDialog(about.m_hWnd, "About box");
                       ExpectLink(controls, IDC_ABOUT_WEBSITE, "Visit Software Website");
                       ExpectGraphic(controls, IDC_ABOUT_PICTURE, "Nimbrel");
                       // The box opens with the focus on its link, and a screen reader must be
                       // told so. Only this bit is compared, as ExpectLink covers the others.
                       EXPECT_EQ(controls.at(IDC_ABOUT_WEBSITE).state & STATE_SYSTEM_FOCUSED, STATE_SYSTEM_FOCUSED);
                       IAccessible* link = nullptr;
                       ASSERT_HRESULT_SUCCEEDED(
                           ::AccessibleObjectFromWindow(::GetDlgItem(about.m_hWnd, IDC_ABOUT_WEBSITE), OBJID_CLIENT,
                                                        __uuidof(IAccessible), reinterpret_cast<void**>(&link)));
                       // Goes through the accessible object alone, with no click or key. The
                       // launch is checked in the next step, so the link may also act after this
                       // call has returned.
                       EXPECT_HRESULT_SUCCEEDED(link->accDoDefaultAction(Self()));
                       link->Release();
                     },
                     [&] { EXPECT_EQ(launches.addresses, std::vector<std::string>{kDownloadPageUrl}); },
                 });
}

}  // namespace
