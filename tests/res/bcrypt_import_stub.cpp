// A console program with the static import Nimbrel's file layer once had:
// bcrypt.dll is no known system DLL, so the loader would look for it beside
// the program first. check-pe.py must reject it (check_pe_catches_faults).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

int main() {
  unsigned char bytes[4];
  return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ? 0 : 1;
}
