// File on Win32: handles opened with the sharing of the C runtime's files,
// retried while another program holds the file; the read-only attribute.
#include <windows.h>

#include <string>

#include "durable/file.h"
#include "durable/file_attributes.h"
#include "durable/internal.h"
#include "durable/wait.h"
#include "platform/win32_handles.h"

// Carries out the file layer's opens, reads, writes, seeks and flushes on Win32 handles. Open goes
// through a retry loop that waits out sharing conflicts, then turns away folders and devices; the
// other File methods work on the handle it leaves. A failed call is reported through Fail straight
// away, because the thread's last error that explains it is easily overwritten. The path helpers
// look attributes up afresh on each call and hold nothing open.
bool IsFileReadOnly(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

bool SetFileReadOnly(const char* path, bool bReadOnly) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // SetFileAttributesA replaces the whole set, so the other bits are carried over: hidden and
  // archive, 0x22, become 0x23 and go back to 0x22.
  const DWORD changed =
      bReadOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  return SetFileAttributesA(path, changed) != FALSE;
}

namespace hostfs {

namespace detail {

bool IsSharingError(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Tries at most kSharingRetries + 1 times, with a wait between tries. Any error but a sharing or
// lock violation ends the loop at once, and the last error is still that of the failed open when
// the caller gets the invalid handle.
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

// No link is resolved here: the path comes back as given.
std::string ResolveTarget(const char* target) { return target; }

bool FlushAttributes(const char*) { return true; }

bool SameFile(const FileIdentity& recorded, const FileIdentity& now) { return recorded == now; }

}  // namespace detail

using namespace detail;

std::string LastErrorText() {
  // Read first, since FormatMessageA may replace the last error. Inserts are ignored because no
  // arguments are passed for them.
  const DWORD error = GetLastError();
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' ')) --length;
  // Reached when the system has no text for the code, or only blanks: error 5 would then give
  // "Windows error 5."
  if (length == 0) return "Windows error " + std::to_string(error) + ".";
  return std::string(text, length);
}

// `otherwise` stands unless the last error names a more telling cause. The error is read again for
// the text, so nothing that changes it may come in between.
Reason LastErrorReason(ReasonKind otherwise, const std::string& path) {
  ReasonKind kind = otherwise;
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
      kind = ReasonKind::AccessDenied;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      kind = ReasonKind::DiskFull;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      kind = ReasonKind::FileInUse;
      break;
  }
  return {kind, path, LastErrorText(), {}};
}

// True only when the system says that the name or its path is not there. A look-up that fails
// otherwise, such as with access denied, gives false, so false does not prove that the file
// exists.
bool IsMissing(const char* path) {
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

File::Handle File::HandleTraits::Invalid() { return platform::FileHandleTraits::Invalid(); }
bool File::HandleTraits::Close(Handle handle) { return platform::FileHandleTraits::Close(handle); }

File File::Open(const char* path, Mode mode) {
  const DWORD access = mode == Mode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  // Others may go on reading and writing, as with the C runtime's files.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | (mode == Mode::Read ? FILE_SHARE_DELETE : 0);
  // OPEN_ALWAYS creates a missing file but keeps the contents of an existing one; nothing is cut
  // off here.
  const DWORD disposition = mode == Mode::CreateOrRewrite ? OPEN_ALWAYS : OPEN_EXISTING;
  File file(OpenRetryingWhileShared(path, access, share, disposition), path);
  if (!file.IsOpen()) {
    // IsFolder makes a system call that can overwrite the error of the failed open, so it is kept
    // and put back before Fail.
    const DWORD error = GetLastError();
    if (IsFolder(path)) {
      file.FailNotRegular();
    } else {
      SetLastError(error);
      file.Fail(mode == Mode::Read ? ReasonKind::CannotRead : ReasonKind::CannotWrite);
    }
  } else if (GetFileType(file.handle_.Get()) != FILE_TYPE_DISK) {
    // A device (NUL, CON, COM1) or a pipe opens like a file.
    file.Close();
    file.FailNotRegular();
  }
  return file;
}

// Opened without retries and with no sharing, so other opens for reading or writing fail while
// this handle is open.
File File::CreateNew(const char* path) {
  // CREATE_NEW fails on any existing name, a link or junction included.
  File file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
            path);
  if (!file.IsOpen()) file.Fail(ReasonKind::CannotCreate);
  return file;
}

bool File::IsOpen() const { return handle_.IsValid(); }

long long File::Read(char* buffer, std::size_t size) {
  DWORD count = 0;
  // ReadFile takes a 32-bit count, so one call asks for at most 1 GiB. The result may be less than
  // `size`, and 0 at the end of the file.
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(handle_.Get(), buffer, wanted, &count, nullptr)) {
    Fail(ReasonKind::CannotRead);
    return -1;
  }
  return count;
}

bool File::WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD count = 0;
    // A write that succeeds with no bytes counts as a failure, or the loop would never end. Chunks
    // written before a failure stay in the file.
    if (!WriteFile(handle_.Get(), data, wanted, &count, nullptr) || count == 0) {
      Fail(ReasonKind::CannotWrite);
      return false;
    }
    data += count;
    size -= count;
  }
  return true;
}

bool File::Size(std::uint64_t& size) {
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle_.Get(), &value)) {
    Fail(ReasonKind::CannotRead);
    return false;
  }
  size = static_cast<std::uint64_t>(value.QuadPart);
  return true;
}

bool File::Seek(std::uint64_t offset) {
  LARGE_INTEGER position;
  // An offset beyond the signed 64-bit range turns negative, which SetFilePointerEx refuses.
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (SetFilePointerEx(handle_.Get(), position, nullptr, FILE_BEGIN)) return true;
  Fail(ReasonKind::CannotRead);
  return false;
}

bool File::SeekToEnd() {
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(handle_.Get(), zero, nullptr, FILE_END)) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Truncate(std::uint64_t size) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends at the current position, so the move must come first; the
  // position stays at `size` afterwards.
  if (SetFilePointerEx(handle_.Get(), position, nullptr, FILE_BEGIN) && SetEndOfFile(handle_.Get())) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Sync() {
  // FlushFileBuffers needs a handle with write access, so this fails on a file opened with
  // Mode::Read.
  if (FlushFileBuffers(handle_.Get())) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Identity(FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_.Get(), &info)) {
    Fail(ReasonKind::CannotRead);
    return false;
  }
  // Volume serial number and both halves of the file index: two hard links to one file give equal
  // identities, which SameFile compares.
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

}  // namespace hostfs
