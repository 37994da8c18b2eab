// The read-only attribute of a file.
#pragma once

// True only for an existing file (not a folder) that carries the read-only
// attribute. On POSIX, read-only means that no write permission bit is set.
bool IsFileReadOnly(const char* path);

// Sets or clears the read-only attribute and keeps every other attribute. On
// POSIX clearing adds the owner's write bit and setting removes every write
// bit. False for a missing path or a folder; otherwise whether the change was
// written (it is written even when the attribute already has that value).
bool SetFileReadOnly(const char* path, bool bReadOnly);
