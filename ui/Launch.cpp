#include "ui/Launch.h"

#include <shellapi.h>

#include <cstdio>

namespace {

LaunchCalls g_calls{&::ShellExecuteA, &::GetSystemWindowsDirectoryA, &::CreateProcessA, &::CloseHandle};

constexpr int kCommandLineSize = 1024;
constexpr UINT kWindowsDirectorySize = 512;

}  // namespace

ScopedLaunchCalls::ScopedLaunchCalls(const LaunchCalls& replacement) : m_previous(g_calls) { g_calls = replacement; }

ScopedLaunchCalls::~ScopedLaunchCalls() { g_calls = m_previous; }

void LaunchInternetExplorer(const char* address) {
  const HINSTANCE shell = g_calls.shellExecute(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(shell) > 32) return;

  // The browser on the drive that holds the system Windows directory.
  char browser[] = "C:\\Program Files\\Internet Explorer\\iexplore.exe";
  char windowsDirectory[kWindowsDirectorySize];
  if (g_calls.getSystemWindowsDirectory(windowsDirectory, kWindowsDirectorySize) != 0) browser[0] = windowsDirectory[0];

  char commandLine[kCommandLineSize];
  const int length = std::snprintf(commandLine, sizeof(commandLine), "\"%s\" \"%s\"", browser, address ? address : "");
  if (length < 0 || length >= kCommandLineSize) return;  // cut short it would open another address
  LaunchApplication(commandLine);
}

bool LaunchApplication(char* commandLine) {
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWMAXIMIZED;
  PROCESS_INFORMATION process{};
  if (!g_calls.createProcess(nullptr, commandLine, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process))
    return false;
  g_calls.closeHandle(process.hThread);
  g_calls.closeHandle(process.hProcess);
  return true;
}
