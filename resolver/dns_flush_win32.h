// The system calls the resolver-cache flush goes through on Windows. Tests
// replace them for the life of a ScopedDnsFlushCalls.
#pragma once

#include <windows.h>

#include "platform/scoped_replacement.h"

struct DnsFlushCalls {
  HMODULE(WINAPI* loadLibraryEx)(LPCSTR, HANDLE, DWORD);
  FARPROC(WINAPI* getProcAddress)(HMODULE, LPCSTR);
  BOOL(WINAPI* freeLibrary)(HMODULE);
  UINT(WINAPI* getSystemDirectory)(LPSTR, UINT);
};

class ScopedDnsFlushCalls : public platform::ScopedReplacement<DnsFlushCalls> {
 public:
  explicit ScopedDnsFlushCalls(const DnsFlushCalls& replacement);
};
