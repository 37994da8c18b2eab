// Opening pages: the desktop shell, and where it cannot, the address told to
// the user and put on the clipboard. Never a shell call or a process of this
// program's own, which would run with its administrator rights.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/launch.h"
#include "platform/system_dlls.h"
#include "tests/support/recorded_launches.h"
#include "tests/support/scoped_registry_value.h"

namespace {

// What the doubles answer and what they were asked.
struct Recorder {
  bool desktopResult = false;      // no desktop shell, unless a test says so
  std::vector<std::string> calls;  // in order: "desktop <address>", "message <address>"
  HWND messageOwner = nullptr;
};
Recorder* g_rec = nullptr;

bool FakeDesktop(const char* address) {
  g_rec->calls.push_back(std::string("desktop ") + (address ? address : "(null)"));
  return g_rec->desktopResult;
}

void FakeShowAddress(HWND owner, const char* address) {
  g_rec->calls.push_back(std::string("message ") + address);
  g_rec->messageOwner = owner;
}

TEST(Launch, TheDesktopShellFirstThenTheMessageAndNothingElse) {
  using Calls = std::vector<std::string>;
  const HWND owner = reinterpret_cast<HWND>(0x4440);
  struct Case {
    bool desktopResult;
    const char* address;
    Calls calls;
  };
  const Case cases[] = {
      {true, "https://example.test/a page", Calls{"desktop https://example.test/a page"}},
      {false, "https://example.test/a page",
       Calls{"desktop https://example.test/a page", "message https://example.test/a page"}},
      // Nothing to tell about a link without an address.
      {false, "", Calls{"desktop "}},
      {false, nullptr, Calls{"desktop (null)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "desktop " << c.desktopResult << ", " << (c.address ? c.address : "null"));
    Recorder rec;
    rec.desktopResult = c.desktopResult;
    g_rec = &rec;
    {
      const ScopedLaunchCalls doubles(LaunchCalls{&FakeDesktop, &FakeShowAddress});
      LaunchInternetExplorer(owner, c.address);
    }
    g_rec = nullptr;
    EXPECT_EQ(rec.calls, c.calls);
    if (rec.calls.size() == 2) {
      EXPECT_EQ(rec.messageOwner, owner);
    }
  }
}

// The ids of the processes this one has started and that still run.
std::set<DWORD> ChildProcesses() {
  std::set<DWORD> children;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return children;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry))
    if (entry.th32ParentProcessID == ::GetCurrentProcessId()) children.insert(entry.th32ProcessID);
  ::CloseHandle(snapshot);
  return children;
}

// Reads each message box of this thread and answers it with OK.
struct MessageBoxRead {
  std::string title, text;
  HWND owner;
};
std::vector<MessageBoxRead>* g_boxes = nullptr;
HHOOK g_hook = nullptr;

LRESULT CALLBACK ReadMessageBox(int code, WPARAM wp, LPARAM lp) {
  static std::set<HWND> answered;  // the hook can fire more than once for one box
  const HWND box = reinterpret_cast<HWND>(wp);
  char className[16] = "";
  if (code == HCBT_ACTIVATE && g_boxes && ::GetClassNameA(box, className, sizeof className) &&
      std::string(className) == "#32770" && answered.insert(box).second) {
    char title[256] = "";
    char text[2048] = "";
    ::GetWindowTextA(box, title, sizeof title);
    ::GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    g_boxes->push_back({title, text, ::GetWindow(box, GW_OWNER)});
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
  }
  return ::CallNextHookEx(g_hook, code, wp, lp);
}

std::string ClipboardText() {
  std::string text;
  if (!::OpenClipboard(nullptr)) return "(clipboard not opened)";
  if (const HANDLE data = ::GetClipboardData(CF_TEXT)) {
    if (const char* locked = static_cast<const char*>(::GlobalLock(data))) {
      text = locked;
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

bool NoDesktopShell(const char*) { return false; }

// The real message box and clipboard, with a desktop shell that fails.
TEST(Launch, WithoutTheDesktopShellTheUserGetsTheAddressInABoxAndOnTheClipboard) {
  const HWND owner =
      ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  const std::string address = "https://example.test/tools?run=" + std::to_string(::GetCurrentProcessId());
  const std::set<DWORD> childrenBefore = ChildProcesses();
  std::vector<MessageBoxRead> boxes;
  g_boxes = &boxes;
  g_hook = ::SetWindowsHookExA(WH_CBT, &ReadMessageBox, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(g_hook, nullptr);
  {
    const ScopedLaunchCalls noDesktop(LaunchCalls{&NoDesktopShell, &ShowAddressToOpen});
    LaunchInternetExplorer(owner, address.c_str());
  }
  ::UnhookWindowsHookEx(g_hook);
  g_boxes = nullptr;

  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Nimbrel");
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_NE(boxes[0].text.find("\n" + address + "\n"), std::string::npos) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find("The address is on the clipboard"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(ClipboardText(), address);
  EXPECT_EQ(ChildProcesses(), childrenBefore);
  ::DestroyWindow(owner);
}

// ---- the real desktop shell, under Wine ----
// Wine's desktop process (explorer.exe /desktop) offers the whole chain and
// hands the address to winebrowser, which runs the programs listed under
// HKCU\Software\Wine\WineBrowser "Browsers". record_page.sh, staged beside
// this test, stands in for the browser: it appends the address to
// record_page.log beside itself.

std::string BesideThisTest(const char* name) {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  std::string beside(path, length);
  return beside.substr(0, beside.find_last_of('\\') + 1) + name;
}

// The Unix path of a file, through Wine's own kernel32 export; empty when
// not running under Wine.
std::string UnixPath(const std::string& windowsPath) {
  const FARPROC found = ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
  if (!found || windowsPath.empty()) return {};
  const auto toUnix = reinterpret_cast<char*(CDECL*)(LPCWSTR)>(reinterpret_cast<void (*)()>(found));
  const std::wstring wide(windowsPath.begin(), windowsPath.end());  // the build tree's path is ASCII
  char* unix = toUnix(wide.c_str());
  if (!unix) return {};
  std::string result(unix);
  ::HeapFree(::GetProcessHeap(), 0, unix);
  return result;
}

TEST(DesktopShellUnderWine, OpensThePageWithoutThisProcesssOwnCalls) {
  const std::string recorder = UnixPath(BesideThisTest("record_page.sh"));
  if (recorder.empty()) GTEST_SKIP() << "not under Wine: a real browser would open";
  LoadDllsFromSystem32Only();  // as the program runs
  const std::string record = BesideThisTest("record_page.log");
  ::DeleteFileA(record.c_str());
  const ScopedRegistryValue browsers("Software\\Wine\\WineBrowser", "Browsers", recorder);
  ASSERT_TRUE(browsers.IsSet());
  RecordedLaunches onlyTheDesktop(&OpenAsDesktopUser);
  const std::string address = "https://example.test/nimbrel?run=" + std::to_string(::GetCurrentProcessId());

  LaunchInternetExplorer(nullptr, address.c_str());

  // The desktop process starts winebrowser on its own time.
  std::string opened;
  for (int waited = 0; waited < 15000 && opened.empty(); waited += 100) {
    ::Sleep(100);
    std::ifstream in(record);
    opened.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(opened, address + "\n");
  ::DeleteFileA(record.c_str());
}

}  // namespace
