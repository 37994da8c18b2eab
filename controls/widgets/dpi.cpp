#include "controls/widgets/dpi.h"

#include "platform/system_library.h"
#include "winlib/win_app.h"

int WindowDpi(HWND window) {
  // user32 is loaded in every window program; the export is missing before Windows 10 1607.
  using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
  const auto getDpiForWindow =
      platform::FindExport<GetDpiForWindowCall>(::GetModuleHandleA("user32.dll"), "GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
  }
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

namespace {

// The width the directory of icon group id lists for its first image: the
// size the icon was drawn at for 96 DPI. 0 when there is no such group.
int FirstImageWidth(UINT id) {
  const HINSTANCE module = AfxGetResourceHandle();
  const HRSRC found = ::FindResourceA(module, MAKEINTRESOURCEA(id), RT_GROUP_ICON);
  const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const auto* directory = loaded ? static_cast<const BYTE*>(::LockResource(loaded)) : nullptr;
  // reserved, type and count (2 bytes each), then 14 bytes per image, its width first.
  constexpr DWORD kFirstImageEnd = 6 + 14;
  if (!directory || ::SizeofResource(module, found) < kFirstImageEnd) return 0;
  return directory[6] != 0 ? directory[6] : 256;
}

}  // namespace

HICON LoadIconForDpi(UINT id, int dpi) {
  const int size = ScaleToDpi(FirstImageWidth(id), dpi);
  if (size <= 0) return nullptr;
  return static_cast<HICON>(
      ::LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}
