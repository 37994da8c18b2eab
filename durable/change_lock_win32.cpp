// The change lock on Win32: a named mutex in a private namespace that only
// administrators can use.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <sddl.h>

#include <string>

#include "durable/change_lock.h"
#include "durable/internal.h"
#include "durable/security_attributes_win32.h"
#include "durable/wait.h"
#include "platform/system_library.h"
#include "platform/win32_handles.h"

namespace hostfs {

using namespace detail;

namespace {

// the same for every spelling of the folder's path that differs only in case.
std::string MutexNameFor(const std::string& folder, const char* prefix) {
  std::string path = FullFolderPath(folder);
  CharLowerBuffA(path.data(), static_cast<DWORD>(path.size()));
  // Sixteen lower-case hex digits, written out by hand: snprintf would bring
  // MinGW's whole printf (about 30 KB) into the programs.
  std::string name(prefix);
  unsigned long long hash = NameHash(path);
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

bool ChangeLock::MutexTraits::Close(Type mutex) { return platform::KernelHandleTraits::Close(mutex); }

void ChangeLock::Release() {
  if (mutex_) ReleaseMutex(mutex_.Get());
  mutex_.Close();
  // After the mutex: its name lives in the namespace.
  namespace_.Close();
}

bool ChangeLock::Acquire(const char* target, Reason& reason, unsigned waitMilliseconds) {
  const std::string folder = FolderOf(target);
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
      reason = LockBusyReason(folder, waitMilliseconds);
      return false;
    default:
      reason = LastErrorReason(ReasonKind::LockFailed, name);
      return false;
  }
  Release();
  mutex_ = std::move(mutex);
  namespace_ = std::move(lockNamespace);
  folder_ = folder;
  target_ = ResolveTarget(target);
  return FinishInterruptedChanges(target_, folder_, reason);
}

}  // namespace hostfs
