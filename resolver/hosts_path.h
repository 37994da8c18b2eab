// Where the system hosts file is.
#pragma once

#include <cstddef>
#include <string>

#include "reasons/reason.h"

constexpr std::size_t kHostsPathSize = 512;

// The hosts file the system's resolver reads, and what is worth telling about
// where it is.
struct HostsLocation {
  // Empty when the Windows folder cannot be found, so that every operation on
  // it fails instead of touching some other file.
  std::string path;
  // HostsFolderMoved when Windows reads its hosts file from the folder that
  // its DataBasePath setting names; one of the DataBase kinds when that
  // setting names a folder that cannot be trusted or used, and the Windows
  // folder's hosts file is used instead; empty otherwise.
  Reason note;
};

// On Windows the hosts file in the folder that
// HKLM\SYSTEM\CurrentControlSet\Services\Tcpip\Parameters, DataBasePath
// names, its variables expanded, when that is an existing folder (no link)
// that only Administrators, SYSTEM and TrustedInstaller can change; otherwise,
// and when the value is missing, system32\drivers\etc\hosts in the system's
// Windows folder. /etc/hosts elsewhere.
HostsLocation LocateHostsFile();

// Fills `szPath` with LocateHostsFile's path; empty when there is none or it
// would not fit.
void GetHostsFilePath(char (&szPath)[kHostsPathSize]);
// Copies `path` into `szPath`, or leaves it empty when it would not fit.
void FitHostsPath(const std::string& path, char (&szPath)[kHostsPathSize]);
