#include "platform/system_dlls.h"

#include <windows.h>

#include "platform/system_library.h"

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY LoadConfiguration() {
  IMAGE_LOAD_CONFIG_DIRECTORY configuration{};
  configuration.Size = sizeof(configuration);
  // DependentLoadFlags in the system's own headers.
  configuration.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;
  return configuration;
}

}  // namespace

// The loader finds this record through the load-configuration entry of the
// image's data directory. GNU ld leaves that entry empty, so
// scripts/set-load-config.py points it here after linking.
extern "C" const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used = LoadConfiguration();

void LoadDllsFromSystem32Only() {
  // Windows 8, and Windows 7 and Vista with update KB2533623, have it.
  const auto setDefaultDllDirectories =
      platform::FindExport<BOOL(WINAPI*)(DWORD)>(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories");
  if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
