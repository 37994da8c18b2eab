// Folder on Win32: files made for their owner only, and the running
// account's own folder judged on every use.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <bcrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "durable/file_trust_win32.h"
#include "durable/folder.h"
#include "durable/internal.h"
#include "durable/security_attributes_win32.h"
#include "platform/system_library.h"
#include "platform/win32_handles.h"

namespace hostfs {

namespace detail {

// A folder's full path, without separators at its end (a drive's root keeps its own).
std::string FullFolderPath(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  std::string path = length > 0 && length < sizeof full ? std::string(full, length) : folder;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

std::string TemporaryFolder() {
  // The same person's unelevated programs write there too.
  return win32::TheRunningAccount().elevated ? "" : win32::UserTemporaryFolder();
}

namespace {

using OpenProviderFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using GenRandomFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
using CloseProviderFunction = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);

// A CNG algorithm provider, closed through the function found in the bcrypt.dll that opened it.
struct AlgorithmProviderTraits {
  using Type = BCRYPT_ALG_HANDLE;
  static Type Invalid() { return nullptr; }
  bool Close(Type handle) const { return BCRYPT_SUCCESS(close(handle, 0)); }
  CloseProviderFunction close;
};
using AlgorithmProvider = platform::UniqueHandle<AlgorithmProviderTraits>;

// False, with a failed NTSTATUS as the Windows error that LastErrorText reads.
bool FailWithStatus(NTSTATUS status) {
  using StatusToErrorFunction = ULONG(WINAPI*)(NTSTATUS);
  // ntdll is in every process.
  const auto toError =
      platform::FindExport<StatusToErrorFunction>(GetModuleHandleA("ntdll.dll"), "RtlNtStatusToDosError");
  SetLastError(toError ? toError(status) : ERROR_GEN_FAILURE);
  return false;
}

}  // namespace

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  // CNG's generator, looked up at run time, after the program has restricted
  // its DLLs to System32. Not advapi32's RtlGenRandom: that import is
  // forwarded to cryptbase.dll, no known system DLL, and a forwarded DLL loads
  // while the imports are resolved, before any restriction is in place.
  const platform::Library bcrypt(platform::LoadSystemLibrary("bcrypt.dll"));
  const auto open = platform::FindExport<OpenProviderFunction>(bcrypt.Get(), "BCryptOpenAlgorithmProvider");
  const auto generate = platform::FindExport<GenRandomFunction>(bcrypt.Get(), "BCryptGenRandom");
  const auto close = platform::FindExport<CloseProviderFunction>(bcrypt.Get(), "BCryptCloseAlgorithmProvider");
  if (!open || !generate || !close) return false;  // the loader's error stands
  // The random number provider rather than BCRYPT_USE_SYSTEM_PREFERRED_RNG, which Vista lacks.
  AlgorithmProvider provider(nullptr, AlgorithmProviderTraits{close});
  const NTSTATUS opened = open(provider.Receive(), BCRYPT_RNG_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(opened)) {
    provider.LetGo();  // nothing was opened
    return FailWithStatus(opened);
  }
  const NTSTATUS status = generate(provider.Get(), bytes, static_cast<ULONG>(count), 0);
  return BCRYPT_SUCCESS(status) || FailWithStatus(status);
}

bool NameWasTaken() {
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool FolderRefused() {
  const DWORD error = GetLastError();
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

std::vector<std::string> PrivateFolderCandidates() {
  const std::string path = win32::PrivateFolderPath(win32::TheRunningAccount());
  if (path.empty()) return {};
  return {path};
}

bool SameFolder(const std::string& a, const std::string& b) {
  return _stricmp(FullFolderPath(a).c_str(), FullFolderPath(b).c_str()) == 0;
}

}  // namespace detail

using namespace detail;

Folder::~Folder() = default;
Folder::Folder(Folder&& other) noexcept : path_(std::move(other.path_)), failure_(std::move(other.failure_)) {}
Folder& Folder::operator=(Folder&& other) noexcept {
  path_ = std::move(other.path_);
  failure_ = std::move(other.failure_);
  return *this;
}

Folder Folder::Open(const std::string& path) {
  Folder folder;
  if (IsFolder(path.c_str())) folder.path_ = path;
  return folder;
}

Folder Folder::Private(bool create) {
  Folder folder;
  const win32::RunningAccount account = win32::TheRunningAccount();
  const std::string forTesting = PrivateFolderForTesting();
  const std::string path = forTesting.empty() ? win32::PrivateFolderPath(account) : forTesting;
  if (path.empty()) return folder;
  if (create && !IsFolder(path.c_str())) {
    SecurityAttributes security(win32::PrivateFolderSecurity(account).c_str());
    if (security.get()) CreateDirectoryA(path.c_str(), security.get());
  }
  // On every use: whoever made it first, or changed it since, decides whether it is used.
  bool isFolder = false;
  folder.failure_ = win32::JudgeFolder(path, account, isFolder);
  if (isFolder && folder.failure_.empty()) folder.path_ = path;
  return folder;
}

bool Folder::IsOpen() const { return !path_.empty(); }

bool Folder::Trusted() const {
  bool isFolder = false;
  return IsOpen() && win32::JudgeFolder(path_, win32::TheRunningAccount(), isFolder).empty() && isFolder;
}

std::vector<std::string> Folder::Names() const {
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  const platform::FindHandle search(FindFirstFileA(JoinPath(path_, "*").c_str(), &entry));
  if (!search) return names;
  do {
    if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0) {
      names.push_back(entry.cFileName);
    }
  } while (FindNextFileA(search.Get(), &entry));
  return names;
}

File Folder::CreateNew(const std::string& name) const {
  const std::string path = JoinPath(path_, name);
  HANDLE created;
  DWORD error;
  {
    SecurityAttributes security(win32::OwnFileSecurity(win32::TheRunningAccount()).c_str());
    // CREATE_NEW fails on any existing name, a link or junction included. Only
    // deleting is shared, so that it can be renamed and deleted by name; no
    // sweep opens it meanwhile.
    created = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, security.get(),
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
  }
  // Callers tell a taken name by CreateFileA's error, not the descriptor's release.
  SetLastError(error);
  File file(created, path.c_str());
  if (!file.IsOpen()) file.Fail(ReasonKind::CannotCreate);
  return file;
}

File Folder::OpenOwn(const std::string& name, bool& busy, bool forChange) const {
  busy = false;
  const std::string path = JoinPath(path_, name);
  const DWORD access = forChange ? GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL : GENERIC_READ | READ_CONTROL;
  const DWORD share = forChange ? FILE_SHARE_DELETE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  File file(CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
            path.c_str());
  if (!file.IsOpen()) {
    busy = IsSharingError(GetLastError());
    file.Fail(ReasonKind::CannotRead);
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.handle_.Get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) || info.nNumberOfLinks != 1 ||
      GetFileType(file.handle_.Get()) != FILE_TYPE_DISK ||
      !win32::IsOwnFile(file.handle_.Get(), path, win32::TheRunningAccount())) {
    file.Close();
  }
  return file;
}

bool Folder::Rename(const std::string& from, const std::string& to) const {
  return MoveFileExA(JoinPath(path_, from).c_str(), JoinPath(path_, to).c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Folder::Remove(File& file, const std::string& name) const {
  // Deleted once the last handle goes: ours, which was opened sharing deletion.
  const bool removed = DeleteFileA(JoinPath(path_, name).c_str()) != FALSE;
  file.Close();
  return removed;
}

// NTFS writes renames and deletions through its own log, and the renames
// here ask to be written through.
bool Folder::Sync() const { return true; }

}  // namespace hostfs
