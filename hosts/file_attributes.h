// Where the hosts file is, and its read-only attribute.
#pragma once

#include <cstddef>

constexpr std::size_t kHostsPathSize = 512;

// Fills `szPath` with the system hosts file's path: the Windows directory and
// "system32\drivers\etc\hosts" on Windows, /etc/hosts elsewhere. The path is
// left empty when the Windows directory cannot be obtained, so every operation
// on it fails instead of touching some other file.
void GetHostsFilePath(char (&szPath)[kHostsPathSize]);

// True only for an existing file (not a folder) that carries the read-only
// attribute. On POSIX, read-only means that no write permission bit is set.
bool IsFileReadOnly(const char* path);

// Sets or clears the read-only attribute and keeps every other attribute. On
// POSIX clearing adds the owner's write bit and setting removes every write
// bit. False for a missing path or a folder; otherwise whether the change was
// written (it is written even when the attribute already has that value).
bool SetFileReadOnly(const char* path, bool bReadOnly);
