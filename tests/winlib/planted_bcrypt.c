/* Stands in for bcrypt.dll beside a test program (random_source_test.cpp):
   every byte it hands out is 0x5A, so random bytes that came from it show. */
#include <windows.h>

__declspec(dllexport) LONG WINAPI
    BCryptOpenAlgorithmProvider(void** algorithm, const WCHAR* id, const WCHAR* implementation, ULONG flags) {
  (void)id;
  (void)implementation;
  (void)flags;
  *algorithm = (void*)0x5A;
  return 0;
}

__declspec(dllexport) LONG WINAPI BCryptGenRandom(void* algorithm, UCHAR* buffer, ULONG size, ULONG flags) {
  (void)algorithm;
  (void)flags;
  for (ULONG i = 0; i < size; ++i) buffer[i] = 0x5A;
  return 0;
}

__declspec(dllexport) LONG WINAPI BCryptCloseAlgorithmProvider(void* algorithm, ULONG flags) {
  (void)algorithm;
  (void)flags;
  return 0;
}
