// The main window's live status: the hosts file found, watched and read, and
// its state, a policy and a pause shown on the status button and the toggle.
#include "ui/corvane_dlg.h"

#include "engine/hosts_file.h"
#include "engine/pause.h"
#include "ui/state_look.h"
#include "ui/window_words.h"

bool CCorvaneDlg::AddDnsToFile() { return ::AddDnsToFile(m_szHostsFile); }
bool CCorvaneDlg::CheckDNSInFile() { return ::CheckDNSInFile(m_szHostsFile); }
bool CCorvaneDlg::RemoveDNSFromFile() { return ::RemoveDNSFromFile(m_szHostsFile); }

void CCorvaneDlg::FindHostsFile(char (&szPath)[kHostsPathSize]) {
  const HostsLocation location = LocateHostsFile();
  FitHostsPath(location.path, szPath);
  m_locationNote = WordFailure(location.note);
}

BlockStatus CCorvaneDlg::ReadStatus(Reason* whyNot) { return ReadBlockStatus(m_szHostsFile, whyNot); }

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
