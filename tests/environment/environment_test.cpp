// Guards the test environment itself: the hosts-file tests prove that a
// read-only file is refused, which only holds when the tests do not run with
// rights that ignore it (root, or Wine started by root).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

std::string TempName() {
#ifdef _WIN32
  char dir[MAX_PATH];
  char name[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  GetTempFileNameA(dir, "nbt", 0, name);
  return name;
#else
  char name[] = "/tmp/nimbrel-env-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  return name;
#endif
}

TEST(TestEnvironment, ReadOnlyFileRefusesWrites) {
  const std::string path = TempName();
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD error = GetLastError();
  EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "tests run with rights that ignore the read-only attribute";
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
#else
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::FILE* f = std::fopen(path.c_str(), "w");
  EXPECT_EQ(f, nullptr) << "tests run with rights that ignore write permissions (root?)";
  if (f) std::fclose(f);
  std::remove(path.c_str());
#endif
}

}  // namespace
