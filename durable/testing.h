// The layer's seam for tests: runs stopped as if killed at named points or
// before any change, and the system calls tests stand in for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/scoped_replacement.h"

namespace hostfs {

// The file layer's seam for tests: points where a run can be stopped as if
// it were killed there, without timing.
namespace testing {
enum class Point {
  BeforeCommit,  // the journal is written and flushed, not yet committed
  AfterCommit,   // committed; the target is not touched yet
  PartWay,       // part of the new content is written over the target
  AfterWrite,    // the target holds the new content; the journal is still there
};
// Called at each point with the target and the journal's folder and name.
// When it returns true, the run stops there as if killed: from then on the
// file layer of this process changes nothing and cleans nothing up, until
// the hook is set again.
using Hook = bool (*)(Point point, const std::string& journalFolder, const std::string& journalName, void* context);
// The hook, for as long as a ScopedHook lives; the one before comes back when
// it goes, and the run is no longer stopped.
class ScopedHook {
 public:
  ScopedHook(Hook hook, void* context);
  ~ScopedHook();
  ScopedHook(const ScopedHook&) = delete;
  ScopedHook& operator=(const ScopedHook&) = delete;

 private:
  Hook previous_;
  void* previousContext_;
};
// The folder Folder::Private gives, for as long as a ScopedPrivateFolderPath
// lives; the one before comes back when it goes.
class ScopedPrivateFolderPath {
 public:
  explicit ScopedPrivateFolderPath(const std::string& path);
  ~ScopedPrivateFolderPath();
  ScopedPrivateFolderPath(const ScopedPrivateFolderPath&) = delete;
  ScopedPrivateFolderPath& operator=(const ScopedPrivateFolderPath&) = delete;

 private:
  std::string previous_;
};

// Every change the POSIX file layer makes to a file or a folder, told before
// it is made, so that a test can stop a run before any of them and rebuild
// what a power loss at that moment would leave.
enum class Operation { Create, Write, Truncate, Sync, Rename, Remove, SyncFolder };
struct Change {
  Operation operation;
  std::string path;  // a file's, or for SyncFolder the folder's
  std::string to;    // Rename: the new path
  std::uint64_t offset = 0;
  std::string_view data;  // Write: the bytes at `offset`; Truncate: none, `offset` the new size
};
// What the hook makes of a change: made; failed with EIO, the run going on;
// or the run stopped there, as if killed: neither that change nor any after
// it is made (each fails with EIO) until the hook goes.
enum class Verdict { Make, Fail, Stop };
using ChangeHook = Verdict (*)(const Change& change, void* context);
class ScopedChangeHook {
 public:
  ScopedChangeHook(ChangeHook hook, void* context);
  ~ScopedChangeHook();
  ScopedChangeHook(const ScopedChangeHook&) = delete;
  ScopedChangeHook& operator=(const ScopedChangeHook&) = delete;
};
#ifdef _WIN32
// What stands for ReplaceFileA (flags REPLACEFILE_IGNORE_MERGE_ERRORS, with a
// backup name) while a ScopedReplaceFile lives, so that its partial failures
// can be played.
using ReplaceFileFunction = int(__stdcall*)(const char* replaced, const char* replacement, const char* backup);
class ScopedReplaceFile : public platform::ScopedReplacement<ReplaceFileFunction> {
 public:
  explicit ScopedReplaceFile(ReplaceFileFunction function);
};
// What stands for the look-up of a file's or folder's owner and DACL while a
// ScopedSecurityLookup lives: given the path and what the system says (as
// SDDL, owner and DACL), it answers what the file layer is to judge by. Wine
// shows the running account as the owner of everything and cannot be told
// another.
using SecurityLookup = std::string (*)(const std::string& path, const std::string& sddl);
class ScopedSecurityLookup : public platform::ScopedReplacement<SecurityLookup> {
 public:
  explicit ScopedSecurityLookup(SecurityLookup lookup);
};
#endif
}  // namespace testing

namespace detail {
// Tells a test's change hook of `change`; false when the change must not be
// made (errno is then EIO). For the layer, and for what saves files through
// its seam.
bool MayChange(const testing::Change& change);
}  // namespace detail

}  // namespace hostfs
