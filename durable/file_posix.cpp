// File on POSIX: descriptors, the read-only attribute as the absence of every
// write permission bit, and what identifies a file across restarts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "durable/file.h"
#include "durable/file_attributes.h"
#include "durable/internal.h"
#include "durable/testing.h"

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
// A hosts file that a run creates: every account reads it to resolve names,
// only its owner writes it, whatever the umask.
constexpr mode_t kNewFileMode = 0644;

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

using namespace detail;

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
  File file(MayChange({testing::Operation::Create, path, "", 0, {}})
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
  if (!MayChange({testing::Operation::Write, path_, "", static_cast<std::uint64_t>(at < 0 ? 0 : at),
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
  if (MayChange({testing::Operation::Truncate, path_, "", size, {}}) &&
      ftruncate(handle_.Get(), static_cast<off_t>(size)) == 0) {
    return true;
  }
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Sync() {
  if (MayChange({testing::Operation::Sync, path_, "", 0, {}}) && fsync(handle_.Get()) == 0) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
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

}  // namespace hostfs
