#include "platform/launch.h"

#include <exdisp.h>
#include <oleauto.h>
#include <servprov.h>
#include <shldisp.h>
#include <shobjidl.h>

#include <cstring>
#include <string>

#include "platform/win32_handles.h"

namespace {

LaunchCalls g_calls{&OpenAsDesktopUser, &ShowAddressToOpen};

// The service id of a shell view's top-level browser. The interfaces' ids come
// from __uuidof, so the program carries only the ids it uses and not the
// whole of libuuid.
constexpr GUID kTopLevelBrowserService = {0x4c96be40, 0x915c, 0x11cf, {0x99, 0xd3, 0x00, 0xaa, 0x00, 0x4a, 0xe8, 0x37}};

// COM for the calling thread while it lives; a thread already in another
// apartment keeps it and can still make the calls.
class ComApartment {
 public:
  ComApartment() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(m_result)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  bool Usable() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

 private:
  HRESULT m_result;
};

// A BSTR holding narrow text of the system code page; null when it cannot be made.
platform::Bstr ComString(const char* text) {
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return platform::Bstr();
  // The BSTR holds length - 1 characters and the terminating NUL.
  platform::Bstr string(::SysAllocStringLen(nullptr, static_cast<UINT>(length - 1)));
  if (string && ::MultiByteToWideChar(CP_ACP, 0, text, -1, string.Get(), length) != length) string.Close();
  return string;
}

// The clipboard, open while it lives.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) : m_open(::OpenClipboard(owner) != FALSE) {}
  ~OpenedClipboard() {
    if (m_open) ::CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;

  bool IsOpen() const { return m_open; }

 private:
  bool m_open;
};

// The text as CF_TEXT (the system code page, which the system converts for
// those who ask for Unicode). The clipboard keeps its data only when it is
// opened for a window, so a message-only window of our own opens it.
bool PutOnClipboard(const char* text) {
  const SIZE_T size = std::strlen(text) + 1;
  // Freed unless handed over to the clipboard.
  platform::GlobalMemory memory(::GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return false;
  void* const bytes = ::GlobalLock(memory.Get());
  if (!bytes) return false;
  std::memcpy(bytes, text, size);
  ::GlobalUnlock(memory.Get());

  const platform::Window owner(
      ::CreateWindowExA(0, "STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
  if (!owner.Get()) return false;
  const OpenedClipboard clipboard(owner.Get());
  if (!clipboard.IsOpen() || !::EmptyClipboard() || !::SetClipboardData(CF_TEXT, memory.Get())) return false;
  memory.LetGo();  // the system owns it now
  return true;
}

}  // namespace

bool OpenAsDesktopUser(const char* address) {
  if (!address) return false;
  const ComApartment apartment;
  if (!apartment.Usable()) return false;

  // The desktop's folder view, as the running shell offers it.
  platform::ComRef<IShellWindows> windows;
  if (FAILED(::CoCreateInstance(__uuidof(ShellWindows), nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IShellWindows),
                                windows.ReceiveAny())))
    return false;
  VARIANT anywhere;
  ::VariantInit(&anywhere);
  LONG desktopWindow = 0;
  platform::ComRef<IDispatch> desktop;
  // S_FALSE: no desktop window is registered.
  if (windows->FindWindowSW(&anywhere, &anywhere, SWC_DESKTOP, &desktopWindow, SWFO_NEEDDISPATCH, desktop.Receive()) !=
          S_OK ||
      !desktop)
    return false;
  platform::ComRef<IServiceProvider> services;
  platform::ComRef<IShellBrowser> browser;
  platform::ComRef<IShellView> view;
  platform::ComRef<IDispatch> background;
  platform::ComRef<IShellFolderViewDual> folderView;
  if (FAILED(desktop->QueryInterface(__uuidof(IServiceProvider), services.ReceiveAny())) ||
      FAILED(services->QueryService(kTopLevelBrowserService, __uuidof(IShellBrowser), browser.ReceiveAny())) ||
      FAILED(browser->QueryActiveShellView(view.Receive())) ||
      FAILED(view->GetItemObject(SVGIO_BACKGROUND, __uuidof(IDispatch), background.ReceiveAny())) ||
      FAILED(background->QueryInterface(__uuidof(IShellFolderViewDual), folderView.ReceiveAny())))
    return false;

  // Its shell object runs in the desktop's process, with the signed-in user's rights.
  platform::ComRef<IDispatch> application;
  platform::ComRef<IShellDispatch2> shell;
  if (FAILED(folderView->get_Application(application.Receive())) || !application ||
      FAILED(application->QueryInterface(__uuidof(IShellDispatch2), shell.ReceiveAny())))
    return false;
  const platform::Bstr file = ComString(address);
  const platform::Bstr open = ComString("open");
  if (!file.Get() || !open.Get()) return false;
  VARIANT operation;
  ::VariantInit(&operation);
  operation.vt = VT_BSTR;
  operation.bstrVal = open.Get();
  VARIANT show;
  ::VariantInit(&show);
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  return SUCCEEDED(shell->ShellExecute(file.Get(), anywhere, anywhere, operation, show));
}

ScopedLaunchCalls::ScopedLaunchCalls(const LaunchCalls& replacement) : ScopedReplacement(g_calls, replacement) {}

void ShowAddressToOpen(HWND owner, const char* address) {
  std::string message = "Nimbrel could not have your browser open this page. Please open it there yourself:\n\n";
  message += address;
  if (PutOnClipboard(address))
    message += "\n\nThe address is on the clipboard: paste it into the browser's address bar.";
  ::MessageBoxA(owner, message.c_str(), "Nimbrel", MB_OK | MB_ICONINFORMATION);
}

void LaunchInternetExplorer(HWND owner, const char* address) {
  if (g_calls.openAsDesktopUser(address)) return;
  // Never this process's own shell or a browser started here: either would
  // run with administrator rights on the user's desktop.
  if (address && *address) g_calls.showAddressToOpen(owner, address);
}
