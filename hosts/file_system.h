// The few file operations the hosts-file engine needs, on Win32 or POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hostfs {

// Owns an open file (a descriptor or a handle); closes it when it goes.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File OpenForReading(const char* path);
  // Opens for writing at the end, creating the file when it does not exist.
  static File OpenForAppending(const char* path);
  // Creates a new file; fails when anything, a link included, is at `path`.
  static File CreateNew(const char* path);

  bool IsOpen() const;
  // The count read, 0 at the end, -1 on an error.
  long long Read(char* buffer, std::size_t size);
  bool WriteAll(const char* data, std::size_t size);
  bool Size(std::uint64_t& size) const;
  bool Truncate(std::uint64_t size);
  // Flushes the file's data to the disk.
  bool Sync();
  // Closes now and tells whether that succeeded.
  bool Close();

 private:
#ifdef _WIN32
  using Handle = void*;
  static Handle InvalidHandle();
#else
  using Handle = int;
  static Handle InvalidHandle() { return -1; }
#endif
  friend class ReplacementFile;
  explicit File(Handle handle) : handle_(handle) {}
  Handle handle_ = InvalidHandle();
};

// A new file beside a target file, created exclusively under an unpredictable
// name, that is meant to replace the target in one step. Until then the target
// is untouched; a replacement file that is not put in place is deleted.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool Create(const char* target);
  File& file() { return file_; }
  // Flushes the new content to disk, gives it the target's attributes or
  // permissions and puts it in the target's place, so that a crash at any
  // moment leaves the old or the new target, never a mix.
  bool ReplaceTarget();

 private:
  // Per platform: the file a target path stands for, its folder, random
  // bytes for the name, and whether a failed creation found the name taken.
  static std::string ResolveTarget(const char* target);
  static std::string FolderOf(const std::string& path);
  static bool RandomBytes(unsigned char* bytes, std::size_t count);
  static bool NameWasTaken();
  void Discard();

  std::string target_;
  std::string path_;
  File file_;
};

}  // namespace hostfs
