// Opening pages: the shell first, the browser started directly when the shell
// refuses. The shell and process calls are replaced, so nothing starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Launch.h"

namespace {

// What the doubles answer and what they were asked.
struct Recorder {
  INT_PTR shellResult = 42;
  const char* windowsDirectory = "C:\\windows";  // nullptr: the query fails
  BOOL createResult = TRUE;

  int shellCalls = 0;
  std::string verb, file;
  bool parametersNull = false, directoryNull = false;
  INT show = -1;
  int directoryQueries = 0;
  int createCalls = 0;
  std::string commandLine;
  bool applicationNameNull = false;
  BOOL inheritHandles = -1;
  DWORD creationFlags = 0;
  STARTUPINFOA startup{};
  std::vector<HANDLE> closed;
};
Recorder* g_rec = nullptr;

const HANDLE kProcess = reinterpret_cast<HANDLE>(0x1110);
const HANDLE kThread = reinterpret_cast<HANDLE>(0x2220);

HINSTANCE WINAPI FakeShellExecute(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show) {
  ++g_rec->shellCalls;
  g_rec->verb = verb ? verb : "(null)";
  g_rec->file = file ? file : "(null)";
  g_rec->parametersNull = parameters == nullptr;
  g_rec->directoryNull = directory == nullptr;
  g_rec->show = show;
  return reinterpret_cast<HINSTANCE>(g_rec->shellResult);
}

UINT WINAPI FakeWindowsDirectory(LPSTR buffer, UINT size) {
  ++g_rec->directoryQueries;
  if (!g_rec->windowsDirectory) return 0;
  lstrcpynA(buffer, g_rec->windowsDirectory, static_cast<int>(size));
  return static_cast<UINT>(lstrlenA(buffer));
}

BOOL WINAPI FakeCreateProcess(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                              BOOL inherit, DWORD flags, LPVOID, LPCSTR, LPSTARTUPINFOA startup,
                              LPPROCESS_INFORMATION info) {
  ++g_rec->createCalls;
  g_rec->applicationNameNull = application == nullptr;
  g_rec->commandLine = commandLine;
  g_rec->inheritHandles = inherit;
  g_rec->creationFlags = flags;
  g_rec->startup = *startup;
  if (!g_rec->createResult) return FALSE;
  info->hProcess = kProcess;
  info->hThread = kThread;
  return TRUE;
}

BOOL WINAPI FakeCloseHandle(HANDLE handle) {
  g_rec->closed.push_back(handle);
  return TRUE;
}

class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() { g_rec = &rec; }
  ~LaunchTest() override { g_rec = nullptr; }
  Recorder rec;
  ScopedLaunchCalls doubles{LaunchCalls{&FakeShellExecute, &FakeWindowsDirectory, &FakeCreateProcess, &FakeCloseHandle}};
};

TEST_F(LaunchTest, ShellOpensTheAddressWithItsHandler) {
  LaunchInternetExplorer("https://example.test/download");
  EXPECT_EQ(rec.shellCalls, 1);
  EXPECT_EQ(rec.verb, "open");
  EXPECT_EQ(rec.file, "https://example.test/download");
  EXPECT_TRUE(rec.parametersNull);
  EXPECT_TRUE(rec.directoryNull);
  EXPECT_EQ(rec.show, SW_SHOWNORMAL);
}

TEST_F(LaunchTest, ShellResultAbove32IsSuccessAnythingElseFallsBack) {
  struct Case {
    INT_PTR shellResult;
    bool fallback;
  };
  for (const Case c : {Case{0, true}, Case{2, true}, Case{31, true}, Case{32, true}, Case{33, false}, Case{42, false}}) {
    SCOPED_TRACE(c.shellResult);
    rec = Recorder{};
    rec.shellResult = c.shellResult;
    LaunchInternetExplorer("https://example.test/");
    EXPECT_EQ(rec.createCalls, c.fallback ? 1 : 0);
    // On success the directory is not even asked for.
    EXPECT_EQ(rec.directoryQueries, c.fallback ? 1 : 0);
  }
}

TEST_F(LaunchTest, FallbackStartsTheBrowserOnTheWindowsDrive) {
  struct Case {
    const char* windowsDirectory;
    const char* address;
    const char* commandLine;
  };
  const Case cases[] = {
      {"D:\\WINDOWS", "https://example.test/a page",
       "\"D:\\Program Files\\Internet Explorer\\iexplore.exe\" \"https://example.test/a page\""},
      {"C:\\windows", "http://x/", "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" \"http://x/\""},
      {nullptr, "http://x/", "\"C:\\Program Files\\Internet Explorer\\iexplore.exe\" \"http://x/\""},
      {"E:\\W", "", "\"E:\\Program Files\\Internet Explorer\\iexplore.exe\" \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    rec = Recorder{};
    rec.shellResult = SE_ERR_NOASSOC;
    rec.windowsDirectory = c.windowsDirectory;
    LaunchInternetExplorer(c.address);
    EXPECT_EQ(rec.file, c.address);
    EXPECT_EQ(rec.commandLine, c.commandLine);
  }
}

TEST_F(LaunchTest, AnAddressTooLongForTheCommandLineIsNotOpenedCutShort) {
  rec.shellResult = 0;
  // The quoted browser path, a space and the address's two quotes take 52 of
  // the 1024 bytes; the NUL one more.
  const std::string longest(1024 - 52 - 1, 'a');
  LaunchInternetExplorer((longest + "a").c_str());
  EXPECT_EQ(rec.createCalls, 0);
  LaunchInternetExplorer(longest.c_str());
  ASSERT_EQ(rec.createCalls, 1);
  EXPECT_EQ(rec.commandLine.size(), 1023u);
}

TEST_F(LaunchTest, ApplicationStartsMaximisedWithoutWindowAndLetsGoOfItsHandles) {
  char commandLine[] = "\"C:\\app.exe\" \"arg\"";
  EXPECT_TRUE(LaunchApplication(commandLine));
  EXPECT_TRUE(rec.applicationNameNull);
  EXPECT_EQ(rec.commandLine, commandLine);
  EXPECT_EQ(rec.inheritHandles, FALSE);
  EXPECT_EQ(rec.creationFlags, static_cast<DWORD>(CREATE_NO_WINDOW));
  EXPECT_EQ(rec.startup.cb, sizeof(STARTUPINFOA));
  EXPECT_EQ(rec.startup.dwFlags, static_cast<DWORD>(STARTF_USESHOWWINDOW));
  EXPECT_EQ(rec.startup.wShowWindow, SW_SHOWMAXIMIZED);
  EXPECT_EQ(rec.startup.lpTitle, nullptr);
  EXPECT_EQ(rec.closed, (std::vector<HANDLE>{kThread, kProcess}));
}

TEST_F(LaunchTest, FailedStartReportsFalseAndClosesNothing) {
  rec.createResult = FALSE;
  char commandLine[] = "missing.exe";
  EXPECT_FALSE(LaunchApplication(commandLine));
  EXPECT_TRUE(rec.closed.empty());
}

// The real calls, with a program that exists and one that does not.
TEST(LaunchApplicationReal, StartsAnExistingProgramAndRefusesAMissingOne) {
  char existing[] = "cmd.exe /c exit";
  EXPECT_TRUE(LaunchApplication(existing));
  char missing[] = "\"C:\\no such folder\\nothing.exe\"";
  EXPECT_FALSE(LaunchApplication(missing));
}

}  // namespace
