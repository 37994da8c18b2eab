// The file layer on POSIX: the read-only attribute is the absence of every
// write permission bit, a file is replaced by renaming a new one over it, and
// runs take turns with flock on a lock file of the running account's.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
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

#include "durable/file_attributes.h"
#include "durable/file_system.h"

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
  if (!hostfs::detail::MayChange({hostfs::testing::Operation::Create, path, "", 0, {}})) return -1;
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

Reason LastErrorReason(ReasonKind otherwise, const std::string& path) {
  const int error = errno;
  ReasonKind kind = otherwise;
  if (error == EACCES || error == EPERM) kind = ReasonKind::AccessDenied;
  if (error == ENOSPC || error == EDQUOT) kind = ReasonKind::DiskFull;
  if (error == ETXTBSY || error == EBUSY) kind = ReasonKind::FileInUse;
  return {kind, path, LastErrorText(), {}};
}

bool IsMissing(const char* path) {
  struct stat st;
  return stat(path, &st) != 0 && errno == ENOENT;
}

File File::Open(const char* path, Mode mode) {
  const int flags = mode == Mode::Read ? O_RDONLY : O_RDWR;
  bool notRegular;
  File file(mode == Mode::CreateOrRewrite ? OpenOrCreateRegular(path, flags, notRegular)
                                          : OpenRegular(path, flags, notRegular),
            path);
  if (notRegular) {
    file.FailNotRegular();
  } else if (!file.IsOpen()) {
    file.Fail(mode == Mode::Read ? ReasonKind::CannotRead : ReasonKind::CannotWrite);
  }
  return file;
}

File File::CreateNew(const char* path) {
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  File file(detail::MayChange({testing::Operation::Create, path, "", 0, {}})
                ? open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                : -1,
            path);
  if (!file.IsOpen()) file.Fail(ReasonKind::CannotCreate);
  return file;
}

File::Handle File::HandleTraits::Invalid() { return -1; }
bool File::HandleTraits::Close(Handle handle) { return ::close(handle) == 0; }

bool File::IsOpen() const { return handle_.IsValid(); }

long long File::Read(char* buffer, std::size_t size) {
  ssize_t count;
  do count = read(handle_.Get(), buffer, size);
  while (count < 0 && errno == EINTR);
  if (count < 0) Fail(ReasonKind::CannotRead);
  return count;
}

bool File::WriteAll(const char* data, std::size_t size) {
  const off_t at = lseek(handle_.Get(), 0, SEEK_CUR);
  if (!detail::MayChange({testing::Operation::Write, path_, "", static_cast<std::uint64_t>(at < 0 ? 0 : at),
                          std::string_view(data, size)})) {
    Fail(ReasonKind::CannotWrite);
    return false;
  }
  while (size > 0) {
    const ssize_t count = write(handle_.Get(), data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count == 0) errno = ENOSPC;
      Fail(ReasonKind::CannotWrite);
      return false;
    }
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool File::Size(std::uint64_t& size) {
  struct stat st;
  if (fstat(handle_.Get(), &st) != 0) {
    Fail(ReasonKind::CannotRead);
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::Seek(std::uint64_t offset) {
  if (lseek(handle_.Get(), static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
  Fail(ReasonKind::CannotRead);
  return false;
}

bool File::SeekToEnd() {
  if (lseek(handle_.Get(), 0, SEEK_END) >= 0) return true;
  Fail(ReasonKind::CannotRead);
  return false;
}

bool File::Truncate(std::uint64_t size) {
  if (detail::MayChange({testing::Operation::Truncate, path_, "", size, {}}) &&
      ftruncate(handle_.Get(), static_cast<off_t>(size)) == 0) {
    return true;
  }
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Sync() {
  if (detail::MayChange({testing::Operation::Sync, path_, "", 0, {}}) && fsync(handle_.Get()) == 0) return true;
  Fail(ReasonKind::CannotWrite);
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

std::vector<std::string> PrivateFolderCandidates() {
  if (geteuid() == 0) return {"/var/lib/nimbrel", "/run/nimbrel"};
  std::vector<std::string> candidates;
  const char* home = std::getenv("HOME");
  if (home && *home == '/') candidates.push_back(std::string(home) + "/.local/state/nimbrel");
  candidates.push_back("/tmp/nimbrel-" + std::to_string(geteuid()));
  return candidates;
}

bool SameFolder(const std::string& a, const std::string& b) { return a == b; }

bool FlushAttributes(const char* path) {
  if (!MayChange({testing::Operation::Sync, path, "", 0, {}})) return false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  return flushed;
}

// Device numbers change from boot to boot; inodes stay.
bool SameFile(const FileIdentity& recorded, const FileIdentity& now) {
  return recorded.high == now.high && recorded.low == now.low;
}

}  // namespace detail

namespace {

// Makes a folder 0700 and flushes its parent, so that it is there after a
// power loss together with what is flushed into it.
void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) return;
  const int parent = open(hostfs::detail::FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  fsync(parent);
  close(parent);
}

// Opens a folder of the running account's own, made 0700 when missing (with
// its parents when `parents`): owned by it and closed to every other account.
int OpenOwnFolder(const std::string& path, bool create, bool parents) {
  if (create) {
    if (parents) {
      for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        MakeFolder(path.substr(0, at));
      }
    }
    MakeFolder(path);
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Folder Folder::Open(const std::string& path) {
  Folder folder;
  folder.fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder.fd_ >= 0) folder.path_ = path;
  return folder;
}

Folder Folder::Private(bool create) {
  Folder folder;
  const std::string forTesting = detail::PrivateFolderForTesting();
  const std::vector<std::string> candidates =
      forTesting.empty() ? detail::PrivateFolderCandidates() : std::vector<std::string>{forTesting};
  for (const std::string& path : candidates) {
    folder.fd_ = OpenOwnFolder(path, create, forTesting.empty());
    if (folder.fd_ >= 0) {
      folder.path_ = path;
      break;
    }
  }
  return folder;
}

bool Folder::IsOpen() const { return fd_ >= 0; }

bool Folder::Trusted() const {
  struct stat st;
  return fd_ >= 0 && fstat(fd_, &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> Folder::Names() const {
  std::vector<std::string> names;
  // Its own descriptor: closedir closes the one it reads.
  const int listing = fd_ >= 0 ? openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) close(listing);
    return names;
  }
  while (const dirent* entry = readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
  }
  closedir(entries);
  return names;
}

File Folder::CreateNew(const std::string& name) const {
  const std::string path = detail::JoinPath(path_, name);
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  File file(detail::MayChange({testing::Operation::Create, path, "", 0, {}})
                ? openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                : -1,
            path.c_str());
  if (!file.IsOpen()) {
    file.Fail(ReasonKind::CannotCreate);
  } else {
    // Nobody else has it open yet: the lock is ours at once.
    flock(file.handle_.Get(), LOCK_EX | LOCK_NB);
  }
  return file;
}

File Folder::OpenOwn(const std::string& name, bool& busy, bool forChange) const {
  busy = false;
  const int flags = (forChange ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  File file(openat(fd_, name.c_str(), flags), detail::JoinPath(path_, name).c_str());
  struct stat st;
  if (file.IsOpen() &&
      (fstat(file.handle_.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1)) {
    file.Close();
  } else if (file.IsOpen() && forChange && flock(file.handle_.Get(), LOCK_EX | LOCK_NB) != 0) {
    busy = true;
    file.Close();
  } else if (!file.IsOpen()) {
    file.Fail(ReasonKind::CannotRead);
  }
  return file;
}

bool Folder::Rename(const std::string& from, const std::string& to) const {
  if (!detail::MayChange(
          {testing::Operation::Rename, detail::JoinPath(path_, from), detail::JoinPath(path_, to), 0, {}})) {
    return false;
  }
  if (renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems without RENAME_NOREPLACE: link where no name is, then unlink.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) return false;
  return unlinkat(fd_, from.c_str(), 0) == 0;
}

bool Folder::Remove(File& file, const std::string& name) const {
  const bool removed = detail::MayChange({testing::Operation::Remove, detail::JoinPath(path_, name), "", 0, {}}) &&
                       unlinkat(fd_, name.c_str(), 0) == 0;
  file.Close();
  return removed;
}

bool Folder::Sync() const {
  return detail::MayChange({testing::Operation::SyncFolder, path_, "", 0, {}}) && fd_ >= 0 && fsync(fd_) == 0;
}

bool File::Identity(FileIdentity& identity) {
  struct stat st;
  if (fstat(handle_.Get(), &st) != 0) {
    Fail(ReasonKind::CannotRead);
    return false;
  }
  identity = {0, 0, static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

bool ReplacementFile::TakeTargetMetadata() {
  const int target = open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (target < 0) return false;
  // A file with more than one link is changed in place, so that every link
  // goes on showing the same content.
  struct stat st;
  const bool copied = fstat(target, &st) == 0 && st.st_nlink == 1 && CopyMetadata(target, file_.handle_.Get());
  close(target);
  return copied;
}

bool ReplacementFile::ReplaceByName() {
  return detail::MayChange({testing::Operation::Rename, detail::JoinPath(folder_.path(), name_), target_, 0, {}}) &&
         renameat(folder_.fd_, name_.c_str(), AT_FDCWD, target_.c_str()) == 0;
}

void ReplacementFile::Discard() {
  // A run the seam stopped leaves everything as a kill would.
  if (!name_.empty() &&
      detail::MayChange({testing::Operation::Remove, detail::JoinPath(folder_.path(), name_), "", 0, {}})) {
    unlinkat(folder_.fd_, name_.c_str(), 0);
  }
  file_.Close();
  name_.clear();
}

void ChangeLock::Release() {
  // The lock file goes before it is let go: a run that waits on it meanwhile
  // finds it gone once it gets it, and tries again with a new one.
  if (lockFile_ >= 0) {
    unlinkat(lockFolder_, lockName_.c_str(), 0);
    close(lockFile_);
  }
  if (lockFolder_ >= 0) close(lockFolder_);
  lockFile_ = -1;
  lockFolder_ = -1;
}

namespace {

// The folder for lock files: /run/nimbrel for root, else the account's own.
// No other account can write either, so none can take a lock in it.
int OpenLockFolder(std::string& path) {
  if (geteuid() == 0) {
    path = "/run/nimbrel";
    const int fd = OpenOwnFolder(path, true, false);
    if (fd >= 0) return fd;
  }
  for (const std::string& candidate : detail::PrivateFolderCandidates()) {
    path = candidate;
    const int fd = OpenOwnFolder(path, true, true);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

bool ChangeLock::Acquire(const char* target, Reason& reason, unsigned waitMilliseconds) {
  const std::string folder = detail::FolderOf(detail::ResolveTarget(target));
  std::string lockFolder;
  const int lockFolderFd = OpenLockFolder(lockFolder);
  if (lockFolderFd < 0) {
    reason = {ReasonKind::NoOwnFolder, folder, "", {}};
    return false;
  }
  // One lock file for each folder of hosts files, named after its path.
  char name[32];
  std::snprintf(name, sizeof name, "lock-%016llx", static_cast<unsigned long long>(detail::NameHash(folder)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  int fd = -1;
  for (;;) {
    fd = openat(lockFolderFd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st, named;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      reason = LastErrorReason(ReasonKind::LockFailed, detail::JoinPath(lockFolder, name));
      if (fd >= 0) close(fd);
      close(lockFolderFd);
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file of that name, not one its last holder deleted?
      if (fstatat(lockFolderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
          named.st_dev == st.st_dev) {
        break;
      }
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      reason = LastErrorReason(ReasonKind::LockFailed, detail::JoinPath(lockFolder, name));
      close(fd);
      close(lockFolderFd);
      return false;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = detail::LockBusyReason(folder, waitMilliseconds);
      close(fd);
      close(lockFolderFd);
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
  }
  Release();
  lockFile_ = fd;
  lockFolder_ = lockFolderFd;
  lockName_ = name;
  folder_ = folder;
  target_ = detail::ResolveTarget(target);
  return RemoveLeftovers(reason);
}

}  // namespace hostfs
