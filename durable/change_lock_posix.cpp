// The change lock on POSIX: flock on a 0600 lock file of the running
// account's, in a folder no other account can write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "durable/change_lock.h"
#include "durable/internal.h"

namespace hostfs {

using namespace detail;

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
  for (const std::string& candidate : PrivateFolderCandidates()) {
    path = candidate;
    const int fd = OpenOwnFolder(path, true, true);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

bool ChangeLock::Acquire(const char* target, Reason& reason, unsigned waitMilliseconds) {
  const std::string folder = FolderOf(ResolveTarget(target));
  std::string lockFolder;
  const int lockFolderFd = OpenLockFolder(lockFolder);
  if (lockFolderFd < 0) {
    reason = {ReasonKind::NoOwnFolder, folder, "", {}};
    return false;
  }
  // One lock file for each folder of hosts files, named after its path.
  char name[32];
  std::snprintf(name, sizeof name, "lock-%016llx", static_cast<unsigned long long>(NameHash(folder)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  int fd = -1;
  for (;;) {
    fd = openat(lockFolderFd, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st, named;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      reason = LastErrorReason(ReasonKind::LockFailed, JoinPath(lockFolder, name));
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
      reason = LastErrorReason(ReasonKind::LockFailed, JoinPath(lockFolder, name));
      close(fd);
      close(lockFolderFd);
      return false;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = LockBusyReason(folder, waitMilliseconds);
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
  target_ = ResolveTarget(target);
  return FinishInterruptedChanges(target_, folder_, reason);
}

}  // namespace hostfs
