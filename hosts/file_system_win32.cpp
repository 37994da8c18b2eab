// The file layer on Win32: attributes through GetFileAttributesA and
// SetFileAttributesA, a file replaced with ReplaceFileA, which keeps the
// replaced file's attributes and security, and runs that take turns on a
// named mutex.
#include <windows.h>
// windows.h first: ntsecapi.h needs its types.
#include <ntsecapi.h>

#include <cstdio>

#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/hosts_path.h"
#include "hosts/wait.h"

namespace {

constexpr char kHostsRelativePath[] = "system32\\drivers\\etc\\hosts";

// Another program that holds a file without sharing it (a virus scanner, a
// backup, an editor saving) mostly lets go soon: try again for two seconds.
constexpr int kSharingRetries = 8;
constexpr DWORD kSharingRetryDelayMilliseconds = 250;

bool IsSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

HANDLE OpenRetryingWhileShared(const char* path, DWORD access, DWORD share, DWORD disposition) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE handle = CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE || attempt == kSharingRetries || !IsSharingError(GetLastError())) {
      return handle;
    }
    hostfs::Wait(nullptr, kSharingRetryDelayMilliseconds);
  }
}

bool IsFolder(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The name of the mutex for the hosts files in one folder: the same for
// every spelling of the folder's path that differs only in case.
std::string MutexNameFor(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  std::string path = length > 0 && length < sizeof full ? std::string(full, length) : folder;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  CharLowerBuffA(path.data(), static_cast<DWORD>(path.size()));
  std::uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  char name[64];
  std::snprintf(name, sizeof name, "Global\\nimbrel-hosts-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

void GetHostsFilePath(char (&szPath)[kHostsPathSize]) {
  char windowsFolder[256];
  const UINT length = GetWindowsDirectoryA(windowsFolder, sizeof windowsFolder);
  if (length == 0 || length >= sizeof windowsFolder) {
    szPath[0] = '\0';
    return;
  }
  std::snprintf(szPath, kHostsPathSize, "%s\\%s", windowsFolder, kHostsRelativePath);
}

bool IsFileReadOnly(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

bool SetFileReadOnly(const char* path, bool bReadOnly) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const DWORD changed =
      bReadOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesA(path, changed) != FALSE;
}

namespace hostfs {

std::string LastErrorText() {
  const DWORD error = GetLastError();
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  if (length == 0) return "Windows error " + std::to_string(error) + ".";
  return std::string(text, length);
}

bool IsMissing(const char* path) {
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

File::Handle File::InvalidHandle() { return INVALID_HANDLE_VALUE; }

File File::Open(const char* path, Mode mode) {
  const DWORD access = mode == Mode::Read     ? GENERIC_READ
                       : mode == Mode::Append ? GENERIC_READ | GENERIC_WRITE
                                              : GENERIC_WRITE;
  // Others may go on reading and writing, as with the C runtime's files.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (mode == Mode::Read ? FILE_SHARE_DELETE : 0);
  const DWORD disposition = mode == Mode::Append ? OPEN_ALWAYS : OPEN_EXISTING;
  File file(OpenRetryingWhileShared(path, access, share, disposition), path);
  if (!file.IsOpen()) {
    const DWORD error = GetLastError();
    if (IsFolder(path)) {
      file.FailNotRegular();
    } else {
      SetLastError(error);
      file.Fail(mode == Mode::Read ? "Cannot read" : "Cannot write");
    }
  } else if (GetFileType(file.handle_) != FILE_TYPE_DISK) {
    // A device (NUL, CON, COM1) or a pipe opens like a file.
    file.Close();
    file.FailNotRegular();
  }
  return file;
}

File File::CreateNew(const char* path) {
  // CREATE_NEW fails on any existing name, a link or junction included.
  File file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
            path);
  if (!file.IsOpen()) file.Fail("Cannot create");
  return file;
}

bool File::IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

long long File::Read(char* buffer, std::size_t size) {
  DWORD count = 0;
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle_, buffer, wanted, &count, nullptr)) {
    Fail("Cannot read");
    return -1;
  }
  return count;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD count = 0;
    if (!WriteFile(handle_, data, wanted, &count, nullptr) || count == 0) {
      Fail("Cannot write");
      return false;
    }
    data += count;
    size -= count;
  }
  return true;
}

bool File::Size(std::uint64_t& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle_, &value)) {
    Fail("Cannot read the size of");
    return false;
  }
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

bool File::Seek(std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) return true;
  Fail("Cannot read");
  return false;
}

bool File::SeekToEnd() {
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(handle_, zero, nullptr, FILE_END)) return true;
  Fail("Cannot write");
  return false;
}

bool File::Truncate(std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  if (SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN) && SetEndOfFile(handle_)) return true;
  Fail("Cannot write");
  return false;
}

bool File::Sync() {
  if (FlushFileBuffers(handle_)) return true;
  Fail("Cannot write");
  return false;
}

bool File::Close() {
  if (handle_ == INVALID_HANDLE_VALUE) return true;
  const BOOL closed = CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  if (closed) return true;
  Fail("Cannot write");
  return false;
}

namespace detail {

std::string ResolveTarget(const char* target) { return target; }

std::string TemporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return ".";
  return std::string(folder, length);
}

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  // advapi32's generator (SystemFunction036): advapi32 is a known system DLL,
  // so no copy beside the program can stand in for it.
  return RtlGenRandom(bytes, static_cast<ULONG>(count)) != FALSE;
}

bool NameWasTaken() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool FolderRefused() {
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), 0) != FALSE;
}

}  // namespace detail

bool ReplacementFile::TakeTargetMetadata() {
  // ReplaceFileA carries the attributes and the security descriptor over.
  return true;
}

bool ReplacementFile::ReplaceByName() {
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A file that another program holds without delete sharing cannot be
  // replaced. Ask first rather than let ReplaceFileA fail: some of its
  // implementations leave a temporary file of their own behind when it does.
  const HANDLE probe = OpenRetryingWhileShared(target_.c_str(), DELETE,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  // ReplaceFileA carries the attributes over itself, but not every
  // implementation does.
  SetFileAttributesA(path_.c_str(), attributes);
  if (ReplaceFileA(target_.c_str(), path_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  return false;
}

void ReplacementFile::Discard() {
  file_.Close();
  if (!path_.empty()) DeleteFileA(path_.c_str());
  path_.clear();
}

void ChangeLock::Release() {
  if (mutex_) {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  mutex_ = nullptr;
}

bool ChangeLock::Acquire(const char* target, std::string& reason, unsigned waitMilliseconds) {
  const std::string folder = detail::FolderOf(target);
  const std::string name = MutexNameFor(folder);
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  if (!mutex) {
    reason = "Cannot create the lock " + name + ": " + LastErrorText();
    return false;
  }
  switch (Wait(mutex, waitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner ended without letting go: the lock is ours now
      break;
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      reason = detail::LockBusyReason(folder, waitMilliseconds);
      return false;
    default:
      reason = "Cannot wait for the lock " + name + ": " + LastErrorText();
      CloseHandle(mutex);
      return false;
  }
  Release();
  mutex_ = mutex;
  folder_ = folder;
  RemoveLeftovers();
  return true;
}

void ChangeLock::RemoveLeftovers() {
  WIN32_FIND_DATAA entry;
  const HANDLE search = FindFirstFileA(detail::JoinPath(folder_, "~nimbrel-*.tmp").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Regular files only: a folder or a link (a reparse point) of that name stays.
    if (IsReplacementFileName(entry.cFileName) &&
        !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
      DeleteFileA(detail::JoinPath(folder_, entry.cFileName).c_str());
    }
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

}  // namespace hostfs
