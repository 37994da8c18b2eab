// Replacement on POSIX: a new file renamed over the old one, with the old
// one's owner, permissions, ACL and extended attributes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "durable/internal.h"
#include "durable/replacement.h"
#include "durable/testing.h"

namespace {

// The names of a file's extended attributes, the ACL's among them
// (system.posix_acl_access). A file system without them has none.
bool ListAttributes(int fd, std::set<std::string>& names) {
  names.clear();
  std::vector<char> list;
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return false;  // ERANGE: it grew meanwhile
  }
  for (std::size_t at = 0; at < list.size(); at += std::strlen(list.data() + at) + 1) names.insert(list.data() + at);
  return true;
}

bool GetAttribute(int fd, const std::string& name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

// Gives the new file the owner, permissions, ACL and extended attributes of
// the file it replaces, and drops what it got from its folder that the old
// file does not have (an inherited default ACL). False when any of it cannot
// be done: the new file would grant other access than the old one.
bool CopyMetadata(int from, int to) {
  struct stat source, own;
  if (fstat(from, &source) != 0 || fstat(to, &own) != 0) return false;
  const bool sameOwner = own.st_uid == source.st_uid && own.st_gid == source.st_gid;
  if (!sameOwner && fchown(to, source.st_uid, source.st_gid) != 0) return false;
  std::set<std::string> wanted, present;
  if (!ListAttributes(from, wanted) || !ListAttributes(to, present)) return false;
  for (const std::string& name : present) {
    if (!wanted.count(name) && fremovexattr(to, name.c_str()) != 0) return false;
  }
  // The mode before the ACL, which sets the group bits to its mask again.
  if (fchmod(to, source.st_mode & 07777) != 0) return false;
  std::vector<char> value;
  for (const std::string& name : wanted) {
    if (!GetAttribute(from, name, value) || fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
      return false;
    }
  }
  return true;
}

// Opens a file, refusing anything but a regular file. O_NONBLOCK keeps the

}  // namespace

namespace hostfs {

using namespace detail;

bool ReplacementFile::TakeTargetMetadata(File& target) {
  // A file with more than one link is changed in place, so that every link
  // goes on showing the same content.
  struct stat st;
  return target.IsOpen() && fstat(target.handle_.Get(), &st) == 0 && st.st_nlink == 1 &&
         CopyMetadata(target.handle_.Get(), file_.handle_.Get());
}

bool ReplacementFile::ReplaceByName(File&) {
  return MayChange({testing::Operation::Rename, JoinPath(folder_.path(), name_), target_, 0, {}}) &&
         renameat(folder_.fd_.Get(), name_.c_str(), AT_FDCWD, target_.c_str()) == 0;
}

void ReplacementFile::Discard() {
  // A run the seam stopped leaves everything as a kill would.
  if (!name_.empty() && MayChange({testing::Operation::Remove, JoinPath(folder_.path(), name_), "", 0, {}})) {
    unlinkat(folder_.fd_.Get(), name_.c_str(), 0);
  }
  file_.Close();
  name_.clear();
}

}  // namespace hostfs
