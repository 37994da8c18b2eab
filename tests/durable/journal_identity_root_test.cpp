// As root: a committed journal is finished after its file system comes back
// under another device number, as after a restart, and a journal is always
// root's own 0600 file, whoever owns the hosts file. Needs root; skips
// otherwise.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "durable/durable.h"
#include "durable/testing.h"
#include "engine/hosts_file.h"
#include "tests/support/as_root.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using hostfs::testing::Point;
using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

bool StopAfterCommit(Point point, const std::string&, const std::string&, void*) { return point == Point::AfterCommit; }

// Leaves a committed journal for an unblock of `hosts`, as a run killed just
// after the commit would.
void LeaveCommittedJournal(const std::string& hosts) {
  const hostfs::testing::ScopedHook stop(StopAfterCommit, nullptr);
  EXPECT_FALSE(RemoveDNSFromFile(hosts.c_str()));
}

std::string Blocked() {
  std::string lines;
  while (lines.size() < 20'000) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\n";
  return lines + "#        Nimbrel Start        #\n0.0.0.0 ad.example\n#        Nimbrel End          #\n";
}

// What a shell command prints, without its last line end; empty when it fails.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) out.clear();
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A file system in an image, attached to a loop device and mounted; attached
// again, it comes back under another device number with the same inodes.
class LoopImage {
 public:
  LoopImage() {
    image_ = images_.File("fs.img");
    if (std::system(("truncate -s 8M " + image_ + " && mkfs.ext4 -q " + image_ + " >/dev/null 2>&1").c_str()) != 0) {
      why_ = "mkfs.ext4 cannot make a file system here";
    }
  }
  ~LoopImage() { Detach(); }
  LoopImage(const LoopImage&) = delete;
  LoopImage& operator=(const LoopImage&) = delete;

  // Attaches the image to the first free loop device (after `skip` others,
  // held meanwhile) and mounts it at `at`; false with the reason why not.
  bool Attach(const std::string& at, int skip) {
    if (!why_.empty()) return false;
    for (int i = 0; i < skip; ++i) held_ += " " + Output("losetup -f --show " + images_.File("fs.img"));
    device_ = Output("losetup -f --show " + image_);
    if (device_.empty() || mount(device_.c_str(), at.c_str(), "ext4", 0, nullptr) != 0) {
      why_ = "no loop device or ext4 mount here";
      return false;
    }
    mounted_ = at;
    return true;
  }
  void Detach() {
    if (!mounted_.empty()) umount(mounted_.c_str());
    mounted_.clear();
    if (!device_.empty()) std::system(("losetup -d " + device_ + held_ + " 2>/dev/null").c_str());
    device_.clear();
    held_.clear();
  }
  const std::string& why() const { return why_; }

 private:
  TempFolder images_;
  std::string image_, device_, held_, mounted_, why_;
};

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

TEST_F(AsRoot, CommittedJournalIsFinishedAfterItsDiskComesBackUnderAnotherDevice) {
  const std::string inNamespace = OwnMountNamespace();
  if (!inNamespace.empty()) GTEST_SKIP() << inNamespace;
  TempFolder mountPoint;
  LoopImage image;
  if (!image.Attach(mountPoint.path().string(), 0)) GTEST_SKIP() << image.why();
  const std::string hosts = mountPoint.File("hosts");
  const std::string before = Blocked();
  WriteBytes(hosts, before);
  TempFolder scratch;
  WriteBytes(scratch.File("hosts"), before);
  ASSERT_TRUE(RemoveDNSFromFile(scratch.File("hosts").c_str()));
  const std::string after = ReadBytes(scratch.File("hosts"));
  LeaveCommittedJournal(hosts);
  const dev_t device = DeviceOf(hosts);
  image.Detach();

  ASSERT_TRUE(image.Attach(mountPoint.path().string(), 1)) << image.why();
  ASSERT_NE(DeviceOf(hosts), device) << "the image came back under the same device number";
  const testing_cli::CliResult status = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
  EXPECT_EQ(status.code, kCliUnblocked) << status.err;
  EXPECT_TRUE(ReadBytes(hosts) == after);
  EXPECT_FALSE(hostfs::LeftoversPresent(hosts.c_str()));
}

// A hosts file of another account's, bind-mounted so that it can only be
// rewritten in place: the journal root leaves is root's 0600 file, and the
// next run finishes the change from it.
TEST_F(AsRoot, JournalIsRootsOwnWhoeverOwnsTheHostsFile) {
  const std::string inNamespace = OwnMountNamespace();
  if (!inNamespace.empty()) GTEST_SKIP() << inNamespace;
  TempFolder folder, source;
  const std::string hosts = folder.File("hosts");
  // The section first: the whole file is rewritten, through a new file that
  // first gets the hosts file's owner.
  const std::string before = "#        Nimbrel Start        #\n0.0.0.0 ad.example\n#        Nimbrel End          #\n" +
                             std::string(20'000, '#') + "\n127.0.0.1 localhost\n";
  WriteBytes(source.File("hosts"), before);
  WriteBytes(hosts, "");
  ASSERT_EQ(chown(source.File("hosts").c_str(), kSomeUser, kSomeUser), 0);
  ASSERT_EQ(mount(source.File("hosts").c_str(), hosts.c_str(), nullptr, MS_BIND, nullptr), 0);

  LeaveCommittedJournal(hosts);
  std::string journal;
  for (const std::string& name : folder.Names()) {
    if (hostfs::IsJournalFileName(name)) journal = folder.File(name);
  }
  ASSERT_FALSE(journal.empty()) << "no committed journal beside the hosts file";
  struct stat st {};
  ASSERT_EQ(stat(journal.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const testing_cli::CliResult status = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
  EXPECT_EQ(status.code, kCliUnblocked) << status.err;
  EXPECT_EQ(ReadBytes(hosts), std::string(20'000, '#') + "\n127.0.0.1 localhost\n");
  EXPECT_FALSE(hostfs::LeftoversPresent(hosts.c_str()));
  umount(hosts.c_str());
}

// Another account's unblock of root's hosts file: nothing to remove needs no
// right to write and succeeds; a section to remove fails for want of the right.
TEST_F(AsRoot, UnblockWithNothingToRemoveNeedsNoRightToWrite) {
  TempFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string hosts = folder.File("hosts");
  for (const bool blocked : {false, true}) {
    SCOPED_TRACE(blocked ? "blocked" : "not blocked");
    const std::string before = blocked ? Blocked() : "127.0.0.1 localhost\n";
    WriteBytes(hosts, before);
    ASSERT_EQ(chmod(hosts.c_str(), 0644), 0);
    const pid_t child = fork();
    if (child == 0) {
      Reason reason;
      const bool removed = setuid(kSomeUser) == 0 && RemoveDNSFromFile(hosts.c_str(), &reason);
      _exit(removed ? 0 : reason.kind == ReasonKind::AccessDenied ? 1 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), blocked ? 1 : 0);
    EXPECT_EQ(ReadBytes(hosts), before);
  }
}

}  // namespace
