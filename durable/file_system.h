// The few file operations the hosts-file engine needs, on Win32 or POSIX.
// Failures come with a Reason: its kind, the path, and the system's own
// description of what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reasons/reason.h"
#include "platform/scoped_replacement.h"
#include "platform/unique_handle.h"

namespace hostfs {

// How long a run waits for another run's change of the same hosts file.
constexpr unsigned kLockWaitMilliseconds = 5000;

// The system's description of the calling thread's last error.
std::string LastErrorText();

// The calling thread's last error on `path`: access denied, a full disk or a
// file in use by its kind, any other error as `otherwise`.
Reason LastErrorReason(ReasonKind otherwise, const std::string& path);

// True when nothing is at `path`; other errors (no right to look, say) are
// left to the operation that follows.
bool IsMissing(const char* path);

// Whether `name` is one that ReplacementFile gives its new files:
// "~nimbrel-", 24 lower-case hexadecimal digits, ".tmp".
bool IsReplacementFileName(std::string_view name);
// Whether `name` is a committed journal's: the same, but ".journal".
bool IsJournalFileName(std::string_view name);
// Whether `name` is what ReplaceFileA's backup of a replaced file is called
// while it replaces it: the same, but ".old".
bool IsBackupFileName(std::string_view name);

struct FileIdentity;

// Owns an open file (a descriptor or a handle); closes it when it goes.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The opens refuse anything that is not a regular file (a folder, a FIFO, a
  // device) at once, without waiting on it and without creating anything.
  static File OpenForReading(const char* path);
  // For reading and writing over the content of an existing file; other
  // programs may go on reading and writing it meanwhile.
  static File OpenForRewriting(const char* path);
  // The same, creating a missing file (0644 on POSIX, whatever the umask; on
  // Windows with the folder's inherited security).
  static File CreateOrOpenForRewriting(const char* path);
  // Creates a new file for reading and writing; fails when anything, a link
  // included, is at `path`.
  static File CreateNew(const char* path);

  bool IsOpen() const;
  // The count read, 0 at the end, -1 on an error.
  long long Read(char* buffer, std::size_t size);
  bool WriteAll(const char* data, std::size_t size);
  bool Size(std::uint64_t& size);
  bool Seek(std::uint64_t offset);
  bool SeekToEnd();
  bool Truncate(std::uint64_t size);
  bool Identity(FileIdentity& identity);
  // Flushes the file's data to the disk.
  bool Sync();
  // Closes now and tells whether that succeeded.
  bool Close();

  // The first failure on this file, or of its opening.
  const Reason& failure() const { return failure_; }

 private:
  // The open file: a HANDLE on Windows, a descriptor on POSIX, released by
  // the platform's file layer.
  struct HandleTraits {
#ifdef _WIN32
    using Type = void*;
#else
    using Type = int;
#endif
    static Type Invalid();
    static bool Close(Type handle);
  };
  using Handle = HandleTraits::Type;
  friend class ReplacementFile;
  friend class Folder;
  friend class ChangeLock;
  enum class Mode { Read, Rewrite, CreateOrRewrite };
  File(Handle handle, const char* path) : handle_(handle), path_(path) {}
  // Per platform: the opens above but CreateNew.
  static File Open(const char* path, Mode mode);
  // Records the system's reason for the failure, `otherwise` when it is
  // none of the kinds LastErrorReason tells apart.
  void Fail(ReasonKind otherwise);
  void FailNotRegular();

  platform::UniqueHandle<HandleTraits> handle_;
  std::string path_;
  Reason failure_;
};

// Copies from the current position of `from` to `to` until the end of `from`
// or `limit` bytes: the count copied, or -1 (with the failure in the file).
long long CopyBytes(File& from, File& to, std::uint64_t limit);

// What tells one file from another, also after a restart: the inode on POSIX
// (device numbers change from boot to boot, so the path a journal records
// stands for the file system), volume serial and file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0, high = 0, low = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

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
  int fd_ = -1;
#endif
};

// A new file that is to replace a target file, created exclusively under an
// unpredictable name: beside the target or, when the target's folder cannot
// be written, in the running account's own folder (Folder::Private). Until
// then the target is untouched; a new file that is not put in place is
// deleted.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool Create(const char* target, Reason& reason);
  File& file() { return file_; }
  // Flushes the new content to disk and puts it in the target's place by
  // name, in one step, with the target's owner, permissions, ACL, extended
  // attributes or Windows attributes and security: a crash at any moment
  // leaves the old or the new target. When the target cannot be replaced by
  // name (its folder is not writable, it is a mount point, it has more than
  // one link, another program holds it without delete sharing), it is
  // rewritten in place through a journal: the new content goes, flushed, into
  // a journal in a folder no other account can write, which is committed by
  // its final name; then the target is overwritten and the journal deleted.
  // Should that be interrupted or fail part-way, the next run to take the
  // lock finishes it from the journal.
  bool ReplaceTarget(Reason& reason);

 private:
  // Per platform.
  bool TakeTargetMetadata();
  bool ReplaceByName();
  void Discard();

  bool RewriteTargetInPlace(Reason& reason);

  std::string target_;
  std::string name_;              // in folder_
  std::string keptAfterFailure_;  // the new content, when the target went missing
  Folder folder_;
  bool besideTarget_ = false;
  bool tookMetadata_ = false;  // the new file carries the target's owner and permissions
  File file_;
};

// A change of a target file's bytes from `offset` on, the bytes before it
// kept, in one durable step through a journal: the new bytes go into the
// journal (beside the target when no other account can write that folder and
// this run can, else in the running account's own folder), which is flushed
// and committed under its final name with the offset, the new length and a
// checksum of the bytes before the offset; only then is the target written
// and flushed, and the journal deleted. Should that be interrupted, the next
// run to take the lock finishes it from the journal, provided the target is
// still the same file with the same bytes before the offset. Cheap when the
// change lies at the end of a large file.
class TailRewrite {
 public:
  TailRewrite() = default;
  ~TailRewrite();
  TailRewrite(const TailRewrite&) = delete;
  TailRewrite& operator=(const TailRewrite&) = delete;

  // Takes `targetFile`, the target at `target` open for rewriting, and
  // creates a new journal for its bytes from `offset` on.
  bool Begin(const char* target, File targetFile, std::uint64_t offset, Reason& reason);
  // The target, to read its old bytes from.
  File& target() { return targetFile_; }
  // Where the new bytes from the offset on go.
  File& content() { return journal_; }
  // Commits the journal and carries the change out.
  bool Finish(Reason& reason);

 private:
  void Discard();

  std::string target_;
  std::uint64_t offset_ = 0;
  File targetFile_;
  Folder folder_;
  std::string name_;  // the journal's, in folder_
  File journal_;
};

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
  bool RestoreBackup();
  bool RemoveLeftovers(Reason& reason);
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
  int lockFile_ = -1;
  int lockFolder_ = -1;
  std::string lockName_;
  std::string folder_;
#endif
  std::string target_;
  std::string readOnlyTarget_;
  std::string readOnlyNote_;
  Folder readOnlyFolder_;
  File readOnlyNoteFile_;
};

// Whether an interrupted change of the file at `target` waits to be finished:
// a committed journal for a file in its folder, beside it or in the running
// account's own folder. Takes no lock.
bool InterruptedChangePending(const char* target);

// Whether any file of the file layer's is left for the file at `target`: a
// journal, or a temporary file that an interrupted run may have left. Takes
// no lock.
bool LeftoversPresent(const char* target);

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
void SetHook(Hook hook, void* context);
// The folder Folder::Private gives; empty for the usual one.
void SetPrivateFolder(const std::string& path);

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

// Shared by the classes above.
namespace detail {
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
// A 64-bit hash of `text` (FNV-1a): the lock's name for a folder.
std::uint64_t NameHash(std::string_view text);
Reason LockBusyReason(const std::string& folder, unsigned waitMilliseconds);

// Per platform.
// The file that a target path stands for: on POSIX a link is replaced where it
// leads, keeping the link.
std::string ResolveTarget(const char* target);
// The temporary folder, whose leftovers of earlier versions the sweep covers;
// empty where the run must not trust what lies in it (an elevated run on
// Windows, whose %TEMP% the same person's unelevated programs share).
std::string TemporaryFolder();
bool RandomBytes(unsigned char* bytes, std::size_t count);
// Whether the last error of a failed creation says the name was taken, or
// that the folder cannot be written.
bool NameWasTaken();
bool FolderRefused();
// The folder candidates for Folder::Private, most wanted first.
std::vector<std::string> PrivateFolderCandidates();
// Whether two folder paths name the same folder as the lock sees it.
bool SameFolder(const std::string& a, const std::string& b);
// Flushes a change of the file's attributes (the read-only one) to disk.
bool FlushAttributes(const char* path);

// Shared.
// Whether a test's hook stops the run at `point` (see testing::SetHook), or
// stopped it already.
bool StopAt(testing::Point point, const Folder& folder, const std::string& name);
bool Stopped();
// Tells a test's change hook of `change`; false when the change must not be
// made (errno is then EIO).
bool MayChange(const testing::Change& change);
// Whether two identities, one recorded before a restart, name the same file.
bool SameFile(const FileIdentity& recorded, const FileIdentity& now);
// Where the seam points Folder::Private; empty when it does not.
std::string PrivateFolderForTesting();
}  // namespace detail

}  // namespace hostfs
