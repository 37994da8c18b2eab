// The resolver-cache flush on Windows: DnsFlushResolverCache from dnsapi.dll,
// loaded for the call and released again. A system without the DLL or the
// export simply keeps its cache.
#include "resolver/dns_flush_win32.h"

#include "platform/system_library.h"
#include "platform/unique_handle.h"
#include "resolver/dns_flush.h"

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

}  // namespace

ScopedDnsFlushCalls::ScopedDnsFlushCalls(const DnsFlushCalls& replacement) : ScopedReplacement(g_calls, replacement) {}

bool FlushDnsResolverCache() {
  // From System32 only: a dnsapi.dll beside the program or on the path is never loaded.
  const LoadedLibrary dnsapi(
      platform::LoadSystemLibrary("dnsapi.dll", {g_calls.loadLibraryEx, g_calls.getSystemDirectory}));
  if (!dnsapi) return false;
  const auto flush =
      platform::AsFunction<FlushResolverCacheFunction>(g_calls.getProcAddress(dnsapi.Get(), "DnsFlushResolverCache"));
  return flush && flush() != FALSE;
}
