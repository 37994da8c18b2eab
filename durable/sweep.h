// What interrupted runs may have left beside a file, and the names the layer
// gives its own files. Nothing here takes the lock.
#pragma once

#include <string_view>

namespace hostfs {

// Whether `name` is one that ReplacementFile gives its new files:
// "~nimbrel-", 24 lower-case hexadecimal digits, ".tmp".
bool IsReplacementFileName(std::string_view name);
// Whether `name` is a committed journal's: the same, but ".journal".
bool IsJournalFileName(std::string_view name);
// Whether `name` is what ReplaceFileA's backup of a replaced file is called
// while it replaces it: the same, but ".old".
bool IsBackupFileName(std::string_view name);

// Whether an interrupted change of the file at `target` waits to be finished:
// a committed journal for a file in its folder, beside it or in the running
// account's own folder. Takes no lock.
bool InterruptedChangePending(const char* target);

// Whether any file of the file layer's is left for the file at `target`: a
// journal, or a temporary file that an interrupted run may have left. Takes
// no lock.
bool LeftoversPresent(const char* target);

}  // namespace hostfs
