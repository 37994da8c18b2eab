#pragma once
// Opening web pages, always through the desktop shell, so the browser runs
// with the signed-in user's rights rather than this elevated program's. This
// process starts no program and makes no shell call of its own: where the
// desktop shell cannot open a page, the user is told its address, which is
// also put on the clipboard.

#include <windows.h>

#include "platform/scoped_replacement.h"

// Asks the desktop shell (the process that owns the desktop window) to open
// address with its "open" verb, so the handler starts as the signed-in user.
// False when there is no desktop shell or it does not offer the interfaces
// (another shell, none running, COM unusable on this thread).
bool OpenAsDesktopUser(const char* address);

// Puts address on the clipboard and shows it in a message box owned by owner
// (none when null), for the user to open in a browser.
void ShowAddressToOpen(HWND owner, const char* address);

// Opens address (not modified) through OpenAsDesktopUser; when that is
// unavailable, ShowAddressToOpen.
void LaunchInternetExplorer(HWND owner, const char* address);

// The calls LaunchInternetExplorer goes through. Tests replace them for the
// life of a ScopedLaunchCalls so that no browser starts and no box shows.
struct LaunchCalls {
  bool (*openAsDesktopUser)(const char* address);
  void (*showAddressToOpen)(HWND owner, const char* address);
};

class ScopedLaunchCalls : public platform::ScopedReplacement<LaunchCalls> {
 public:
  explicit ScopedLaunchCalls(const LaunchCalls& replacement);
};
