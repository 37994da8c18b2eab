// The file layer on POSIX: the read-only attribute is the absence of every
// write permission bit, a file is replaced by renaming a new one over it, and
// runs take turns with flock on the hosts file's folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/hosts_path.h"

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// A hosts file that a run creates: every account reads it to resolve names,
// only its owner writes it, whatever the umask.
constexpr mode_t kNewFileMode = 0644;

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
// open of a FIFO from waiting for a writer; on a regular file it does nothing.
int OpenRegular(const char* path, int flags, bool& notRegular) {
  notRegular = false;
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    struct stat st;
    const int error = errno;
    notRegular = error == EISDIR || (stat(path, &st) == 0 && !S_ISREG(st.st_mode));
    errno = error;
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    notRegular = true;
    close(fd);
    return -1;
  }
  return fd;
}

// Opens a file, creating it when missing. A file that this open creates gets
// kNewFileMode, which the umask may have narrowed; an existing file keeps its mode.
int OpenOrCreateRegular(const char* path, int flags, bool& notRegular) {
  const int existing = OpenRegular(path, flags, notRegular);
  if (existing >= 0 || notRegular || errno != ENOENT) return existing;
  const int created = OpenRegular(path, flags | O_CREAT | O_EXCL, notRegular);
  if (created >= 0) {
    // Fails only where the file system has no modes, which leaves what the umask made.
    fchmod(created, kNewFileMode);
    return created;
  }
  // O_EXCL does not follow a link that leads nowhere (or a file appeared
  // meanwhile): create what the link leads to, or open what appeared, as
  // before. The umask can only narrow the mode then.
  return errno == EEXIST ? OpenRegular(path, flags | O_CREAT, notRegular) : created;
}

}  // namespace

void GetHostsFilePath(char (&szPath)[kHostsPathSize]) { std::snprintf(szPath, kHostsPathSize, "%s", "/etc/hosts"); }

bool IsFileReadOnly(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && !S_ISDIR(st.st_mode) && (st.st_mode & kAnyWrite) == 0;
}

bool SetFileReadOnly(const char* path, bool bReadOnly) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  const mode_t mode = st.st_mode & 07777;
  return chmod(path, bReadOnly ? mode & ~kAnyWrite : mode | S_IWUSR) == 0;
}

namespace hostfs {

std::string LastErrorText() { return std::generic_category().message(errno); }

bool IsMissing(const char* path) {
  struct stat st;
  return stat(path, &st) != 0 && errno == ENOENT;
}

File File::Open(const char* path, Mode mode) {
  const int flags = mode == Mode::Read ? O_RDONLY : mode == Mode::Append ? O_RDWR | O_APPEND : O_WRONLY;
  bool notRegular;
  File file(mode == Mode::Append ? OpenOrCreateRegular(path, flags, notRegular) : OpenRegular(path, flags, notRegular),
            path);
  if (notRegular) {
    file.FailNotRegular();
  } else if (!file.IsOpen()) {
    file.Fail(mode == Mode::Read ? "Cannot read" : "Cannot write");
  }
  return file;
}

File File::CreateNew(const char* path) {
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  File file(open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), path);
  if (!file.IsOpen()) file.Fail("Cannot create");
  return file;
}

bool File::IsOpen() const { return handle_ >= 0; }

long long File::Read(char* buffer, std::size_t size) {
  ssize_t count;
  do count = read(handle_, buffer, size);
  while (count < 0 && errno == EINTR);
  if (count < 0) Fail("Cannot read");
  return count;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(handle_, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      Fail("Cannot write");
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool File::Size(std::uint64_t& size) {
  struct stat st;
  if (fstat(handle_, &st) != 0) {
    Fail("Cannot read the size of");
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::Seek(std::uint64_t offset) {
  if (lseek(handle_, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
  Fail("Cannot read");
  return false;
}

bool File::SeekToEnd() {
  if (lseek(handle_, 0, SEEK_END) >= 0) return true;
  Fail("Cannot read");
  return false;
}

bool File::Truncate(std::uint64_t size) {
  if (ftruncate(handle_, static_cast<off_t>(size)) == 0) return true;
  Fail("Cannot write");
  return false;
}

bool File::Sync() {
  if (fsync(handle_) == 0) return true;
  Fail("Cannot write");
  return false;
}

bool File::Close() {
  if (handle_ < 0) return true;
  const int result = close(handle_);
  handle_ = -1;
  if (result == 0) return true;
  Fail("Cannot write");
  return false;
}

namespace detail {

std::string ResolveTarget(const char* target) {
  if (char* real = realpath(target, nullptr)) {
    const std::string resolved = real;
    std::free(real);
    return resolved;
  }
  // A file still to be created: its folder's real path.
  const std::string path = target;
  if (char* folder = realpath(FolderOf(path).c_str(), nullptr)) {
    const std::string resolved = JoinPath(folder, NameOf(path));
    std::free(folder);
    return resolved;
  }
  return path;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  return getrandom(bytes, count, 0) == static_cast<ssize_t>(count);
}

bool NameWasTaken() { return errno == EEXIST; }

bool FolderRefused() { return errno == EACCES || errno == EPERM || errno == EROFS; }

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  // A hard link fails on an existing name, where rename would replace it.
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace detail

bool ReplacementFile::TakeTargetMetadata() {
  const int target = open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return false;
  const bool copied = CopyMetadata(target, file_.handle_);
  close(target);
  return copied;
}

bool ReplacementFile::ReplaceByName() {
  if (rename(path_.c_str(), target_.c_str()) != 0) return false;
  // The rename itself reaches the disk with the folder's entry.
  const int folder = open(detail::FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return true;
}

void ReplacementFile::Discard() {
  file_.Close();
  if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
}

void ChangeLock::Release() {
  // Closing the folder's descriptor lets go of the lock.
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
}

bool ChangeLock::Acquire(const char* target, std::string& reason, unsigned waitMilliseconds) {
  const std::string folder = detail::FolderOf(detail::ResolveTarget(target));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = "Cannot open the folder " + folder + ": " + LastErrorText();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      reason = "Cannot lock the folder " + folder + ": " + LastErrorText();
      close(fd);
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      reason = detail::LockBusyReason(folder, waitMilliseconds);
      close(fd);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Release();
  folder_ = fd;
  RemoveLeftovers();
  return true;
}

void ChangeLock::RemoveLeftovers() {
  // Its own descriptor: closedir closes the one it reads.
  const int listing = dup(folder_);
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    struct stat st;
    if (IsReplacementFileName(entry->d_name) && fstatat(folder_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
      // unlinkat never follows a link, should one have taken the name since.
      unlinkat(folder_, entry->d_name, 0);
    }
  }
  closedir(entries);
}

}  // namespace hostfs
