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
  if (lockFile_) unlinkat(lockFolder_.Get(), lockName_.c_str(), 0);
  lockFile_.Close();
  lockFolder_.Close();
}

namespace {

// The folder for lock files: /run/nimbrel for root, else the account's own.
// No other account can write either, so none can take a lock in it.
platform::Descriptor OpenLockFolder(std::string& path) {
  if (geteuid() == 0) {
    path = "/run/nimbrel";
    platform::Descriptor fd(OpenOwnFolder(path, true, false));
    if (fd) return fd;
  }
  for (const std::string& candidate : PrivateFolderCandidates()) {
    path = candidate;
    platform::Descriptor fd(OpenOwnFolder(path, true, true));
    if (fd) return fd;
  }
  return platform::Descriptor();
}

}  // namespace

bool ChangeLock::Acquire(const char* target, Reason& reason, unsigned waitMilliseconds) {
  const std::string folder = FolderOf(ResolveTarget(target));
  std::string lockFolderPath;
  platform::Descriptor lockFolder = OpenLockFolder(lockFolderPath);
  if (!lockFolder) {
    reason = {ReasonKind::NoOwnFolder, folder, "", {}};
    return false;
  }
  // One lock file for each folder of hosts files, named after its path.
  char name[32];
  std::snprintf(name, sizeof name, "lock-%016llx", static_cast<unsigned long long>(NameHash(folder)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  platform::Descriptor lockFile;
  for (;;) {
    lockFile = platform::Descriptor(openat(lockFolder.Get(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat st, named;
    if (!lockFile || fstat(lockFile.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      reason = LastErrorReason(ReasonKind::LockFailed, JoinPath(lockFolderPath, name));
      return false;
    }
    if (flock(lockFile.Get(), LOCK_EX | LOCK_NB) == 0) {
      // Still the file of that name, not one its last holder deleted?
      if (fstatat(lockFolder.Get(), name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
          named.st_dev == st.st_dev) {
        break;
      }
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      reason = LastErrorReason(ReasonKind::LockFailed, JoinPath(lockFolderPath, name));
      return false;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      reason = LockBusyReason(folder, waitMilliseconds);
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  Release();
  lockFile_ = std::move(lockFile);
  lockFolder_ = std::move(lockFolder);
  lockName_ = name;
  folder_ = folder;
  target_ = ResolveTarget(target);
  return FinishInterruptedChanges(target_, folder_, reason);
}

}  // namespace hostfs
