// The lock that makes the runs changing one hosts file take turns.
#pragma once

#include <string>

#include "durable/file.h"
#include "durable/folder.h"
#include "platform/unique_handle.h"
#ifndef _WIN32
#include "platform/posix_handles.h"
#endif
#include "reasons/reason.h"

namespace hostfs {

// How long a run waits for another run's change of the same hosts file.
constexpr unsigned kLockWaitMilliseconds = 5000;

// Makes the runs that change a hosts file take turns, across processes: the
// lock belongs to the file's folder (on Windows a named mutex in a namespace
// that only administrators can use; on POSIX flock on a 0600 lock file of the
// running account's in a folder no other account can write: /run/nimbrel for
// root). Once it holds the lock it finishes or discards what interrupted runs
// left, in every folder the file layer writes to: a committed journal is
// redone when it names the very file it is for, and the read-only attribute
// an interrupted change cleared is set again; regular files with a temporary
// file's name are deleted, never following a link. Released when it goes.
class ChangeLock {
 public:
  ChangeLock() = default;
  ~ChangeLock();
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  // False, with the reason, when the lock is not got in time or an
  // interrupted change cannot be finished.
  bool Acquire(const char* target, Reason& reason, unsigned waitMilliseconds = kLockWaitMilliseconds);

  // For a change of a read-only target: notes that it is read-only in a
  // committed journal, then clears the attribute. RestoreReadOnly sets it
  // again and deletes the note; an interrupted run's note is carried out by
  // the next run's Acquire.
  bool SetReadOnlyAside(const char* target, Reason& reason);
  void RestoreReadOnly();

 private:
  void Release();
#ifdef _WIN32
  // The private namespace the mutex is named in, closed with
  // ClosePrivateNamespace as found at run time; and the mutex, closed by the
  // Windows file layer.
  struct NamespaceTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    bool Close(Type lockNamespace) const { return close(lockNamespace, 0) != 0; }
    unsigned char(__stdcall* close)(void*, unsigned long);
  };
  struct MutexTraits {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static bool Close(Type mutex);
  };
  platform::UniqueHandle<NamespaceTraits> namespace_;
  platform::UniqueHandle<MutexTraits> mutex_;
  std::string folder_;
#else
  platform::Descriptor lockFile_;
  platform::Descriptor lockFolder_;
  std::string lockName_;
  std::string folder_;
#endif
  std::string target_;
  std::string readOnlyTarget_;
  std::string readOnlyNote_;
  Folder readOnlyFolder_;
  File readOnlyNoteFile_;
};

}  // namespace hostfs
