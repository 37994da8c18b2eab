// A folder the layer keeps temporary files and journals in, held open.
#pragma once

#include <string>
#include <vector>

#include "durable/file.h"
#ifndef _WIN32
#include "platform/posix_handles.h"
#endif
#include "reasons/reason.h"

namespace hostfs {

// A folder that the file layer keeps temporary files and journals in, held
// open: on POSIX its entries are reached through the folder's descriptor,
// never through its path again, so that nobody can swap the folder itself.
class Folder {
 public:
  Folder() = default;
  ~Folder();
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // An existing folder (POSIX: no link followed at its last component).
  static Folder Open(const std::string& path);
  // The running account's own folder for journals, which no other account
  // can write (0700 and its own on POSIX), made when `create` and missing.
  // On Windows, for an elevated run %ProgramData%\Nimbrel, for Administrators
  // and SYSTEM only; checked on every use, and not given when another
  // account owns or can change it (failure() says which and why).
  static Folder Private(bool create);

  bool IsOpen() const;
  const std::string& path() const { return path_; }
  // Whether no other account can write the folder (on Windows, for an
  // elevated run: nobody but Administrators, SYSTEM and TrustedInstaller).
  bool Trusted() const;
  // Why Private gave no folder although one is there; empty otherwise.
  const Reason& failure() const { return failure_; }
  // The names in it, "." and ".." left out.
  std::vector<std::string> Names() const;
  // Creates a new file exclusively, never following a link, readable and
  // writable by its owner only (on Windows: by Administrators and SYSTEM, and
  // the running account when it is not an administrator). On POSIX it is
  // flock'ed for as long as it is open, so that no sweep takes it for a
  // leftover.
  File CreateNew(const std::string& name) const;
  // An existing regular file of the running account's, for reading and
  // writing; no link followed, and none that a live run has open (POSIX: its
  // flock; Windows: its sharing). `busy` tells that last case.
  // Without `forChange`, for reading only, and without a lock of its own.
  File OpenOwn(const std::string& name, bool& busy, bool forChange = true) const;
  // Renames a file of this folder; never over an existing name.
  bool Rename(const std::string& from, const std::string& to) const;
  // Deletes a file of this folder that `file` holds open, and closes it.
  bool Remove(File& file, const std::string& name) const;
  // Flushes the folder's entries (a rename, a deletion) to disk; false, with
  // the thread's last error, when that fails.
  bool Sync() const;

 private:
  friend class ReplacementFile;
  std::string path_;
  Reason failure_;
#ifndef _WIN32
  platform::Descriptor fd_;
#endif
};

}  // namespace hostfs
