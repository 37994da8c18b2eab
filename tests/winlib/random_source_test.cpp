// The file layer's random bytes come from System32's bcrypt.dll, loaded after
// LoadDllsFromSystem32Only(), and never from a bcrypt.dll beside the program.
// A stand-in bcrypt.dll that hands out only 0x5A bytes is built into this
// test's folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "durable/internal.h"
#include "platform/system_dlls.h"
#include "tests/support/scoped_registry_value.h"

namespace {

constexpr char kPlantedByte = 0x5A;

bool AllPlanted(const std::string& bytes) { return bytes.find_first_not_of(kPlantedByte) == std::string::npos; }

// Wine loads its own bcrypt.dll even for a file of that name found beside the
// program (it only reports the file's path). While this lives, Wine loads
// such a file as what it is, as Windows does; elsewhere it does nothing.
class PlantedDllsLoadUnderWine {
 public:
  PlantedDllsLoadUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    if (ntdll && ::GetProcAddress(ntdll, "wine_get_version"))
      m_override.emplace("Software\\Wine\\DllOverrides", "bcrypt", "native,builtin");
  }

 private:
  std::optional<ScopedRegistryValue> m_override;
};

std::string RandomBytes() {
  std::string bytes(32, '\0');
  EXPECT_TRUE(hostfs::detail::RandomBytes(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size()))
      << hostfs::LastErrorText();
  return bytes;
}

TEST(RandomSource, ComesFromSystem32AfterTheRestrictionNotFromBesideTheProgram) {
  const PlantedDllsLoadUnderWine planting;
  // Before the restriction, a search by name finds the stand-in, and its bytes show.
  const HMODULE planted = ::LoadLibraryA("bcrypt.dll");
  ASSERT_NE(planted, nullptr);
  using GenRandom = LONG(WINAPI*)(void*, UCHAR*, ULONG, ULONG);
  const auto generate =
      reinterpret_cast<GenRandom>(reinterpret_cast<void (*)()>(::GetProcAddress(planted, "BCryptGenRandom")));
  std::string fromPlanted(8, '\0');
  const bool called = generate && generate(nullptr, reinterpret_cast<UCHAR*>(&fromPlanted[0]), 8, 0) == 0;
  ::FreeLibrary(planted);
  ASSERT_TRUE(called && AllPlanted(fromPlanted)) << "the bcrypt.dll beside the test did not load by name";

  LoadDllsFromSystem32Only();

  const std::string first = RandomBytes();
  const std::string second = RandomBytes();
  EXPECT_FALSE(AllPlanted(first)) << "the bytes came from the bcrypt.dll beside the program";
  EXPECT_NE(first, second);
  EXPECT_NE(first, std::string(first.size(), '\0'));
}

}  // namespace
