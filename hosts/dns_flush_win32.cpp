// The resolver-cache flush on Windows: DnsFlushResolverCache from dnsapi.dll,
// loaded for the call and released again. A system without the DLL or the
// export simply keeps its cache.
#include "hosts/dns_flush_win32.h"

#include <cstring>

#include "hosts/dns_flush.h"
#include "platform/unique_handle.h"

namespace {

DnsFlushCalls g_calls{&::LoadLibraryExA, &::GetProcAddress, &::FreeLibrary, &::GetSystemDirectoryA};

// Exported by dnsapi.dll but declared in no header: no arguments, TRUE on success.
using FlushResolverCacheFunction = BOOL(WINAPI*)();

// A library loaded through the replaceable calls, freed through them on every path out.
struct ReplaceableLibraryTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static bool Close(Type module) { return g_calls.freeLibrary(module) != FALSE; }
};
using LoadedLibrary = platform::UniqueHandle<ReplaceableLibraryTraits>;

// From System32 only: a dnsapi.dll beside the program or on the path is never loaded.
HMODULE LoadDnsapiFromSystem32() {
  if (const HMODULE module = g_calls.loadLibraryEx("dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return module;
  }
  // Vista and 7 without update KB2533623 do not know the flag and refuse it as
  // an invalid parameter: name the file by its full path there, and let its
  // own imports be looked for in its folder first.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  constexpr char kName[] = "\\dnsapi.dll";
  char path[MAX_PATH];
  const UINT length = g_calls.getSystemDirectory(path, MAX_PATH);
  if (length == 0 || length + sizeof kName > sizeof path) return nullptr;
  std::memcpy(path + length, kName, sizeof kName);
  return g_calls.loadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

ScopedDnsFlushCalls::ScopedDnsFlushCalls(const DnsFlushCalls& replacement) : ScopedReplacement(g_calls, replacement) {}

bool FlushDnsResolverCache() {
  const LoadedLibrary dnsapi(LoadDnsapiFromSystem32());
  if (!dnsapi) return false;
  const FARPROC address = g_calls.getProcAddress(dnsapi.Get(), "DnsFlushResolverCache");
  if (!address) return false;
  // Through the generic function type, which converts to any other without a warning.
  const auto flush = reinterpret_cast<FlushResolverCacheFunction>(reinterpret_cast<void (*)()>(address));
  return flush() != FALSE;
}
