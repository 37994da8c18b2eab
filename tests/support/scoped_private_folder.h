// The running account's own folder for journals, pointed at a fresh 0700
// folder for as long as it lives, so that a test sees all that is left in it.
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "durable/durable.h"
#include "durable/testing.h"
#include "tests/support/test_files.h"

namespace testing_files {

class ScopedPrivateFolder {
 public:
  ScopedPrivateFolder() { std::filesystem::permissions(folder_.path(), std::filesystem::perms::owner_all); }
  ScopedPrivateFolder(const ScopedPrivateFolder&) = delete;
  ScopedPrivateFolder& operator=(const ScopedPrivateFolder&) = delete;
  std::set<std::string> Names() const { return folder_.Names(); }
  const TempFolder& folder() const { return folder_; }

 private:
  TempFolder folder_;
  const hostfs::testing::ScopedPrivateFolderPath usePath_{folder_.path().string()};
};

}  // namespace testing_files
