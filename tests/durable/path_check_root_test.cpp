// As root, nimbrel-cli refuses a hosts path that another account could lead
// elsewhere: a folder on the way that another account owns or may write, a
// link planted there, a name in a sticky folder that is not root's. Needs
// root; skips otherwise.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "durable/path_check.h"
#include "engine/block_command.h"
#include "tests/support/as_root.h"
#include "tests/support/reason_print.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using testing_cli::CliResult;
using testing_cli::RunCliWith;
using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// Gives each test a scratch folder that passes the check itself, so a refusal can come only from
// the folders the test then makes in it. SetUp runs that check first and skips the test when it
// already fails there.
class HostsPathAsRoot : public AsRoot {
 protected:
  void SetUp() override {
    AsRoot::SetUp();
    // GTEST_SKIP in the base's SetUp returns from that function alone. Without this line the
    // set-up would go on after the skip.
    if (IsSkipped()) return;
    ASSERT_EQ(chmod(base_.path().c_str(), 0755), 0);
    Reason reason;
    // The check looks at the folders above the scratch folder too. If one of those is refused, the
    // refusal tests would find the wrong folder named and the last test could not pass.
    if (!CheckHostsPathFolders(base_.File("hosts").c_str(), reason)) {
      GTEST_SKIP() << "the temporary folder itself is refused: " << reason;
    }
  }
  // A folder in the scratch folder with the given owner and mode.
  std::string Folder(const std::string& path, mode_t mode, uid_t owner = 0) {
    const std::string folder = base_.File(path);
    // The umask cuts the mode given to mkdir: under 022, 0775 would become 0755 and the shared
    // folder would not be shared. The chmod below sets the exact bits, the sticky one included.
    // These are EXPECTs because an ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0) << folder;
    EXPECT_EQ(chown(folder.c_str(), owner, 0), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }
  TempFolder base_;
};

// What the target of the planted link holds, compared after both commands to show that neither
// wrote through the link.
const char kRootOnly[] = "root:secret\n";

TEST_F(HostsPathAsRoot, PathThatAnotherAccountCouldLeadElsewhereIsRefused) {
  const struct {
    const char* name;
    // Makes the hosts path; returns it and the folder the reason names.
    std::function<std::pair<std::string, std::string>()> make;
  } cases[] = {
      {"a link planted in a folder of another account's",
       [&] {
         // Root makes the link here, but the folder's owner could have made or swapped it just as
         // well. The expected reason therefore names the folder, not the link or its target.
         const std::string theirs = Folder("theirs", 0755, kSomeUser);
         EXPECT_EQ(symlink(base_.File("secret").c_str(), (theirs + "/hosts").c_str()), 0);
         return std::make_pair(theirs + "/hosts", theirs);
       }},
      {"a folder of root's that its group may write",
       [&] {
         // Folder gives every folder group 0, and the group's write bit is still enough for a
         // refusal.
         const std::string shared = Folder("shared", 0775);
         return std::make_pair(shared + "/hosts", shared);
       }},
      {"a folder of root's below one that every account may write",
       [&] {
         // The inner folder passes by itself. Its parent has no sticky bit, so any account could
         // rename inner and put another folder there; the reason must name the parent, which shows
         // that the check does not stop at the last folder.
         const std::string open = Folder("open", 0777);
         Folder("open/inner", 0755);
         return std::make_pair(open + "/inner/hosts", open);
       }},
      {"a link in a folder of root's that leads into a folder of another account's",
       [&] {
         const std::string theirs = Folder("theirs", 0755, kSomeUser);
         const std::string mine = Folder("mine", 0755);
         // A relative target counts from the link's own folder, so this leads from mine to
         // theirs/hosts beside it. The path given names only mine, yet the reason must name
         // theirs.
         EXPECT_EQ(symlink("../theirs/hosts", (mine + "/hosts").c_str()), 0);
         WriteBytes(theirs + "/hosts", "127.0.0.1 localhost\n");
         return std::make_pair(mine + "/hosts", theirs);
       }},
      {"a sticky folder where nothing has the name yet",
       [&] {
         // The sticky bit keeps accounts from removing or renaming each other's entries, but not
         // from creating a name that is still free.
         const std::string sticky = Folder("sticky", 01777);
         return std::make_pair(sticky + "/hosts", sticky);
       }},
      {"a sticky folder where the name is another account's",
       [&] {
         const std::string sticky = Folder("sticky", 01777);
         WriteBytes(sticky + "/hosts", "127.0.0.1 localhost\n");
         // In a sticky folder the owner of an entry may still remove or rename it, so the owner of
         // the entry counts as well as the folder's.
         EXPECT_EQ(chown((sticky + "/hosts").c_str(), kSomeUser, 0), 0);
         return std::make_pair(sticky + "/hosts", sticky);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(base_.File("secret"), kRootOnly);
    ASSERT_EQ(chmod(base_.File("secret").c_str(), 0600), 0);
    const auto [hosts, folder] = c.make();
    // For the planted link this reads the secret through the link.
    const std::string before = ReadBytes(hosts);
    for (const char* command : {"block", "unblock"}) {
      const CliResult result = RunCliWith({"--hosts", hosts.c_str(), command});
      EXPECT_EQ(result.code, kCliFailure);
      EXPECT_EQ(result.out, "");
      // Only the start is compared, because the rest of the sentence differs from case to case.
      // The space after the folder ends its name: "open " does not match a reason that names
      // open/inner.
      const std::string reasonStart =
          std::string(std::string(command) == "block" ? kBlockFailedText : kUnblockFailedText) +
          "\n\nNimbrel runs as root and does not change this hosts file: another account could put a file or a "
          "link in its place. Make the folders on its path belong to root and writable by root only, then try "
          "again. (" +
          hosts + ")\n\nThe folder " + folder + " ";
      EXPECT_EQ(result.err.substr(0, reasonStart.size()), reasonStart) << result.err;
    }
    EXPECT_EQ(ReadBytes(hosts), before);
    EXPECT_EQ(ReadBytes(base_.File("secret")), kRootOnly);
    // Cases use the same names again (theirs and sticky twice each), and mkdir in Folder fails on
    // a name that exists. For a folder the case did not make, remove_all does nothing.
    std::filesystem::remove_all(base_.path() / "theirs");
    std::filesystem::remove_all(base_.path() / "mine");
    std::filesystem::remove_all(base_.path() / "shared");
    std::filesystem::remove_all(base_.path() / "open");
    std::filesystem::remove_all(base_.path() / "sticky");
  }
}

// Which part of the folder's state the reason gives, and of its entry in a
// sticky folder.
TEST_F(HostsPathAsRoot, ReasonSaysWhoElseCouldChangeTheFolder) {
  const std::string theirs = Folder("theirs", 0755, kSomeUser);
  // 0757 lets others write but not the group, so the words must come from the others' bit alone.
  // In the 01777 folders below both bits are set, and "every account" is expected rather than the
  // group.
  const std::string everyone = Folder("everyone", 0757);
  const std::string group = Folder("group", 0775);
  const std::string sticky = Folder("sticky", 01777);
  const std::string stickyTaken = Folder("taken", 01777);
  WriteBytes(stickyTaken + "/hosts", "127.0.0.1 localhost\n");
  ASSERT_EQ(chown((stickyTaken + "/hosts").c_str(), kSomeUser, 0), 0);
  const struct {
    std::string hosts, words;
  } cases[] = {
      {theirs + "/hosts", "The folder " + theirs + " belongs to user 65534, not to root."},
      {everyone + "/hosts", "The folder " + everyone + " can be written by every account."},
      {group + "/hosts", "The folder " + group + " can be written by group 0."},
      {sticky + "/hosts", "The folder " + sticky +
                              " can be written by every account.\n\nNothing is called hosts in that folder yet, so "
                              "another account could make it first."},
      {stickyTaken + "/hosts", "The folder " + stickyTaken +
                                   " can be written by every account.\n\nIn that folder, hosts belongs to user 65534, "
                                   "not to root."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hosts);
    Reason reason;
    EXPECT_FALSE(CheckHostsPathFolders(c.hosts.c_str(), reason));
    EXPECT_EQ(reason.kind, ReasonKind::RootRefusesPath);
    EXPECT_EQ(reason.path, c.hosts);
    const std::string text = WordReason(reason);
    // Drops the first paragraph, which is the same for each case. The search stops at the first
    // blank line, so the second paragraph of the sticky cases stays in the comparison.
    EXPECT_EQ(text.substr(text.find("\n\n") + 2), c.words);
  }
}

// Folders of root's that nobody else may write, and a sticky folder's entry
// that is root's (only root may remove or rename it there), are root's to
// change, through links among them too.
TEST_F(HostsPathAsRoot, PathThatOnlyRootControlsIsChanged) {
  const std::string mine = Folder("mine", 0755);
  const std::string sticky = Folder("sticky", 01777);
  WriteBytes(sticky + "/hosts", "127.0.0.1 localhost\n");
  const std::string deep = Folder("mine/etc", 0700);
  WriteBytes(deep + "/hosts", "127.0.0.1 localhost\n");
  ASSERT_EQ(symlink("etc/hosts", (mine + "/link").c_str()), 0);
  // Nothing is at mine/hosts yet, so its block has to create the file. The last two paths, one
  // through the link and one through "..", reach the same file, mine/etc/hosts, which is therefore
  // blocked and unblocked twice.
  for (const std::string& hosts : {mine + "/hosts", sticky + "/hosts", mine + "/link", mine + "/../mine/etc/hosts"}) {
    SCOPED_TRACE(hosts);
    // The status between the two changes has to find the file blocked, so a block that did nothing
    // would not pass.
    for (const char* command : {"block", "status", "unblock"}) {
      const CliResult result = RunCliWith({"--hosts", hosts.c_str(), command});
      EXPECT_EQ(result.code, kCliSuccess) << result.err;
    }
  }
  // The line is 20 bytes long: 9 for the address, a space, 9 for the name and the line end.
  EXPECT_EQ(ReadBytes(deep + "/hosts").substr(0, 20), "127.0.0.1 localhost\n");
}

}  // namespace
