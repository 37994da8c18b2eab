// The system calls the resolver-cache flush goes through on Windows. Tests
// replace them for the life of a ScopedDnsFlushCalls.
#pragma once

#include <windows.h>

struct DnsFlushCalls {
  HMODULE(WINAPI* loadLibraryEx)(LPCSTR, HANDLE, DWORD);
  FARPROC(WINAPI* getProcAddress)(HMODULE, LPCSTR);
  BOOL(WINAPI* freeLibrary)(HMODULE);
  UINT(WINAPI* getSystemDirectory)(LPSTR, UINT);
};

class ScopedDnsFlushCalls {
 public:
  explicit ScopedDnsFlushCalls(const DnsFlushCalls& replacement);
  ~ScopedDnsFlushCalls();
  ScopedDnsFlushCalls(const ScopedDnsFlushCalls&) = delete;
  ScopedDnsFlushCalls& operator=(const ScopedDnsFlushCalls&) = delete;

 private:
  DnsFlushCalls m_previous;
};
