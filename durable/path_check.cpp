/*
 * Each check fills `reason` only when it fails; the null or empty check must pass first, since the
 * folder check builds a string from the pointer.
 */
#include "durable/path_check.h"

#include <string>

#include "durable/durable.h"
#include "durable/paths.h"

bool CheckHostsPathGiven(const char* hostsPath, Reason& reason) {
  if (hostsPath && *hostsPath) return true;
  reason = {ReasonKind::EmptyPath, "", "", {}};
  return false;
}

bool CheckHostsFolderExists(const char* hostsPath, Reason& reason) {
  // A bare "hosts" gives ".", so the current folder is tested.
  const std::string folder = hostfs::FolderOf(hostsPath);
  if (!hostfs::IsMissing(folder.c_str())) return true;
  reason = {ReasonKind::FolderMissing, hostsPath, folder, {}};
  return false;
}
