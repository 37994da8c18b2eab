// A console program that imports only known system DLLs, but functions of
// advapi32 that Windows 7 and later forward: SystemFunction036 (RtlGenRandom)
// to cryptbase.dll and the Crypt* functions to cryptsp.dll, neither a known
// DLL. check-pe.py must reject it (check_pe_catches_faults).
#include <windows.h>
// windows.h first: ntsecapi.h and wincrypt.h need its types.
#include <ntsecapi.h>
#include <wincrypt.h>

int main() {
  unsigned char bytes[4];
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return 1;
  CryptReleaseContext(provider, 0);
  return RtlGenRandom(bytes, sizeof bytes) ? 0 : 1;
}
