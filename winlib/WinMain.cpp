// The program's entry point, kept out of the class library so test programs
// (which bring their own main) can link the library.
#include "winlib/WinApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/, int /*show*/) {
  return AfxWinMain(instance);
}
