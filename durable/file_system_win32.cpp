// The file layer on Win32: attributes through GetFileAttributesA and
// SetFileAttributesA, a file replaced with ReplaceFileA, which keeps the
// replaced file's attributes and security, and runs that take turns on a
// named mutex.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <bcrypt.h>
#include <sddl.h>

#include <cstring>
#include <utility>

#include "durable/file_attributes.h"
#include "durable/file_system.h"
#include "durable/file_trust_win32.h"
#include "durable/wait.h"
#include "platform/system_library.h"
#include "platform/win32_handles.h"

namespace {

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

// A folder's full path, without separators at its end (a drive's root keeps its own).
std::string FullFolderPath(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  std::string path = length > 0 && length < sizeof full ? std::string(full, length) : folder;
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  return path;
}

// The name of the mutex for the hosts files in one folder, below `prefix`:
// the same for every spelling of the folder's path that differs only in case.
std::string MutexNameFor(const std::string& folder, const char* prefix) {
  std::string path = FullFolderPath(folder);
  CharLowerBuffA(path.data(), static_cast<DWORD>(path.size()));
  // Sixteen lower-case hex digits, written out by hand: snprintf would bring
  // MinGW's whole printf (about 30 KB) into the programs.
  std::string name(prefix);
  unsigned long long hash = hostfs::detail::NameHash(path);
  char digits[17] = {};
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = "0123456789abcdef"[hash & 15];
  return name + digits;
}

// The lock's mutex lies in a private namespace whose boundary holds the
// Administrators group: only a process with that group in its token (an
// elevated administrator, SYSTEM) can create or open the namespace, so no
// other account can create the mutex first or hold it.
constexpr wchar_t kLockNamespace[] = L"nimbrel";
constexpr char kNamespacedMutexPrefix[] = "nimbrel\\hosts-";
// Where this account cannot use the namespace (a standard user, changing a
// hosts file of its own) or the system has none (Wine), the mutex is a
// global one: any account could take it first there, so it keeps clear of
// the name that earlier versions used and that anyone may still hold.
constexpr char kGlobalMutexPrefix[] = "Global\\nimbrel-lock-";
// Administrators and SYSTEM may do anything with the namespace and its
// mutex; nobody else anything.
constexpr char kAdministratorsOnly[] = "D:P(A;;GA;;;BA)(A;;GA;;;SY)";
// The global mutex: signed-in accounts may also wait on it and let it go.
constexpr char kAnyAccountMayWait[] = "D:P(A;;GA;;;BA)(A;;GA;;;SY)(A;;0x00100001;;;AU)";
// All that a run asks of a mutex that another account may have created:
// waiting on it and letting go of it.
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;
constexpr int kNamespaceAttempts = 8;

// A security descriptor made from its SDDL text, as security attributes.
class SecurityAttributes {
 public:
  explicit SecurityAttributes(const char* sddl) {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, descriptor_.Receive(), nullptr)) {
      attributes_.lpSecurityDescriptor = descriptor_.Get();
    }
  }
  SecurityAttributes(const SecurityAttributes&) = delete;
  SecurityAttributes& operator=(const SecurityAttributes&) = delete;
  // Null when the text could not be made into a descriptor.
  SECURITY_ATTRIBUTES* get() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  platform::LocalMemory<PSECURITY_DESCRIPTOR> descriptor_;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// kernel32's private namespace functions, looked up for each lock: the
// program still starts where they are missing (Wine).
struct NamespaceFunctions {
  HANDLE(WINAPI* createBoundaryDescriptor)(LPCWSTR, ULONG);
  BOOL(WINAPI* addSidToBoundaryDescriptor)(HANDLE*, PSID);
  VOID(WINAPI* deleteBoundaryDescriptor)(HANDLE);
  HANDLE(WINAPI* createPrivateNamespace)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
  HANDLE(WINAPI* openPrivateNamespace)(LPVOID, LPCWSTR);
  BOOLEAN(WINAPI* closePrivateNamespace)(HANDLE, ULONG);

  // Looked up on each use, so that no guarded static is needed (it would
  // bring the threads library into the programs). closePrivateNamespace is
  // null when any of them is missing.
  static NamespaceFunctions Load() {
    NamespaceFunctions f{};
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (Find(kernel, "CreateBoundaryDescriptorW", f.createBoundaryDescriptor) &&
        Find(kernel, "AddSIDToBoundaryDescriptor", f.addSidToBoundaryDescriptor) &&
        Find(kernel, "DeleteBoundaryDescriptor", f.deleteBoundaryDescriptor) &&
        Find(kernel, "CreatePrivateNamespaceW", f.createPrivateNamespace) &&
        Find(kernel, "OpenPrivateNamespaceW", f.openPrivateNamespace)) {
      Find(kernel, "ClosePrivateNamespace", f.closePrivateNamespace);
    } else {
      f.closePrivateNamespace = nullptr;
    }
    return f;
  }

 private:
  template <typename Function>
  static bool Find(HMODULE kernel, const char* name, Function& function) {
    function = platform::FindExport<Function>(kernel, name);
    return function != nullptr;
  }
};

// A boundary descriptor, deleted through the function that was found with the one that made it.
struct BoundaryDescriptorTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  bool Close(Type handle) const {
    functions->deleteBoundaryDescriptor(handle);
    return true;
  }
  const NamespaceFunctions* functions;
};
using BoundaryDescriptor = platform::UniqueHandle<BoundaryDescriptorTraits>;

// Adds the SID to the boundary; the function may move the descriptor, hence its address.
bool RequireSid(const NamespaceFunctions& functions, BoundaryDescriptor& boundary, PSID sid) {
  HANDLE moved = boundary.LetGo();
  const bool added = moved && functions.addSidToBoundaryDescriptor(&moved, sid);
  boundary = BoundaryDescriptor(moved, BoundaryDescriptorTraits{&functions});
  return added;
}

// Opens the lock's private namespace, creating it when no process has it
// open. Null, with the thread's last error, when it fails: ERROR_ACCESS_DENIED
// for an account without the Administrators group.
HANDLE OpenLockNamespace(const NamespaceFunctions& functions, SECURITY_ATTRIBUTES* security) {
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return nullptr;
  BoundaryDescriptor boundary(functions.createBoundaryDescriptor(kLockNamespace, 0),
                              BoundaryDescriptorTraits{&functions});
  if (!RequireSid(functions, boundary, administrators)) return nullptr;
  for (int attempt = 0; attempt < kNamespaceAttempts; ++attempt) {
    HANDLE opened = functions.createPrivateNamespace(security, boundary.Get(), kLockNamespace);
    if (opened || GetLastError() != ERROR_ALREADY_EXISTS) return opened;
    opened = functions.openPrivateNamespace(boundary.Get(), kLockNamespace);
    // Gone again between the two calls when its last holder closed it: create it anew.
    if (opened || (GetLastError() != ERROR_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)) return opened;
  }
  return nullptr;
}

}  // namespace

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
  const DWORD disposition = mode == Mode::CreateOrRewrite ? OPEN_ALWAYS : OPEN_EXISTING;
  File file(OpenRetryingWhileShared(path, access, share, disposition), path);
  if (!file.IsOpen()) {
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
  if (SetFilePointerEx(handle_.Get(), position, nullptr, FILE_BEGIN) && SetEndOfFile(handle_.Get())) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

bool File::Sync() {
  if (FlushFileBuffers(handle_.Get())) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

namespace detail {

std::string ResolveTarget(const char* target) { return target; }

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

// NTFS writes a change of attributes through its own log.
bool FlushAttributes(const char*) { return true; }

bool SameFile(const FileIdentity& recorded, const FileIdentity& now) { return recorded == now; }

}  // namespace detail

namespace {

// Renames, trying again for a while when another program holds a file.
bool MoveRetryingWhileShared(const std::string& from, const std::string& to, DWORD flags) {
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return true;
    if (attempt == kSharingRetries || !IsSharingError(GetLastError())) return false;
    hostfs::Wait(nullptr, kSharingRetryDelayMilliseconds);
  }
}

BOOL WINAPI SystemReplaceFile(const char* replaced, const char* replacement, const char* backup) {
  return ReplaceFileA(replaced, replacement, backup, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
}

hostfs::testing::ReplaceFileFunction g_replaceFile = SystemReplaceFile;

}  // namespace

namespace testing {
ScopedReplaceFile::ScopedReplaceFile(ReplaceFileFunction function) : ScopedReplacement(g_replaceFile, function) {}
}  // namespace testing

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
  const std::string forTesting = detail::PrivateFolderForTesting();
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
  const platform::FindHandle search(FindFirstFileA(detail::JoinPath(path_, "*").c_str(), &entry));
  if (!search) return names;
  do {
    if (std::strcmp(entry.cFileName, ".") != 0 && std::strcmp(entry.cFileName, "..") != 0) {
      names.push_back(entry.cFileName);
    }
  } while (FindNextFileA(search.Get(), &entry));
  return names;
}

File Folder::CreateNew(const std::string& name) const {
  const std::string path = detail::JoinPath(path_, name);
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
  const std::string path = detail::JoinPath(path_, name);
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
  return MoveFileExA(detail::JoinPath(path_, from).c_str(), detail::JoinPath(path_, to).c_str(),
                     MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Folder::Remove(File& file, const std::string& name) const {
  // Deleted once the last handle goes: ours, which was opened sharing deletion.
  const bool removed = DeleteFileA(detail::JoinPath(path_, name).c_str()) != FALSE;
  file.Close();
  return removed;
}

// NTFS writes renames and deletions through its own log, and the renames
// here ask to be written through.
bool Folder::Sync() const { return true; }

bool File::Identity(FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle_.Get(), &info)) {
    Fail(ReasonKind::CannotRead);
    return false;
  }
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

bool ReplacementFile::TakeTargetMetadata() {
  // ReplaceFileA carries the attributes and the security descriptor over.
  return true;
}

bool ReplacementFile::ReplaceByName() {
  const std::string path = detail::JoinPath(folder_.path(), name_);
  const DWORD attributes = GetFileAttributesA(target_.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A file that another program holds without delete sharing cannot be
  // replaced. Ask first rather than let ReplaceFileA fail: some of its
  // implementations leave a temporary file of their own behind when it does.
  platform::FileHandle probe(OpenRetryingWhileShared(target_.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                     OPEN_EXISTING));
  if (!probe) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool oneLink = GetFileInformationByHandle(probe.Get(), &info) && info.nNumberOfLinks == 1;
  probe.Close();
  // A file with more than one link is changed in place, for every link.
  FileIdentity own;
  if (!oneLink || !file_.Identity(own)) return false;
  // ReplaceFileA opens the new file itself.
  file_.Close();
  // ReplaceFileA carries the attributes over itself, but not every
  // implementation does.
  SetFileAttributesA(path.c_str(), attributes);
  // The old file goes to a name of its own, so that it is known where it is
  // should ReplaceFileA stop half-way; no sweep deletes that name.
  const std::string randomName = detail::NameOf(path);
  const std::string backup =
      detail::JoinPath(folder_.path(), randomName.substr(0, randomName.size() - 4) + ".old");  // ".tmp" off
  bool replaced = g_replaceFile(target_.c_str(), path.c_str(), backup.c_str()) != FALSE;
  if (!replaced && IsMissing(target_.c_str()) && !IsMissing(path.c_str())) {
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 (1177): the old file lives on as the
    // backup, the new one under its own name; without a backup name
    // ERROR_UNABLE_TO_MOVE_REPLACEMENT (1176) leaves no old file at all. Put
    // the new one in place; failing that, the old one back.
    replaced = MoveRetryingWhileShared(path, target_, 0);
    if (!replaced && !IsMissing(backup.c_str())) MoveRetryingWhileShared(backup, target_, 0);
    if (!replaced && IsMissing(target_.c_str())) {
      // Never discard the only copy of the new content while the hosts file
      // is missing: it goes to a name that no sweep deletes.
      const std::string kept = backup.substr(0, backup.size() - 4) + ".new";
      keptAfterFailure_ = MoveFileExA(path.c_str(), kept.c_str(), MOVEFILE_WRITE_THROUGH) ? kept : path;
      name_.clear();
      return false;
    }
  }
  if (!IsMissing(backup.c_str())) DeleteFileA(backup.c_str());
  if (replaced) return true;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Back to the new file for a rewrite in place: by name, so it must be the very file this run made.
  File again(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
             path.c_str());
  FileIdentity identity;
  if (again.IsOpen() && again.Identity(identity) && identity == own) file_ = std::move(again);
  return false;
}

void ReplacementFile::Discard() {
  const std::string path = name_.empty() ? "" : detail::JoinPath(folder_.path(), name_);
  // A run the seam stopped leaves everything as a kill would.
  if (!path.empty() && !detail::Stopped()) DeleteFileA(path.c_str());
  file_.Close();
  name_.clear();
}

bool ChangeLock::MutexTraits::Close(Type mutex) { return platform::KernelHandleTraits::Close(mutex); }

void ChangeLock::Release() {
  if (mutex_) ReleaseMutex(mutex_.Get());
  mutex_.Close();
  // After the mutex: its name lives in the namespace.
  namespace_.Close();
}

bool ChangeLock::Acquire(const char* target, Reason& reason, unsigned waitMilliseconds) {
  const std::string folder = detail::FolderOf(target);
  SecurityAttributes administratorsOnly(kAdministratorsOnly);
  SecurityAttributes anyAccountMayWait(kAnyAccountMayWait);
  if (!administratorsOnly.get() || !anyAccountMayWait.get()) {
    reason = LastErrorReason(ReasonKind::LockFailed, kAdministratorsOnly);
    return false;
  }
  const NamespaceFunctions functions = NamespaceFunctions::Load();
  const bool namespaces = functions.closePrivateNamespace != nullptr;
  decltype(namespace_) lockNamespace(namespaces ? OpenLockNamespace(functions, administratorsOnly.get()) : nullptr,
                                     NamespaceTraits{functions.closePrivateNamespace});
  if (namespaces && !lockNamespace.Get() && GetLastError() != ERROR_ACCESS_DENIED) {
    reason = LastErrorReason(ReasonKind::LockFailed, "nimbrel");
    return false;
  }
  const bool namespaced = lockNamespace.Get() != nullptr;
  const std::string name = MutexNameFor(folder, namespaced ? kNamespacedMutexPrefix : kGlobalMutexPrefix);
  // Opens the mutex when it exists, whichever account created it.
  decltype(mutex_) mutex(
      CreateMutexExA(namespaced ? administratorsOnly.get() : anyAccountMayWait.get(), name.c_str(), 0, kMutexAccess));
  if (!mutex) {
    reason = LastErrorReason(ReasonKind::LockFailed, name);
    return false;
  }
  switch (Wait(mutex.Get(), waitMilliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its last owner ended without letting go: the lock is ours now
      break;
    case WAIT_TIMEOUT:
      reason = detail::LockBusyReason(folder, waitMilliseconds);
      return false;
    default:
      reason = LastErrorReason(ReasonKind::LockFailed, name);
      return false;
  }
  Release();
  mutex_ = std::move(mutex);
  namespace_ = std::move(lockNamespace);
  folder_ = folder;
  target_ = detail::ResolveTarget(target);
  return RemoveLeftovers(reason);
}

}  // namespace hostfs
