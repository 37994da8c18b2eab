// A Toolhelp snapshot of the processes: every process's executable name,
// whoever runs it, without opening any process.
#include <windows.h>
// windows.h first: tlhelp32.h needs its types.
#include <tlhelp32.h>

#include "engine/running_programs.h"
#include "hosts/ascii_case.h"
#include "platform/win32_handles.h"

bool FirefoxIsRunning() {
  const platform::FileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
    if (EqualsIgnoringAsciiCase(entry.szExeFile, "firefox.exe")) return true;
  }
  return false;
}
