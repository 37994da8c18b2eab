// The main window's frame: its controls, its start, the one place where its
// messages become member calls, and the search a second start makes for it.
#include "ui/corvane_dlg.h"

#include "res/resource.h"
#include "ui/dialog_look.h"
#include "ui/window_menu.h"

namespace {

constexpr UINT_PTR kStatusTimerId = 1;

}  // namespace

CCorvaneDlg::CCorvaneDlg()
    : CDialog(IDD_MAIN), m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APP))) {}

CCorvaneDlg::~CCorvaneDlg() = default;

void CCorvaneDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_HELP_LINK, m_lnkHelp);
  DDX_Control(dx, IDC_ABOUT_LINK, m_lnkAbout);
  DDX_Control(dx, IDC_TOGGLE, m_btnBlock);
  DDX_Control(dx, IDC_NEW_VERSION_LINK, m_lnkNewVersion);
  DDX_Control(dx, IDC_CLOSE, m_btnClose);
  DDX_Control(dx, IDC_HEADER, m_stcHeader);
  DDX_Control(dx, IDC_HELP_BUTTON, m_btnHelp);
  DDX_Control(dx, IDC_STATUS, m_btnStatus);
  DDX_Control(dx, IDC_STATUS_TITLE, m_stcStatusTitle);
  DDX_Control(dx, IDC_BLOCKED, m_stcBlocked);
  DDX_Control(dx, IDC_UNBLOCK, m_btnUnblock);
  DDX_Control(dx, IDC_UNBLOCKED, m_stcUnblocked);
  DDX_Control(dx, IDC_UNKNOWN, m_stcUnknown);
  DDX_Control(dx, IDC_TOOLS_LINK, m_lnkTools);
}

BOOL CCorvaneDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The system makes the template's last default button (the hidden 3) the
  // default; Enter must run the toggle command instead.
  SendMessage(DM_SETDEFID, IDC_TOGGLE);
  AddSystemMenuItems();

  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);
  ::SetPropA(m_hWnd, kMainWindowProperty, m_hWnd);

  FindHostsFile(m_szHostsFile);
  DressControls();

  FinishInterruptedChange(m_szHostsFile);  // a change an interrupted run left, before its status is read
  RefreshBlockStatus();
  SetTimer(m_hWnd, kStatusTimerId, kStatusCheckMilliseconds, nullptr);

  m_lnkNewVersion.SetWindowText("Get New Version");
  m_lnkNewVersion.ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CCorvaneDlg::OnCommand(WPARAM wp, LPARAM lp) {
  if (HIWORD(wp) == BN_CLICKED) {
    switch (LOWORD(wp)) {
      case IDC_TOGGLE:  // also the Enter key: the toggle is the default button
        OnBlockGoogleAd();
        return TRUE;
      case IDC_CLOSE:
        OnCloseButton();
        return TRUE;
      case IDC_HELP_BUTTON:
        OnHelpButton();
        return TRUE;
      case IDC_UNBLOCK:
        OnUnblockButton();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(wp, lp);
}

bool CCorvaneDlg::RefusedDuringFileWork(UINT msg, WPARAM wp) const {
  if (!m_bFileWork) return false;
  switch (msg) {
    case WM_HELP:          // F1
    case WM_LINK_CLICKED:  // the About link
      return true;
    case WM_COMMAND:  // buttons, Enter, and the links that open pages (STN_CLICKED is BN_CLICKED)
      return HIWORD(wp) == BN_CLICKED && LOWORD(wp) != IDCANCEL && LOWORD(wp) != IDC_CLOSE;
    case WM_SYSCOMMAND:
      return (wp & 0xFFF0) == IDM_ABOUTBOX || IsWindowCommand(wp & 0xFFF0);
    case WM_CONTEXTMENU:
      return true;
    default:
      return false;
  }
}

LRESULT CCorvaneDlg::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (RefusedDuringFileWork(msg, wp)) return msg == WM_HELP ? TRUE : 0;
  switch (msg) {
    case WM_LINK_CLICKED:
      return OnLinkClicked(wp, lp);
    case WM_INITMENUPOPUP:
      // The system menu's pause items follow the state shown when it opens.
      if (HIWORD(lp)) EnablePauseCommands(reinterpret_cast<HMENU>(wp), PauseAllowed());
      break;
    case WM_TIMER:
      if (wp != kStatusTimerId) break;
      OnStatusTimer();
      return 0;
    case WM_HELP:  // F1, on the dialog or any of its controls
      OnHelpButton();
      return TRUE;
    case WM_CONTEXTMENU:
      if (OnContextMenu(reinterpret_cast<HWND>(wp), lp)) return 0;
      break;
    case WM_QUERYENDSESSION:
      // Always yes, even while a change runs: the close comes with
      // WM_ENDSESSION, and waits for the change there.
      return TRUE;
    case WM_ENDSESSION:
      if (wp) OnEndSession();
      return 0;
    case WM_DESTROY:
      ::RemovePropA(m_hWnd, kMainWindowProperty);
      break;
    case WM_DPICHANGED: {
      // Windows 10 1703 and later lay the template out anew at the new DPI
      // first; what the dialog sized in pixels follows here.
      const LRESULT result = CDialog::WindowProc(msg, wp, lp);
      OnDpiChanged(LOWORD(wp), *reinterpret_cast<const RECT*>(lp));
      return result;
    }
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE: {
      const LRESULT result = CDialog::WindowProc(msg, wp, lp);
      ShowSystemLookChange(*this);
      return result;
    }
    default:
      break;
  }
  return CDialog::WindowProc(msg, wp, lp);
}

namespace {

struct MainWindowSearch {
  DWORD self;
  HWND found;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM search) {
  auto& wanted = *reinterpret_cast<MainWindowSearch*>(search);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == wanted.self || !::GetPropA(window, CCorvaneDlg::kMainWindowProperty)) return TRUE;
  wanted.found = window;
  return FALSE;
}

}  // namespace

bool CCorvaneDlg::ShowRunningWindow(DWORD waitMs) {
  const DWORD start = ::GetTickCount();
  MainWindowSearch search{::GetCurrentProcessId(), nullptr};
  for (;;) {
    ::EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found || ::GetTickCount() - start >= waitMs) break;
    ::Sleep(50);
  }
  if (!search.found) return false;
  if (::IsIconic(search.found)) ::ShowWindow(search.found, SW_RESTORE);
  // The box it shows, if any, is what wants an answer.
  ::SetForegroundWindow(::GetLastActivePopup(search.found));
  return true;
}
