// The file layer on POSIX: the read-only attribute is the absence of every
// write permission bit, and a file is replaced by renaming a new one over it.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "hosts/file_attributes.h"
#include "hosts/file_system.h"

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Gives the new file the permissions and owner of the file it replaces.
bool KeepOwnerAndMode(int fd, const struct stat& target) {
  struct stat own;
  if (fstat(fd, &own) != 0 || fchmod(fd, target.st_mode & 07777) != 0) return false;
  const bool sameOwner = own.st_uid == target.st_uid && own.st_gid == target.st_gid;
  return sameOwner || fchown(fd, target.st_uid, target.st_gid) == 0;
}

}  // namespace

void GetHostsFilePath(char (&szPath)[kHostsPathSize]) {
  std::snprintf(szPath, kHostsPathSize, "%s", "/etc/hosts");
}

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

File File::OpenForReading(const char* path) { return File(open(path, O_RDONLY | O_CLOEXEC)); }

File File::OpenForAppending(const char* path) {
  return File(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
}

File File::CreateNew(const char* path) {
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  return File(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

bool File::IsOpen() const { return handle_ >= 0; }

long long File::Read(char* buffer, std::size_t size) {
  ssize_t count;
  do count = read(handle_, buffer, size);
  while (count < 0 && errno == EINTR);
  return count;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = write(handle_, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

bool File::Size(std::uint64_t& size) const {
  struct stat st;
  if (fstat(handle_, &st) != 0) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool File::Truncate(std::uint64_t size) { return ftruncate(handle_, static_cast<off_t>(size)) == 0; }

bool File::Sync() { return fsync(handle_) == 0; }

bool File::Close() {
  if (handle_ < 0) return true;
  const int result = close(handle_);
  handle_ = -1;
  return result == 0;
}

std::string ReplacementFile::ResolveTarget(const char* target) {
  // A hosts path that is a link is replaced where it leads, keeping the link.
  char* real = realpath(target, nullptr);
  const std::string resolved = real ? real : target;
  std::free(real);
  return resolved;
}

std::string ReplacementFile::FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReplacementFile::RandomBytes(unsigned char* bytes, std::size_t count) {
  return getrandom(bytes, count, 0) == static_cast<ssize_t>(count);
}

bool ReplacementFile::NameWasTaken() { return errno == EEXIST; }

bool ReplacementFile::ReplaceTarget() {
  struct stat st;
  if (path_.empty() || stat(target_.c_str(), &st) != 0) {
    Discard();
    return false;
  }
  const bool ready = KeepOwnerAndMode(file_.handle_, st) && file_.Sync() && file_.Close();
  if (!ready || rename(path_.c_str(), target_.c_str()) != 0) {
    Discard();
    return false;
  }
  path_.clear();
  // The rename itself reaches the disk with the folder's entry.
  const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

}  // namespace hostfs
