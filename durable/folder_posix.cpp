// Folder on POSIX: entries reached through the folder's descriptor, files
// held with flock while a run uses them, the running account's own 0700 folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "durable/folder.h"
#include "durable/internal.h"
#include "durable/testing.h"

namespace hostfs {

using namespace detail;

namespace detail {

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

// Makes a folder 0700 and flushes its parent, so that it is there after a
// power loss together with what is flushed into it.
namespace {

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0) return;
  const int parent = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return;
  fsync(parent);
  close(parent);
}

}  // namespace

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

}  // namespace detail

Folder::~Folder() = default;
Folder::Folder(Folder&& other) noexcept = default;
Folder& Folder::operator=(Folder&& other) noexcept = default;

Folder Folder::Open(const std::string& path) {
  Folder folder;
  folder.fd_ = platform::Descriptor(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.fd_) folder.path_ = path;
  return folder;
}

Folder Folder::Private(bool create) {
  Folder folder;
  const std::string forTesting = PrivateFolderForTesting();
  const std::vector<std::string> candidates =
      forTesting.empty() ? PrivateFolderCandidates() : std::vector<std::string>{forTesting};
  for (const std::string& path : candidates) {
    folder.fd_ = platform::Descriptor(OpenOwnFolder(path, create, forTesting.empty()));
    if (folder.fd_) {
      folder.path_ = path;
      break;
    }
  }
  return folder;
}

bool Folder::IsOpen() const { return fd_.IsValid(); }

bool Folder::Trusted() const {
  struct stat st;
  return fd_ && fstat(fd_.Get(), &st) == 0 && (st.st_uid == geteuid() || st.st_uid == 0) &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<std::string> Folder::Names() const {
  std::vector<std::string> names;
  // Its own descriptor: closedir closes the one it reads.
  const int listing = fd_ ? openat(fd_.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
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
  const std::string path = JoinPath(path_, name);
  // O_EXCL with O_CREAT fails on any existing name, a dangling link included.
  File file(MayChange({testing::Operation::Create, path, "", 0, {}})
                ? openat(fd_.Get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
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
  File file(openat(fd_.Get(), name.c_str(), flags), JoinPath(path_, name).c_str());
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
  if (!MayChange({testing::Operation::Rename, JoinPath(path_, from), JoinPath(path_, to), 0, {}})) {
    return false;
  }
  if (renameat2(fd_.Get(), from.c_str(), fd_.Get(), to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // File systems without RENAME_NOREPLACE: link where no name is, then unlink.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (linkat(fd_.Get(), from.c_str(), fd_.Get(), to.c_str(), 0) != 0) return false;
  return unlinkat(fd_.Get(), from.c_str(), 0) == 0;
}

bool Folder::Remove(File& file, const std::string& name) const {
  const bool removed = MayChange({testing::Operation::Remove, JoinPath(path_, name), "", 0, {}}) &&
                       unlinkat(fd_.Get(), name.c_str(), 0) == 0;
  file.Close();
  return removed;
}

bool Folder::Sync() const {
  return MayChange({testing::Operation::SyncFolder, path_, "", 0, {}}) && fd_ && fsync(fd_.Get()) == 0;
}

}  // namespace hostfs
