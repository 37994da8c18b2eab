// The main window's file work: its reads and changes of the hosts file wait
// while it keeps answering, with the busy look, and a close waits for their end.
#include "ui/corvane_dlg.h"

CCorvaneDlg::FileWork::FileWork(CCorvaneDlg& dialog) : m_dialog(dialog), m_waiter(dialog) {
  m_dialog.m_bFileWork = true;
}

CCorvaneDlg::FileWork::~FileWork() {
  m_dialog.m_bFileWork = false;
  m_dialog.EndBusyLook();
  if (m_dialog.m_bCloseAfterFileWork) m_dialog.CDialog::OnCancel();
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
