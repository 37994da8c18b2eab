// The folders of a hosts path as root sees them, checked the way a login
// daemon's strict modes check a user's key files: root must not read, append
// to or rewrite a file that another account could put in the path's way.
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "durable/path_check.h"

namespace {

// Links followed before giving up, as the kernel does (ELOOP).
constexpr int kMaxLinks = 40;

std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Whether an account besides root could add, remove or rename entries in the folder.
bool OthersMayChange(const struct stat& folder) {
  return folder.st_uid != 0 || (folder.st_mode & (S_IWOTH | S_IWGRP)) != 0;
}

// The refusal, then who besides root could change the folder and, in a
// sticky folder, its entry `name`, which is absent when `entryStatus` is null.
Reason Refusal(const char* hostsPath, const std::string& folder, const struct stat& status, const std::string& name,
               const struct stat* entryStatus) {
  Reason reason{ReasonKind::RootRefusesPath, hostsPath, "", {}};
  if (status.st_uid != 0) {
    reason.then.push_back({ReasonKind::FolderOfAnotherUser, folder, std::to_string(status.st_uid), {}});
  } else if (status.st_mode & S_IWOTH) {
    reason.then.push_back({ReasonKind::FolderWritableByAll, folder, "", {}});
  } else {
    reason.then.push_back({ReasonKind::FolderWritableByGroup, folder, std::to_string(status.st_gid), {}});
  }
  if (entryStatus) {
    reason.then.push_back({ReasonKind::EntryOfAnotherUser, name, std::to_string(entryStatus->st_uid), {}});
  } else if (!name.empty()) {
    reason.then.push_back({ReasonKind::EntryMissing, name, "", {}});
  }
  return reason;
}

}  // namespace

bool CheckHostsPathFolders(const char* hostsPath, Reason& reason) {
  if (geteuid() != 0) return true;
  std::deque<std::string> pending = NamesOf(hostsPath);
  std::string folder = hostsPath[0] == '/' ? "/" : ".";
  int links = 0;
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      // The folder's parent, checked where the next name is looked up in it.
      // Links in `folder` were replaced by what they lead to, so its last name
      // can simply go, unless the path climbs above the current folder.
      const std::size_t slash = folder.rfind('/');
      if (folder == "." || folder.substr(slash + 1) == "..") {
        folder = Join(folder, name);
      } else if (folder != "/") {
        folder = slash == 0 ? "/" : folder.substr(0, slash);
      }
      continue;
    }
    struct stat folderStatus, entryStatus;
    // What cannot be looked at here fails the change itself, with its reason.
    if (stat(folder.c_str(), &folderStatus) != 0) return true;
    const std::string entry = Join(folder, name);
    const bool exists = lstat(entry.c_str(), &entryStatus) == 0;
    if (OthersMayChange(folderStatus)) {
      // In a sticky folder of root's only root can remove or rename root's entries.
      const bool stickyOfRoot = folderStatus.st_uid == 0 && (folderStatus.st_mode & S_ISVTX);
      if (!stickyOfRoot) {
        reason = Refusal(hostsPath, folder, folderStatus, "", nullptr);
        return false;
      }
      if (!exists || entryStatus.st_uid != 0) {
        reason = Refusal(hostsPath, folder, folderStatus, name, exists ? &entryStatus : nullptr);
        return false;
      }
    }
    if (!exists) return true;
    if (!S_ISLNK(entryStatus.st_mode)) {
      folder = entry;
      continue;
    }
    if (++links > kMaxLinks) return true;  // the open fails with ELOOP
    std::vector<char> target(static_cast<std::size_t>(entryStatus.st_size) + 1);
    const ssize_t length = readlink(entry.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      reason = hostfs::LastErrorReason(ReasonKind::CannotRead, entry);
      return false;
    }
    // The link's target is looked up from the link's folder, or from the root.
    const std::string path(target.data(), static_cast<std::size_t>(length));
    if (path.front() == '/') folder = "/";
    const std::deque<std::string> names = NamesOf(path);
    pending.insert(pending.begin(), names.begin(), names.end());
  }
  return true;
}
