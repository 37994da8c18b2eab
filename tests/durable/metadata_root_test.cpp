// As root, a rewrite of the hosts file keeps everything that decides who may
// do what with it: owner, group, mode, ACL and extended attributes, and a
// hosts file that is a bind mount (as /etc/hosts is in containers) is
// rewritten in place. Needs root; skips otherwise.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "durable/testing.h"
#include "engine/hosts_file.h"
#include "tests/support/as_root.h"
#include "tests/support/reason_print.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

constexpr gid_t kSomeGroup = 65533;

// The kernel's form of a POSIX ACL (system.posix_acl_access or _default):
// a version, then entries of tag, permissions and id.
struct AclEntry {
  std::uint16_t tag, permissions;
  std::uint32_t id;
};
enum : std::uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20 };
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

std::string AclValue(const std::vector<AclEntry>& entries) {
  std::string value;
  const auto put = [&value](std::uint32_t number, int bytes) {
    for (int i = 0; i < bytes; ++i) value += static_cast<char>((number >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return value;
}

// The group may only read; the mask would allow writing, and the mode shows
// the mask: without the ACL the group could write.
const std::string kAclWithWideMask = AclValue(
    {{kUserObj, 6, kNoId}, {kUser, 4, kSomeUser}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 4, kNoId}});
const std::string kDefaultAcl = AclValue(
    {{kUserObj, 7, kNoId}, {kUser, 7, kSomeUser}, {kGroupObj, 7, kNoId}, {kMask, 7, kNoId}, {kOther, 7, kNoId}});

struct Metadata {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::map<std::string, std::string> attributes;
  bool operator==(const Metadata& other) const {
    return owner == other.owner && group == other.group && mode == other.mode && attributes == other.attributes;
  }
};

std::ostream& operator<<(std::ostream& out, const Metadata& m) {
  out << "owner " << m.owner << ", group " << m.group << ", mode " << std::oct << m.mode << std::dec;
  for (const auto& [name, value] : m.attributes) out << ", " << name << " (" << value.size() << " bytes)";
  return out;
}

Metadata MetadataOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  Metadata metadata{st.st_uid, st.st_gid, st.st_mode & 07777, {}};
  char names[4096];
  const ssize_t size = listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t length = getxattr(path.c_str(), names + at, value, sizeof value);
    metadata.attributes[names + at] = std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0);
  }
  return metadata;
}

TEST_F(AsRoot, RewriteKeepsOwnerModeAclAndExtendedAttributes) {
  const struct {
    const char* name;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;        // empty: none
    std::string folderAcl;  // the folder's default ACL, which a new file there inherits
    std::string userAttribute;
  } cases[] = {
      {"owner, group and mode", kSomeUser, kSomeGroup, 0640, "", "", ""},
      {"an ACL entry whose mask is wider than the group", 0, kSomeGroup, 0664, kAclWithWideMask, "", ""},
      {"a user attribute", 0, 0, 0644, "", "", "a value"},
      {"everything at once", kSomeUser, kSomeGroup, 0664, kAclWithWideMask, "", "a value"},
      {"no ACL in a folder that hands one to new files", 0, 0, 0644, "", kDefaultAcl, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n\nNimbrel Start\nrow\nNimbrel End\n");
    ASSERT_EQ(chown(hosts.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(hosts.c_str(), c.mode), 0);
    if (!c.acl.empty()) {
      ASSERT_EQ(setxattr(hosts.c_str(), "system.posix_acl_access", c.acl.data(), c.acl.size(), 0), 0) << errno;
    }
    if (!c.userAttribute.empty()) {
      ASSERT_EQ(setxattr(hosts.c_str(), "user.nimbrel-test", c.userAttribute.data(), c.userAttribute.size(), 0), 0);
    }
    if (!c.folderAcl.empty()) {
      ASSERT_EQ(setxattr(folder.path().c_str(), "system.posix_acl_default", c.folderAcl.data(), c.folderAcl.size(), 0),
                0);
    }
    const Metadata before = MetadataOf(hosts);
    ASSERT_EQ(before.mode, c.mode) << "the ACL's mask shows in the group bits";
    const ino_t inode = testing_files::FileIdentity(hosts);

    Reason reason;
    ASSERT_TRUE(RemoveDNSFromFile(hosts.c_str(), &reason)) << reason;
    EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n\n");
    EXPECT_NE(testing_files::FileIdentity(hosts), inode) << "replaced by name, not rewritten in place";
    EXPECT_EQ(MetadataOf(hosts), before);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

// rename() onto a bind-mounted file fails with EBUSY; the file is then
// rewritten in place. The mount lives in a mount namespace of this process.
TEST_F(AsRoot, BindMountedFileIsRewrittenInPlace) {
  if (const std::string why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  const std::string source = folder.File("mounted");
  WriteBytes(hosts, "");
  WriteBytes(source, "127.0.0.1 localhost\nNimbrel Start\nrow\nNimbrel End\n");
  ASSERT_EQ(mount(source.c_str(), hosts.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

  Reason reason;
  EXPECT_TRUE(RemoveDNSFromFile(hosts.c_str(), &reason)) << reason;
  EXPECT_EQ(ReadBytes(hosts), "127.0.0.1 localhost\n");
  EXPECT_EQ(umount2(hosts.c_str(), 0), 0);
  EXPECT_EQ(ReadBytes(source), "127.0.0.1 localhost\n");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"hosts", "mounted"}));
}

// A bind-mounted file whose write in place fails part-way (the disk fills up
// once the journal is committed beside it): the journal stays, and the next
// run to take the lock finishes the change from it.
bool LimitFileSizesAfterCommit(hostfs::testing::Point point, const std::string&, const std::string&, void* context) {
  if (point == hostfs::testing::Point::AfterCommit) {
    static_cast<std::unique_ptr<testing_files::FileSizeLimit>*>(context)->reset(
        new testing_files::FileSizeLimit(100000));
  }
  return false;
}

TEST_F(AsRoot, BindMountedFileWhoseWriteFailsIsFinishedByTheNextRun) {
  if (const std::string why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  const std::string source = folder.File("mounted");
  std::string lines;
  while (lines.size() < 200000) lines += "10.0.0.1 host" + std::to_string(lines.size()) + ".example\n";
  WriteBytes(hosts, "");
  WriteBytes(source, "Nimbrel Start\nrow\nNimbrel End\n" + lines);
  ASSERT_EQ(mount(source.c_str(), hosts.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

  Reason reason;
  {
    std::unique_ptr<testing_files::FileSizeLimit> limit;
    const hostfs::testing::ScopedHook limitSizes(LimitFileSizesAfterCommit, &limit);
    EXPECT_FALSE(RemoveDNSFromFile(hosts.c_str(), &reason));
  }
  EXPECT_EQ(reason.kind, ReasonKind::CannotWrite) << reason;
  EXPECT_EQ(reason.path, hosts);
  EXPECT_EQ(reason.detail, "File too large");
  ASSERT_EQ(reason.then.size(), 1u) << reason;
  EXPECT_EQ(reason.then[0].kind, ReasonKind::ChangeKept);
  EXPECT_EQ(reason.then[0].path.rfind(folder.path().string(), 0), 0u) << reason;
  EXPECT_FALSE(ReadBytes(hosts) == lines);
  EXPECT_EQ(folder.Names().size(), 3u) << "the committed journal beside the file";
  EXPECT_TRUE(hostfs::InterruptedChangePending(hosts.c_str()));

  hostfs::ChangeLock lock;
  ASSERT_TRUE(lock.Acquire(hosts.c_str(), reason)) << reason;
  EXPECT_TRUE(ReadBytes(hosts) == lines);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"hosts", "mounted"}));
  EXPECT_EQ(umount2(hosts.c_str(), 0), 0);
  EXPECT_TRUE(ReadBytes(source) == lines);
}

}  // namespace
