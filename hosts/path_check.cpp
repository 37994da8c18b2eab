#include "hosts/path_check.h"

bool CheckHostsPathGiven(const char* hostsPath, Reason& reason) {
  if (hostsPath && *hostsPath) return true;
  reason = {ReasonKind::EmptyPath, "", "", {}};
  return false;
}
