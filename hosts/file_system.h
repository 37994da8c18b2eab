// The few file operations the hosts-file engine needs, on Win32 or POSIX.
// Failures come with a reason in words for the user: what was done, on which
// path, and the system's own description of what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostfs {

// How long a run waits for another run's change of the same hosts file.
constexpr unsigned kLockWaitMilliseconds = 5000;

// The system's description of the calling thread's last error.
std::string LastErrorText();

// True when nothing is at `path`; other errors (no right to look, say) are
// left to the operation that follows.
bool IsMissing(const char* path);

// Whether `name` is one that ReplacementFile gives its new files:
// "~nimbrel-", 24 lower-case hexadecimal digits, ".tmp".
bool IsReplacementFileName(std::string_view name);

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
  // For reading and for writing at the end, like the C runtime's "a+": creates
  // a missing file, and lets other programs read and write meanwhile.
  static File OpenForAppending(const char* path);
  // For writing over the content of an existing file.
  static File OpenForRewriting(const char* path);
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
  // Flushes the file's data to the disk.
  bool Sync();
  // Closes now and tells whether that succeeded.
  bool Close();

  // The first failure on this file, or of its opening, for the user.
  const std::string& failure() const { return failure_; }

 private:
#ifdef _WIN32
  using Handle = void*;
  static Handle InvalidHandle();
#else
  using Handle = int;
  static Handle InvalidHandle() { return -1; }
#endif
  friend class ReplacementFile;
  enum class Mode { Read, Append, Rewrite };
  File(Handle handle, const char* path) : handle_(handle), path_(path) {}
  // Per platform: the opens above but CreateNew.
  static File Open(const char* path, Mode mode);
  // Records `what` was tried on the path and the system's reason.
  void Fail(const char* what);
  void FailNotRegular();

  Handle handle_ = InvalidHandle();
  std::string path_;
  std::string failure_;
};

// Copies from the current position of `from` to `to` until the end of `from`
// or `limit` bytes: the count copied, or -1 (with the failure in the file).
long long CopyBytes(File& from, File& to, std::uint64_t limit);

// A new file that is to replace a target file, created exclusively under an
// unpredictable name: beside the target or, when the target's folder cannot
// be written, in the user's temporary folder. Until then the target is
// untouched; a new file that is not put in place is deleted.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool Create(const char* target, std::string& reason);
  File& file() { return file_; }
  // Flushes the new content to disk and puts it in the target's place by
  // name, in one step, with the target's owner, permissions, ACL, extended
  // attributes or Windows attributes and security: a crash at any moment
  // leaves the old or the new target. When the target cannot be replaced by
  // name (its folder is not writable, it is a mount point, another program
  // holds it without delete sharing), its own content is overwritten from the
  // new file; if that fails part-way, the new file is kept, and `reason`
  // names it.
  bool ReplaceTarget(std::string& reason);

 private:
  // Per platform.
  bool TakeTargetMetadata();
  bool ReplaceByName();
  void Discard();

  bool RewriteTargetInPlace(std::string& reason);
  void MoveOutOfCleanUpsWay();

  std::string target_;
  std::string path_;
  bool besideTarget_ = false;
  File file_;
};

// Makes the runs that change a hosts file take turns, across processes: the
// lock belongs to the file's folder (a named mutex in a namespace that only
// administrators can use on Windows, flock on the folder on POSIX). Once it
// holds the lock it deletes what interrupted runs left in the folder: regular
// files with a replacement file's name, never following a link. Released
// when it goes.
class ChangeLock {
 public:
  ChangeLock() = default;
  ~ChangeLock();
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;

  bool Acquire(const char* target, std::string& reason, unsigned waitMilliseconds = kLockWaitMilliseconds);

 private:
  void Release();
  void RemoveLeftovers();
#ifdef _WIN32
  void* mutex_ = nullptr;
  void* namespace_ = nullptr;  // the private namespace the mutex is named in
  std::string folder_;
#else
  int folder_ = -1;
#endif
};

// Shared by the classes above.
namespace detail {
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& folder, const std::string& name);
std::string LockBusyReason(const std::string& folder, unsigned waitMilliseconds);

// Per platform.
// The file that a target path stands for: on POSIX a link is replaced where it
// leads, keeping the link.
std::string ResolveTarget(const char* target);
std::string TemporaryFolder();
bool RandomBytes(unsigned char* bytes, std::size_t count);
// Whether the last error of a failed creation says the name was taken, or
// that the folder cannot be written.
bool NameWasTaken();
bool FolderRefused();
// Renames `from` to `to` unless something is at `to` already.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace hostfs
