#include "ui/corvane_dlg.h"

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/dpi.h"
#include "controls/widgets/keyboard_cues.h"
#include "hosts/ascii_case.h"
#include "engine/hosts_file.h"
#include "engine/pause.h"
#include "reasons/reason_text.h"
#include "platform/launch.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/dialog_look.h"
#include "ui/settings.h"
#include "ui/sites_dlg.h"
#include "ui/window_menu.h"
#include "ui/window_words.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kStatusTitleColour = RGB(32, 32, 32);
constexpr COLORREF kUnblockedColour = RGB(0, 102, 255);
// Neither UNBLOCKED's blue nor BLOCKED's red: the window does not know.
constexpr COLORREF kUnknownColour = RGB(88, 88, 96);

constexpr UINT_PTR kStatusTimerId = 1;

// The header picture's light strip along its bottom edge, in its bitmap's
// rows (res/make_art.py draws it): the header links stand on it.
constexpr int kHeaderStripRows = 17;

}  // namespace

// What the dialog shows for one state; the toggle offers the other state.
struct StateLook {
  const char* statusToolTip;
  const char* spokenStatus;  // the status button's name for screen readers
  UINT statusIcon;
  UINT statusHoverIcon;
  const char* toggleToolTip;
  UINT toggleCaption;  // string id; OnBlockGoogleAd compares the caption with it
  UINT toggleIcon;
  UINT toggleDisabledIcon;
  UINT toggleHoverIcon;
};

namespace {

constexpr StateLook kBlockedLook{"Current Ad Status: BLOCKED",
                                 "Ads are blocked",
                                 IDI_STATUS_BLOCKED,
                                 IDI_STATUS_BLOCKED_HOVER,
                                 "Unblock Ads across all Web Browsers",
                                 IDS_TOGGLE_UNBLOCK,
                                 IDI_TOGGLE_UNBLOCK,
                                 IDI_TOGGLE_UNBLOCK_DISABLED,
                                 IDI_TOGGLE_UNBLOCK_HOVER};
constexpr StateLook kUnblockedLook{"Current Ad Status: UNBLOCKED",
                                   "Ads are not blocked",
                                   IDI_STATUS_UNBLOCKED,
                                   IDI_STATUS_UNBLOCKED_HOVER,
                                   "Block Ads across all Web Browsers",
                                   IDS_TOGGLE_BLOCK,
                                   IDI_TOGGLE_BLOCK,
                                   IDI_TOGGLE_BLOCK_DISABLED,
                                   IDI_TOGGLE_BLOCK_HOVER};
// A file that cannot be read shows no state; the toggle offers a block, whose
// failure then gives the reason.
constexpr StateLook kUnknownLook{"Current Ad Status: UNKNOWN",
                                 "Ad status unknown",
                                 IDI_HELP,
                                 IDI_HELP_HOVER,
                                 kUnblockedLook.toggleToolTip,
                                 kUnblockedLook.toggleCaption,
                                 kUnblockedLook.toggleIcon,
                                 kUnblockedLook.toggleDisabledIcon,
                                 kUnblockedLook.toggleHoverIcon};

void SetStatusIcons(CxShadeButton& status, const StateLook& look) {
  status.SetIcon(look.statusIcon, BS_CENTER, look.statusIcon, look.statusHoverIcon);
}

void SetToggleIcons(CxShadeButton& toggle, const StateLook& look) {
  toggle.SetIcon(look.toggleIcon, BS_LEFT, look.toggleDisabledIcon, look.toggleHoverIcon);
}

// The four link labels: where each goes (none: it tells the dialog instead),
// its tooltip (none: no tooltip) and its colours. ApplyFonts gives their fonts.
struct LinkSetup {
  CStaticHyperLink CCorvaneDlg::*link;
  const char* address;
  const char* toolTip;
  COLORREF colour;
  COLORREF hoverColour;
};

// The look all configured shaded buttons share.
void DressButton(CxShadeButton& button, const char* toolTip) {
  button.SetToolTipTexts(toolTip, "");
  button.SetShadeEffect(kShadeButtonLook);
  button.SetTextColors(kBlack, kRed);
}

}  // namespace

// Marks a read or a change of the hosts file, with this window's waits in
// place of the plain ones. Commands that arrive meanwhile are refused
// (RefusedDuringFileWork), timer ticks wait for another time, and a close is
// done once the work ends.
class CCorvaneDlg::FileWork {
 public:
  explicit FileWork(CCorvaneDlg& dialog) : m_dialog(dialog), m_waiter(dialog) { m_dialog.m_bFileWork = true; }
  ~FileWork() {
    m_dialog.m_bFileWork = false;
    m_dialog.EndBusyLook();
    if (m_dialog.m_bCloseAfterFileWork) m_dialog.CDialog::OnCancel();
  }
  FileWork(const FileWork&) = delete;
  FileWork& operator=(const FileWork&) = delete;

 private:
  CCorvaneDlg& m_dialog;
  hostfs::ScopedWaiter m_waiter;
};

CCorvaneDlg::CCorvaneDlg()
    : CDialog(IDD_MAIN), m_hIcon(::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDI_APP))) {}

CCorvaneDlg::~CCorvaneDlg() = default;

bool CCorvaneDlg::AddDnsToFile() { return ::AddDnsToFile(m_szHostsFile); }
bool CCorvaneDlg::CheckDNSInFile() { return ::CheckDNSInFile(m_szHostsFile); }
bool CCorvaneDlg::RemoveDNSFromFile() { return ::RemoveDNSFromFile(m_szHostsFile); }

void CCorvaneDlg::FindHostsFile(char (&szPath)[kHostsPathSize]) {
  const HostsLocation location = LocateHostsFile();
  FitHostsPath(location.path, szPath);
  m_locationNote = WordFailure(location.note);
}

BlockStatus CCorvaneDlg::ReadStatus(Reason* whyNot) { return ReadBlockStatus(m_szHostsFile, whyNot); }

void CCorvaneDlg::ConfigureLinks() {
  constexpr COLORREF kLinkColour = CStaticHyperLink::kDefaultLinkColour;
  constexpr COLORREF kHoverColour = CStaticHyperLink::kDefaultHoverColour;
  static constexpr LinkSetup kLinks[] = {
      {&CCorvaneDlg::m_lnkHelp, kDownloadPageUrl, "Click here to get the latest version of 'Nimbrel'", kLinkColour,
       kHoverColour},
      {&CCorvaneDlg::m_lnkAbout, nullptr, nullptr, kLinkColour, kHoverColour},
      {&CCorvaneDlg::m_lnkNewVersion, kDownloadPageUrl, "Download New version of Nimbrel", kBlack, kHoverColour},
      {&CCorvaneDlg::m_lnkTools, kToolsPageUrl, "Download 250+ FREE Security and Password Tools now ", kBlack, kRed},
  };
  for (const LinkSetup& setup : kLinks) {
    CStaticHyperLink& link = this->*setup.link;
    link.SetLinkColor(setup.colour);
    link.SetHoverColor(setup.hoverColour);
    if (setup.address)
      link.SetURL(setup.address);
    else
      link.SetNotifyParent(true);
    if (setup.toolTip) {
      link.SetToolTipEnabled(true);
      link.SetToolTipText(setup.toolTip);
    }
  }
}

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

  CString aboutItem;
  aboutItem.LoadString(IDS_ABOUTBOX);
  if (HMENU systemMenu = GetSystemMenu(false); systemMenu && !aboutItem.IsEmpty()) {
    ::AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutItem);
    AppendWindowCommands(systemMenu);
  }

  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);
  ::SetPropA(m_hWnd, kMainWindowProperty, m_hWnd);

  FindHostsFile(m_szHostsFile);
  ConfigureLinks();

  m_dpi = WindowDpi(m_hWnd);
  ApplyFonts();
  m_btnBlock.SetTextFont("Tahoma", 17, FW_EXTRABOLD, false, false);
  DressButton(m_btnBlock, "Block Ads across All Web Browsers");
  SetToggleIcons(m_btnBlock, kUnblockedLook);

  DressButton(m_btnStatus, "Current Ad Status");
  SetStatusIcons(m_btnStatus, kUnblockedLook);

  DressButton(m_btnHelp, "Get more help on Nimbrel Tool");
  m_btnHelp.SetSpokenName("Help");
  m_btnHelp.SetIcon(IDI_HELP, BS_CENTER, IDI_HELP, IDI_HELP_HOVER);

  m_stcHeader.SetSpokenName("Nimbrel: block or unblock ads in every web browser at once");
  // The header keeps its bitmap's aspect.
  const SIZE header = m_stcHeader.ImageSize();
  m_nHeaderWidth = header.cx;
  m_nHeaderHeight = header.cy;
  if (m_nHeaderWidth > 0 && m_nHeaderHeight > 0) {
    m_bInitialized = true;
    CRect client;
    GetClientRect(&client);
    ResizeControls(client.Width());
  }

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

void CCorvaneDlg::ReadPolicyAndPause() {
  // Read as a block would: a policy that cannot be read keeps nothing
  // disabled, and the toggle's command then says why it fails.
  StoredChoices stored;
  Reason ignored;
  m_bKeptBlocked = Choices().Load(stored, ignored) && stored.keepBlocked;
  if (!Choices().LoadPause(m_pause, ignored)) m_pause = PendingPause{};
}

void CCorvaneDlg::PlacePolicyTip() {
  if (!m_policyTip.m_hWnd) return;
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = m_hWnd;
  tool.uId = kPolicyToolId;
  // Where the toggle is now while the policy keeps it disabled; nowhere otherwise.
  if (m_bKeptBlocked && m_shown == Shown::Blocked) {
    ::GetWindowRect(m_btnBlock, &tool.rect);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&tool.rect), 2);
  }
  m_policyTip.SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void CCorvaneDlg::ShowPolicyOnToggle() {
  const bool disabled = m_bKeptBlocked && m_shown == Shown::Blocked;
  if (disabled && !m_policyTip.m_hWnd && m_policyTip.Create(this)) {
    m_policyTip.AddTool(this, kKeptBlockedToolTip, nullptr, kPolicyToolId);
  }
  PlacePolicyTip();
  if (m_bBusyLook) return;  // EndBusyLook comes back here
  if (disabled && ::GetFocus() == m_btnBlock.m_hWnd) ::SetFocus(m_hWnd);
  ::EnableWindow(m_btnBlock, !disabled);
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

void CCorvaneDlg::ShowBlockStatus(bool bBlocked) {
  m_shown = bBlocked ? Shown::Blocked : Shown::Unblocked;
  const StateLook& look = bBlocked ? kBlockedLook : kUnblockedLook;
  std::string toolTip = look.statusToolTip;
  // A pause says when it ends, in a line of its own.
  if (!bBlocked && m_pause.IsPending()) toolTip += "\r\nPaused until " + LocalTimeText(m_pause.endsAt) + ".";
  ShowLook(look, toolTip.c_str());
}

void CCorvaneDlg::ShowUnknownStatus(const std::string& reason) {
  m_shown = Shown::Unknown;
  m_unknownReason = reason;
  const std::string toolTip = std::string(kUnknownLook.statusToolTip) + (reason.empty() ? "" : "\r\n" + reason);
  ShowLook(kUnknownLook, toolTip.c_str());
}

void CCorvaneDlg::ShowLook(const StateLook& look, const char* statusToolTip) {
  constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

  // Where the hosts file is, when Windows' setting moved it or could not be followed.
  const std::string toolTip = m_locationNote.empty() ? statusToolTip : statusToolTip + ("\r\n" + m_locationNote);
  m_btnStatus.SetToolTipTexts(toolTip.c_str(), "");
  m_btnStatus.SetSpokenName(look.spokenStatus, m_shown == Shown::Unknown ? m_unknownReason.c_str() : "");
  // Screen readers announce the new state while the window is open.
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, m_btnStatus, OBJID_CLIENT, CHILDID_SELF);
  SetStatusIcons(m_btnStatus, look);
  m_btnStatus.RedrawWindow(nullptr, nullptr, kRedrawNow);

  // One state word at a time; hiding first keeps two from overlapping.
  CStatic* const shownWord = m_shown == Shown::Blocked   ? &m_stcBlocked
                             : m_shown == Shown::Unknown ? &m_stcUnknown
                                                         : &m_stcUnblocked;
  for (CStatic* word : {&m_stcUnblocked, &m_stcBlocked, &m_stcUnknown}) {
    if (word != shownWord) word->ShowWindow(SW_HIDE);
  }
  shownWord->ShowWindow(SW_SHOW);

  m_btnBlock.SetToolTipTexts(look.toggleToolTip, "");
  m_btnBlock.SetWindowText(LoadText(look.toggleCaption));
  SetToggleIcons(m_btnBlock, look);
  m_btnBlock.RedrawWindow(nullptr, nullptr, kRedrawNow);
}

void CCorvaneDlg::ShowReadStatus(BlockStatus status, const std::string& reason) {
  switch (status) {
    case BlockStatus::Blocked:
      if (m_shown != Shown::Blocked) ShowBlockStatus(true);
      break;
    case BlockStatus::Unblocked:
      if (m_shown != Shown::Unblocked) ShowBlockStatus(false);
      break;
    default:  // unreadable, or any state the window has no look for
      if (m_shown != Shown::Unknown || reason != m_unknownReason) ShowUnknownStatus(reason);
      break;
  }
}

void CCorvaneDlg::RefreshBlockStatus() {
  // Stamped before the read: a change during the read shows at the next check.
  m_stamp = StampOf(m_szHostsFile);
  Reason reason;
  BlockStatus status;
  {
    FileWork work(*this);
    status = ReadStatus(&reason);
    ReadPolicyAndPause();
  }
  ShowReadStatus(status, WordFailure(reason));
  ShowPolicyOnToggle();
}

CCorvaneDlg::FileStamp CCorvaneDlg::StampOf(const char* path) {
  FileStamp stamp;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    stamp.error = ::GetLastError();
    return stamp;
  }
  stamp.lastWrite = data.ftLastWriteTime;
  stamp.sizeHigh = data.nFileSizeHigh;
  stamp.sizeLow = data.nFileSizeLow;
  return stamp;
}

bool CCorvaneDlg::FileStamp::operator==(const FileStamp& other) const {
  return error == other.error && lastWrite.dwLowDateTime == other.lastWrite.dwLowDateTime &&
         lastWrite.dwHighDateTime == other.lastWrite.dwHighDateTime && sizeHigh == other.sizeHigh &&
         sizeLow == other.sizeLow;
}

void CCorvaneDlg::OnStatusTimer() {
  if (m_bFileWork) return;  // a tick inside a wait of a read or a change
  // A file that could not be read is tried again on every tick: what kept it
  // (another program holding it) may go without changing the file.
  if (m_shown != Shown::Unknown && StampOf(m_szHostsFile) == m_stamp) return;
  RefreshBlockStatus();
}

unsigned long CCorvaneDlg::Wait(void* object, unsigned long milliseconds) {
  BeginBusyLook();
  HANDLE handles[1] = {object};
  const DWORD count = object ? 1 : 0;
  const DWORD start = ::GetTickCount();
  for (;;) {
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= milliseconds) return object ? ::WaitForSingleObject(object, 0) : WAIT_TIMEOUT;
    const DWORD woken =
        ::MsgWaitForMultipleObjectsEx(count, handles, milliseconds - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0 + count) return woken == WAIT_ABANDONED_0 ? WAIT_ABANDONED : woken;
    // Messages: handled as the dialog's modal loop would, until the queue is
    // empty or the object comes.
    // The deadline holds however many messages keep coming.
    MSG msg;
    while (::GetTickCount() - start < milliseconds && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Left for the loop that waits for it; the rest of the wait is plain.
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        const DWORD rest = milliseconds - (::GetTickCount() - start);
        if (!object) {
          ::Sleep(rest < milliseconds ? rest : 0);
          return WAIT_TIMEOUT;
        }
        return ::WaitForSingleObject(object, rest < milliseconds ? rest : 0);
      }
      if (!::CallMsgFilterA(&msg, MSGF_DIALOGBOX)) {
        HWND dialog = ::GetActiveWindow();
        if (!dialog || !::IsDialogMessageA(dialog, &msg)) {
          ::TranslateMessage(&msg);
          ::DispatchMessageA(&msg);
        }
      }
      if (object) {
        const DWORD now = ::WaitForSingleObject(object, 0);
        if (now != WAIT_TIMEOUT) return now;
      }
    }
  }
}

void CCorvaneDlg::BeginBusyLook() {
  if (m_bBusyLook) return;
  m_bBusyLook = true;
  // A disabled control loses the focus to nobody, and keys would go nowhere:
  // the dialog keeps it meanwhile, so that Escape still reaches it.
  if (::GetFocus() == m_btnBlock.m_hWnd) ::SetFocus(m_hWnd);
  ::EnableWindow(m_btnBlock, FALSE);
  ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

void CCorvaneDlg::EndBusyLook() {
  if (!m_bBusyLook) return;
  m_bBusyLook = false;
  ShowPolicyOnToggle();
  if (::GetFocus() == m_hWnd && ::IsWindowEnabled(m_btnBlock)) {
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_btnBlock.m_hWnd), TRUE);
  }
  ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
}

BOOL CCorvaneDlg::OnSetCursor(HWND wnd, UINT hitTest, UINT message) {
  // Over the dialog and the controls that ask it first.
  if (m_bBusyLook && hitTest == HTCLIENT) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    return TRUE;
  }
  return CDialog::OnSetCursor(wnd, hitTest, message);
}

void CCorvaneDlg::OnCancel() {
  // A change is never left half-way: the close waits for its end.
  if (m_bFileWork) {
    m_bCloseAfterFileWork = true;
    return;
  }
  CDialog::OnCancel();
}

namespace {

BOOL CALLBACK CloseIfOwnedBy(HWND window, LPARAM owner) {
  if (::GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner)) ::PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void CCorvaneDlg::OnEndSession() {
  m_bEndingSession = true;
  // A message box or the About box would keep the dialog's own loop from
  // ending; each ends as if its close box was clicked.
  ::EnumThreadWindows(::GetCurrentThreadId(), CloseIfOwnedBy, reinterpret_cast<LPARAM>(m_hWnd));
  OnCancel();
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

HBRUSH CCorvaneDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  HBRUSH brush = CDialog::OnCtlColor(dc, wnd, ctlColor);
  COLORREF text;
  switch (wnd->GetDlgCtrlID()) {
    case IDC_STATUS_TITLE:
      text = kStatusTitleColour;
      break;
    case IDC_BLOCKED:
      text = kRed;
      break;
    case IDC_UNBLOCKED:
      text = kUnblockedColour;
      break;
    case IDC_UNKNOWN:
      text = kUnknownColour;
      break;
    default:
      return brush;
  }
  // Straight onto the painted background.
  dc->SetTextColor(LabelTextColour(text));
  dc->SetBkMode(TRANSPARENT);
  return static_cast<HBRUSH>(::GetStockObject(NULL_BRUSH));
}

void CCorvaneDlg::OnPaint() {
  CPaintDC dc(this);
  if (m_bResizing) return;  // OnSize repaints once the header has its new size

  CRect client;
  GetClientRect(&client);
  if (IsIconic()) {
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()));
    const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return;
  }
  PaintShadedBackground(dc, m_Background, ShadeEffect::BevelBump, client);
}

BOOL CCorvaneDlg::OnEraseBkgnd(CDC* /*dc*/) { return TRUE; }  // OnPaint covers every pixel

void CCorvaneDlg::OnSize(UINT type, int cx, int /*cy*/) {
  Default();
  // While m_bResizing, whoever resizes lays out and repaints afterwards.
  if (!m_bInitialized || m_bResizing || (type != SIZE_RESTORED && type != SIZE_MAXIMIZED)) return;
  m_bResizing = true;
  ResizeControls(cx);
  PlacePolicyTip();
  m_bResizing = false;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void CCorvaneDlg::ResizeControls(int cx) {
  // The header keeps its picture's aspect at the full client width.
  const unsigned width = static_cast<unsigned>(cx);
  const unsigned height = width * static_cast<unsigned>(m_nHeaderHeight) / static_cast<unsigned>(m_nHeaderWidth);
  m_stcHeader.ShowWindow(SW_SHOW);
  m_stcHeader.SetWindowPos(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height),
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The header's links stand on its light strip, however the picture and the
  // dialog units scale.
  const int stripTop = static_cast<int>(height) - ::MulDiv(kHeaderStripRows, static_cast<int>(height), m_nHeaderHeight);
  for (CStaticHyperLink* link : {&m_lnkNewVersion, &m_lnkAbout}) {
    CRect place;
    link->GetWindowRect(&place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    if (place.top != stripTop)
      link->SetWindowPos(nullptr, place.left, stripTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CCorvaneDlg::ApplyFonts() {
  // These fonts replace the underlined ones the links made for themselves.
  CreateLabelFont(m_fontLink, "Tahoma", 12, FW_SEMIBOLD, m_dpi);
  CreateLabelFont(m_fontLinkBold, "MS Shell Dlg", 12, FW_BOLD, m_dpi);
  for (CStaticHyperLink* link : {&m_lnkHelp, &m_lnkAbout}) link->SetFont(m_fontLink, true);
  for (CStaticHyperLink* link : {&m_lnkNewVersion, &m_lnkTools}) link->SetFont(m_fontLinkBold, true);

  CreateLabelFont(m_fontStatusTitle, "MS Shell Dlg", 21, FW_EXTRABOLD, m_dpi);
  m_stcStatusTitle.SetFont(m_fontStatusTitle, true);
  CreateLabelFont(m_fontStatus, "Tahoma", 24, FW_EXTRABOLD, m_dpi);
  for (CStatic* word : {&m_stcBlocked, &m_stcUnblocked, &m_stcUnknown}) word->SetFont(m_fontStatus, true);
}

void CCorvaneDlg::OnDpiChanged(int dpi, const RECT& suggested) {
  m_dpi = dpi;
  ApplyFonts();
  m_bResizing = true;
  SetWindowPos(nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  m_bResizing = false;
  CRect client;
  GetClientRect(&client);
  if (m_bInitialized) ResizeControls(client.Width());
  PlacePolicyTip();
  for (CxShadeButton* button : {&m_btnBlock, &m_btnClose, &m_btnHelp, &m_btnStatus, &m_btnUnblock}) button->SetDpi(dpi);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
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

HCURSOR CCorvaneDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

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
