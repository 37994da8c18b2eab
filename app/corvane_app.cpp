#include "app/corvane_app.h"

#include "platform/win32_handles.h"
#include "ui/corvane_dlg.h"

// The one application object; the entry point finds it and calls InitInstance.
CCorvaneApp theApp;

namespace {

// Held while the program runs, in this session's namespace: the second start
// knows at once that a first one is there, even before its window shows.
constexpr char kRunningMutexName[] = "Local\\Nimbrel.Running";
// How long a second start waits for the first one's window. Past it (a
// first start that hangs, or a name another program took), it opens its own.
constexpr DWORD kFirstWindowWaitMilliseconds = 5000;

}  // namespace

BOOL CCorvaneApp::InitInstance() {
  const platform::KernelHandle running(::CreateMutexA(nullptr, FALSE, kRunningMutexName));
  if (running && ::GetLastError() == ERROR_ALREADY_EXISTS &&
      CCorvaneDlg::ShowRunningWindow(kFirstWindowWaitMilliseconds)) {
    return FALSE;
  }
  CCorvaneDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();
  m_pMainWnd = nullptr;
  // No message loop: the program ends with its dialog.
  return FALSE;
}
