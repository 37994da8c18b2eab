#pragma once
// Opening web pages: through the shell's registered handler, and when the shell
// refuses, by starting the system's own browser directly. Nothing is shown to
// the user when a page cannot be opened.

#include <windows.h>

// Opens address (not modified) with the shell's "open" verb; when the shell
// answers 32 or less, starts "<drive>:\Program Files\Internet Explorer\iexplore.exe"
// on the drive of the system Windows directory (C when that is unknown) with
// the address as its one quoted argument. An address too long for a 1024-byte
// command line is not opened at all rather than opened cut short.
void LaunchInternetExplorer(const char* address);

// Starts the program of commandLine (a writable buffer: process creation may
// write into it) with its first window maximised, and lets go of it at once.
// True when the process was created.
bool LaunchApplication(char* commandLine);

// The system calls the two functions go through. Tests replace them for the
// life of a ScopedLaunchCalls so that no browser starts.
struct LaunchCalls {
  HINSTANCE(WINAPI* shellExecute)(HWND, LPCSTR, LPCSTR, LPCSTR, LPCSTR, INT);
  UINT(WINAPI* getSystemWindowsDirectory)(LPSTR, UINT);
  BOOL(WINAPI* createProcess)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID,
                              LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
  BOOL(WINAPI* closeHandle)(HANDLE);
};

class ScopedLaunchCalls {
 public:
  explicit ScopedLaunchCalls(const LaunchCalls& replacement);
  ~ScopedLaunchCalls();
  ScopedLaunchCalls(const ScopedLaunchCalls&) = delete;
  ScopedLaunchCalls& operator=(const ScopedLaunchCalls&) = delete;

 private:
  LaunchCalls m_previous;
};
