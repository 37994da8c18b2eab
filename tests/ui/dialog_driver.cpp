#include "dialog_driver.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace {

// The test programs have no application object, so nobody else registers the
// common control classes (tooltips) before the dialogs need them.
class CommonControlsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
  }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new CommonControlsEnvironment);

struct Script {
  CDialog* dialog;
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  bool running = false;
  bool timedOut = false;
  DWORD started = 0;
};
Script* g_script = nullptr;

constexpr DWORD kScriptTimeoutMs = 20000;

BOOL CALLBACK FindHiddenDialog(HWND window, LPARAM found) {
  char className[16] = "";
  ::GetClassNameA(window, className, sizeof className);
  if (std::string(className) != "#32770" || !::GetWindow(window, GW_OWNER) || ::IsWindowVisible(window)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// Whether a dialog or message box of this thread waits for its modal loop to show it.
bool DialogWaitsToShow() {
  bool found = false;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindHiddenDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

void CALLBACK OnScriptTick(HWND, UINT, UINT_PTR, DWORD) {
  Script& script = *g_script;
  HWND dialog = script.dialog->m_hWnd;
  // The modal loop shows the dialog (and paints it) once it is first idle;
  // so does the loop of a dialog that a step opened over it.
  if (!dialog || !::IsWindowVisible(dialog) || DialogWaitsToShow()) return;
  if (::GetTickCount() - script.started > kScriptTimeoutMs) {
    if (!script.timedOut) ADD_FAILURE() << "dialog script stuck at step " << script.next;
    script.timedOut = true;
    // Close whatever modal window is on top, down to the dialog itself.
    HWND top = ::GetLastActivePopup(dialog);
    if (top == dialog)
      script.dialog->EndDialog(IDABORT);
    else
      ::PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  if (script.running || script.timedOut) return;
  script.running = true;
  if (script.next < script.steps.size())
    script.steps[script.next++]();
  else if (::GetLastActivePopup(dialog) == dialog)
    script.dialog->EndDialog(IDCANCEL);
  script.running = false;
}

HICON MessageBoxIcon(HWND box) {
  return reinterpret_cast<HICON>(::SendDlgItemMessageA(box, 0x0440, STM_GETICON, 0, 0));
}

MessageBoxCatcher* g_catcher = nullptr;
HHOOK g_cbtHook = nullptr;

LRESULT CALLBACK CatchMessageBoxes(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE && g_catcher) {
    HWND window = reinterpret_cast<HWND>(wp);
    char className[16] = "";
    ::GetClassNameA(window, className, sizeof className);
    // A message box is a system dialog carrying the icon control 0x440; the
    // hook can fire more than once for one box.
    static std::set<HWND> answered;
    if (std::string(className) == "#32770" && ::GetDlgItem(window, 0x0440) && !answered.count(window)) {
      answered.insert(window);
      char title[256] = "";
      char text[1024] = "";
      ::GetWindowTextA(window, title, sizeof title);
      ::GetDlgItemTextA(window, 0xFFFF, text, sizeof text);
      g_catcher->boxes.push_back({title, text, MessageBoxIcon(window), ::GetWindow(window, GW_OWNER)});
      ::PostMessageA(window, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(g_cbtHook, code, wp, lp);
}

}  // namespace

INT_PTR RunModalScript(CDialog& dialog, std::vector<std::function<void()>> steps) {
  Script script{&dialog, std::move(steps)};
  script.started = ::GetTickCount();
  g_script = &script;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 20, &OnScriptTick);
  const INT_PTR result = dialog.DoModal();
  ::KillTimer(nullptr, timer);
  g_script = nullptr;
  EXPECT_EQ(script.next, script.steps.size()) << "the dialog closed before its script ended";
  return result;
}

MessageBoxCatcher::MessageBoxCatcher() {
  g_catcher = this;
  g_cbtHook = ::SetWindowsHookExA(WH_CBT, &CatchMessageBoxes, nullptr, ::GetCurrentThreadId());
}

MessageBoxCatcher::~MessageBoxCatcher() {
  ::UnhookWindowsHookEx(g_cbtHook);
  g_cbtHook = nullptr;
  g_catcher = nullptr;
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    const DWORD elapsed = ::GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return true;
}

HWND WaitForShownPopup(HWND owner, const char* title) {
  HWND found = nullptr;
  PumpMessagesUntil(
      [&] {
        HWND top = ::GetLastActivePopup(owner);
        char text[256] = "";
        ::GetWindowTextA(top, text, sizeof text);
        found = top != owner && ::IsWindowVisible(top) && std::string(text) == title ? top : nullptr;
        return found != nullptr;
      },
      3000);
  return found;
}

void PostClick(HWND control) {
  ::PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  ::PostMessageA(control, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

void PostKey(UINT key) {
  ::PostMessageA(::GetFocus(), WM_KEYDOWN, key, 1);
  ::PostMessageA(::GetFocus(), WM_KEYUP, key, 0xC0000001);
}
