// Hosts paths refused before a change starts, and the mode of a hosts file
// that a change creates.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/reason_print.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// Runs in `folder` as the current folder for as long as it lives.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~ScopedCurrentFolder() { std::filesystem::current_path(saved_); }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  const std::filesystem::path saved_ = std::filesystem::current_path();
};

// An empty path is what the path lookup leaves when it cannot find the
// Windows folder. Taken as it is, its folder would be the current one: the
// clean-up would sweep it and the append create a file there.
TEST(HostsPath, EmptyPathIsRefusedBeforeAnythingIsSweptOrWritten) {
  TempFolder folder;
  const std::string leftover = "~nimbrel-0123456789abcdef01234567.tmp";
  WriteBytes(folder.File(leftover), "an interrupted run's");
  const ScopedCurrentFolder inFolder(folder.path());
  for (const BlockAction action : {BlockAction::Block, BlockAction::Unblock}) {
    SCOPED_TRACE(action == BlockAction::Block ? "block" : "unblock");
    RecordingView view;
    EXPECT_FALSE(RunBlockCommand("", action, view));
    EXPECT_EQ(view.message,
              std::string(action == BlockAction::Block ? kBlockFailedText : kUnblockFailedText) +
                  "\n\nNimbrel cannot tell where the hosts file is: Windows did not give the Windows folder. "
                  "Restart the computer, then try again.");
    EXPECT_EQ(folder.Names(), std::set<std::string>{leftover});
  }
}

#ifndef _WIN32
// Sets the umask for as long as it lives.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Every account reads the hosts file to resolve names and only its owner may
// write it, whatever the umask of the run that creates it; a file that is
// there keeps its own mode.
TEST(HostsPath, BlockCreatesAMissingFileReadableByAllAndWritableByItsOwner) {
  const struct {
    const char* name;
    mode_t umask;
    int existingMode;  // -1: missing
    mode_t modeAfter;
  } cases[] = {
      {"umask 000", 0000, -1, 0644},
      {"umask 022", 0022, -1, 0644},
      {"umask 077", 0077, -1, 0644},
      {"an existing 0600 file, umask 000", 0000, 0600, 0600},
      {"an existing 0666 file, umask 077", 0077, 0666, 0666},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    if (c.existingMode >= 0) {
      WriteBytes(hosts, "127.0.0.1 localhost\n");
      ASSERT_EQ(chmod(hosts.c_str(), static_cast<mode_t>(c.existingMode)), 0);
    }
    {
      const ScopedUmask mask(c.umask);
      Reason reason;
      ASSERT_TRUE(AddDnsToFile(hosts.c_str(), &reason)) << reason;
    }
    EXPECT_EQ(ModeOf(hosts), c.modeAfter) << std::oct << ModeOf(hosts);
    EXPECT_EQ(CheckDNSInFile(hosts.c_str()), true);
  }
}
#endif

}  // namespace
