// The program's entry point, kept out of the class library so test programs
// (which bring their own main) can link the library.
#include "platform/system_dlls.h"
#include "winlib/win_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
  LoadDllsFromSystem32Only();
  return AfxWinMain(instance);
}
