/*
 * Puts a path into a fixed buffer: 511 characters fit with their closing NUL, 512 give empty text.
 */
#include "resolver/hosts_path.h"

#include <cstring>

void FitHostsPath(const std::string& path, char (&szPath)[kHostsPathSize]) {
  if (path.size() >= kHostsPathSize) {
    szPath[0] = '\0';
    return;
  }
  std::memcpy(szPath, path.c_str(), path.size() + 1);
}

void GetHostsFilePath(char (&szPath)[kHostsPathSize]) { FitHostsPath(LocateHostsFile().path, szPath); }
