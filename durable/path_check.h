// Hosts paths that a change must not go through, refused with the reason
// before anything is swept or written.
#pragma once

#include "reasons/reason.h"

// False for an empty path, which is what the system path lookup leaves when
// it cannot find the Windows folder: every name relative to it would fall in
// the current folder.
bool CheckHostsPathGiven(const char* hostsPath, Reason& reason);

// False when the folder the hosts file lies in does not exist: a mistyped
// path, which would otherwise read as a missing, unblocked file.
bool CheckHostsFolderExists(const char* hostsPath, Reason& reason);

// As root on POSIX, false when an account other than root could change what
// the path leads to: every folder in which a name of the path is looked up,
// links followed, must belong to root and be writable by nobody else, or be
// a sticky folder (as /tmp is) whose entry of that name exists and is root's,
// which others cannot then remove or rename. True for anyone else, and on
// Windows.
bool CheckHostsPathFolders(const char* hostsPath, Reason& reason);
