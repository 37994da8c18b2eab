// LoadDllsFromSystem32Only: a DLL beside the program loads before the call and
// not after it. planted_dll.dll is built into this test's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/system_dlls.h"

namespace {

TEST(SystemDlls, ADllBesideTheProgramNoLongerLoads) {
  HMODULE planted = ::LoadLibraryA("planted_dll.dll");
  ASSERT_NE(planted, nullptr) << "the fixture did not load even from the program's folder";
  ::FreeLibrary(planted);

  LoadDllsFromSystem32Only();

  planted = ::LoadLibraryA("planted_dll.dll");
  const DWORD error = ::GetLastError();
  EXPECT_EQ(planted, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  if (planted) ::FreeLibrary(planted);
  // System32's own DLLs still load by name.
  HMODULE system = ::LoadLibraryA("version.dll");
  EXPECT_NE(system, nullptr);
  if (system) ::FreeLibrary(system);
}

}  // namespace
