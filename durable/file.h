// A file the layer works on, owned by one object that closes it; failures
// come with a Reason: its kind, the path, and the system's own description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_handle.h"
#include "reasons/reason.h"

namespace hostfs {

// The system's description of the calling thread's last error.
std::string LastErrorText();

// The calling thread's last error on `path`: access denied, a full disk or a
// file in use by its kind, any other error as `otherwise`.
Reason LastErrorReason(ReasonKind otherwise, const std::string& path);

// True when nothing is at `path`; other errors (no right to look, say) are
// left to the operation that follows.
bool IsMissing(const char* path);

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

}  // namespace hostfs
