// The main window's commands: the toggle and its outcome, the system menu and
// the toggle's context menu (the pause items, the sites dialog), the links and buttons.
#include "ui/corvane_dlg.h"

#include "controls/widgets/keyboard_cues.h"
#include "engine/pause.h"
#include "hosts/ascii_case.h"
#include "platform/launch.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/settings.h"
#include "ui/sites_dlg.h"
#include "ui/state_look.h"
#include "ui/window_menu.h"
#include "ui/window_words.h"

void CCorvaneDlg::OnBlockGoogleAd() {
  char caption[256] = "";  // longer captions are cut to 255 characters
  ::GetDlgItemTextA(m_hWnd, IDC_TOGGLE, caption, sizeof caption);
  // The caption says which way the toggle goes, in any case, with or without its access key.
  const BlockAction action =
      EqualsIgnoringAsciiCase(WithoutAccessKey(caption), WithoutAccessKey(LoadText(kUnblockedLook.toggleCaption)))
          ? BlockAction::Block
          : BlockAction::Unblock;
  BeginBusyLook();
  FileWork work(*this);
  RunBlockCommand(m_szHostsFile, action, *this, nullptr, &Choices());
}

void CCorvaneDlg::ShowMessage(const char* text, MessageIcon icon) {
  EndBusyLook();                 // the change is over; only its outcome is left to read
  if (m_bEndingSession) return;  // a box nobody answers would hold the close up
  const UINT iconStyle = icon == MessageIcon::Error     ? MB_ICONERROR
                         : icon == MessageIcon::Warning ? MB_ICONWARNING
                                                        : MB_ICONINFORMATION;
  MessageBox(text, "Nimbrel", MB_OK | iconStyle);
}

std::string CCorvaneDlg::WordFailure(const Reason& reason) { return WordWindowReason(reason); }

void CCorvaneDlg::AddSystemMenuItems() {
  CString aboutItem;
  aboutItem.LoadString(IDS_ABOUTBOX);
  if (HMENU systemMenu = GetSystemMenu(false); systemMenu && !aboutItem.IsEmpty()) {
    ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem);
    AppendWindowCommands(systemMenu);
  }
}

void CCorvaneDlg::OnSysCommand(UINT id, LPARAM /*lp*/) {
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else if (IsWindowCommand(id & 0xFFF0)) {
    RunWindowCommand(id & 0xFFF0);
  } else {
    Default();
  }
}

bool CCorvaneDlg::OnContextMenu(HWND wnd, LPARAM lp) {
  RECT toggle;
  ::GetWindowRect(m_btnBlock, &toggle);
  POINT at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  if (at.x == -1 && at.y == -1) {
    // Shift+F10 or the Menu key, with the toggle focused, or the dialog while
    // the toggle is disabled: the menu opens below the toggle.
    if (wnd != m_btnBlock.m_hWnd && wnd != m_hWnd) return false;
    at = {toggle.left, toggle.bottom};
  } else if (!::PtInRect(&toggle, at)) {
    // A right click over the toggle, which reaches the dialog when the toggle is disabled.
    return false;
  }
  if (const UINT command = ChooseWindowCommand(m_hWnd, at, PauseAllowed())) RunWindowCommand(command);
  return true;
}

void CCorvaneDlg::RunWindowCommand(UINT command) {
  const WindowCommand* found = FindWindowCommand(command);
  if (!found) return;
  if (found->pauseSeconds != 0) {
    if (PauseAllowed()) OnPauseCommand(found->pauseSeconds);
  } else if (command == IDM_SITES) {
    OnSitesCommand();
  }
}

bool CCorvaneDlg::PauseAllowed() const { return m_shown == Shown::Blocked && !m_bKeptBlocked; }

void CCorvaneDlg::OnPauseCommand(long seconds) {
  const std::int64_t endsAt = NowSeconds() + seconds;
  Reason reason;
  bool paused = false;
  BeginBusyLook();
  {
    FileWork work(*this);
    paused = PauseBlock(m_szHostsFile, Choices(), Pauses(), endsAt, reason);
  }
  RefreshBlockStatus();
  if (paused) {
    ShowMessage(("Ads are unblocked until " + LocalTimeText(endsAt) + "; Nimbrel blocks them again then.").c_str(),
                MessageIcon::Information);
  } else {
    ShowMessage(WordFailure(reason).c_str(), MessageIcon::Error);
  }
}

void CCorvaneDlg::OnSitesCommand() {
  // Each change runs as this window's file work: its waits keep the window
  // answering, and the status check waits for its end.
  CSitesDlg sites(this, Choices(),
                  [this](ChoiceList list, bool remove, const std::vector<std::string>& names, Reason& reason) {
                    FileWork work(*this);
                    ChoiceResult result;
                    return ChangeChoices(m_szHostsFile, Choices(), list, remove, names, result, reason);
                  });
  if (sites.DoModal() == IDOK) RefreshBlockStatus();
}

LRESULT CCorvaneDlg::OnLinkClicked(WPARAM wp, LPARAM /*lp*/) {
  if (wp == IDC_ABOUT_LINK) {
    CAboutDlg about;
    about.DoModal();
  }
  return 0;
}

void CCorvaneDlg::OnHelpButton() { LaunchInternetExplorer(m_hWnd, kDownloadPageUrl); }

void CCorvaneDlg::OnCloseButton() { OnCancel(); }

void CCorvaneDlg::OnUnblockButton() {}
