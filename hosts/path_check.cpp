#include "hosts/path_check.h"

bool CheckHostsPathGiven(const char* hostsPath, std::string& reason) {
  if (hostsPath && *hostsPath) return true;
  reason = "The hosts file's path is empty: the Windows folder, where the hosts file lies, could not be found.";
  return false;
}
