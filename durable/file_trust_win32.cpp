// Whose files and folders the Windows file layer trusts: the running
// account's token, and the owner and DACL of what it finds.
#include "durable/file_trust_win32.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "durable/durable.h"
#include "durable/paths.h"
#include "durable/testing.h"
#include "platform/system_library.h"
#include "platform/win32_handles.h"

namespace hostfs {

namespace {

constexpr char kAdministrators[] = "S-1-5-32-544";
constexpr char kSystem[] = "S-1-5-18";
constexpr char kEveryone[] = "S-1-1-0";
// NT SERVICE\TrustedInstaller, which owns the system's own folders.
constexpr char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Any right that changes a file or folder or what is in it: writing, adding
// entries, extended attributes, attributes, deleting it or its entries, its
// DACL, its owner.
constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                      FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER;

constexpr SECURITY_INFORMATION kOwnerAndDacl = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

testing::SecurityLookup g_securityLookup = nullptr;

std::string SidText(PSID sid) {
  platform::LocalMemory<char*> text;
  return sid && ConvertSidToStringSidA(sid, text.Receive()) ? std::string(text.Get()) : std::string();
}

// "DOMAIN\name" where the system knows the account, else its SID.
std::string AccountName(PSID sid) {
  char name[256], domain[256];
  DWORD nameSize = sizeof name, domainSize = sizeof domain;
  SID_NAME_USE use;
  if (!sid || !LookupAccountSidA(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) return SidText(sid);
  return domain[0] ? std::string(domain) + "\\" + name : std::string(name);
}

// Whether `sid` may own or change what the run trusts: Administrators,
// SYSTEM, TrustedInstaller when `installer`, and the running account when it
// is not elevated.
bool Trusts(const std::string& sid, const win32::RunningAccount& account, bool installer) {
  return sid == kAdministrators || sid == kSystem || (installer && sid == kTrustedInstaller) ||
         ((!account.elevated || account.userIsAdministrators) && !account.user.empty() && sid == account.user);
}

// The account an ACE grants rights to, with the rights in `mask`; null for an
// ACE that grants nothing to the object itself (a denial, one that is only
// passed on to what is made inside).
PSID GrantedTo(const ACE_HEADER* ace, ACCESS_MASK& mask) {
  if (ace->AceFlags & INHERIT_ONLY_ACE) return nullptr;
  switch (ace->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(ace);
      mask = allowed->Mask;
      return const_cast<DWORD*>(&allowed->SidStart);
    }
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE: {
      // The SID follows the object type GUIDs that the flags say are present.
      const auto* allowed = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(ace);
      const BYTE* sid = reinterpret_cast<const BYTE*>(&allowed->ObjectType);
      if (allowed->Flags & ACE_OBJECT_TYPE_PRESENT) sid += sizeof(GUID);
      if (allowed->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) sid += sizeof(GUID);
      mask = allowed->Mask;
      return const_cast<BYTE*>(sid);
    }
    default:
      return nullptr;
  }
}

// Why the run must not trust what `descriptor` describes: its owner is not
// among those it trusts, or its DACL lets another account change it. Empty
// when neither.
Reason Distrust(const std::string& path, PSECURITY_DESCRIPTOR descriptor, const win32::RunningAccount& account,
                bool installerMayOwn) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
      !Trusts(SidText(owner), account, installerMayOwn)) {
    return {ReasonKind::FolderOwnedByAnother, path, AccountName(owner), {}};
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
    // No DACL lets everybody do anything.
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof everyone;
    const bool made = CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size);
    return {ReasonKind::FolderChangeableByAnother, path, made ? AccountName(everyone) : kEveryone, {}};
  }
  GENERIC_MAPPING fileRights{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    if (!GetAce(dacl, index, &ace)) return {ReasonKind::CannotRead, path, LastErrorText(), {}};
    ACCESS_MASK mask = 0;
    const PSID grantee = GrantedTo(static_cast<const ACE_HEADER*>(ace), mask);
    if (!grantee) continue;
    MapGenericMask(&mask, &fileRights);
    if ((mask & kChangeRights) && !Trusts(SidText(grantee), account, true)) {
      return {ReasonKind::FolderChangeableByAnother, path, AccountName(grantee), {}};
    }
  }
  return {};
}

// The owner and DACL of the open file or folder, as the system gives them or
// as the tests' seam stands in for them.
bool ReadSecurity(HANDLE handle, const std::string& path, platform::LocalMemory<PSECURITY_DESCRIPTOR>& descriptor) {
  const DWORD error =
      GetSecurityInfo(handle, SE_FILE_OBJECT, kOwnerAndDacl, nullptr, nullptr, nullptr, nullptr, descriptor.Receive());
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  if (!g_securityLookup) return true;
  platform::LocalMemory<char*> sddl;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.Get(), SDDL_REVISION_1, kOwnerAndDacl,
                                                            sddl.Receive(), nullptr)) {
    return false;
  }
  const std::string seen = g_securityLookup(path, sddl.Get());
  return ConvertStringSecurityDescriptorToSecurityDescriptorA(seen.c_str(), SDDL_REVISION_1, descriptor.Receive(),
                                                              nullptr) != FALSE;
}

// CSIDL_COMMON_APPDATA from System32's shell32.dll, loaded when needed: from
// the machine's settings, not from an environment the user may have set.
std::string CommonAppDataFolder() {
  using GetFolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  const platform::Library shell(platform::LoadSystemLibrary("shell32.dll"));
  const auto getFolderPath = platform::FindExport<GetFolderPathFunction>(shell.Get(), "SHGetFolderPathA");
  char folder[MAX_PATH];
  if (!getFolderPath || FAILED(getFolderPath(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return "";
  }
  return folder;
}

}  // namespace

namespace testing {
ScopedSecurityLookup::ScopedSecurityLookup(SecurityLookup lookup) : ScopedReplacement(g_securityLookup, lookup) {}
}  // namespace testing

namespace win32 {

RunningAccount TheRunningAccount() {
  RunningAccount account;
  platform::KernelHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) return account;
  alignas(TOKEN_USER) char user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  if (GetTokenInformation(token.Get(), TokenUser, user, sizeof user, &size)) {
    account.user = SidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid);
  }
  TOKEN_ELEVATION elevation{};
  const bool elevatedToken = GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
                             elevation.TokenIsElevated;
  BOOL administrator = FALSE;
  BYTE administrators[SECURITY_MAX_SID_SIZE];
  DWORD sidSize = sizeof administrators;
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize) &&
      !CheckTokenMembership(nullptr, administrators, &administrator)) {
    administrator = TRUE;  // unknown: the stricter rules
  }
  account.elevated = elevatedToken || administrator || account.user == kSystem || account.user.empty();
  // Where a test stands in for the look-up of owners and DACLs, it decides
  // what they are, under Wine too.
  account.userIsAdministrators =
      !g_securityLookup &&
      platform::FindExport<const char*(CDECL*)()>(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
  return account;
}

std::string OwnFileSecurity(const RunningAccount& account) {
  if (account.elevated) return "O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)";
  // A standard user could not open its own journal again otherwise.
  return "D:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FA;;;" + account.user + ")";
}

std::string PrivateFolderSecurity(const RunningAccount& account) {
  // Protected: nothing is inherited from %ProgramData%, where every user may
  // make folders of their own.
  if (account.elevated) return "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
  return OwnFileSecurity(account);
}

std::string UserTemporaryFolder() {
  char folder[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return ".";
  return std::string(folder, length);
}

std::string PrivateFolderPath(const RunningAccount& account) {
  if (!account.elevated) return JoinPath(UserTemporaryFolder(), "Nimbrel");
  const std::string common = CommonAppDataFolder();
  return common.empty() ? "" : JoinPath(common, "Nimbrel");
}

Reason JudgeFolder(const std::string& path, const RunningAccount& account, bool& isFolder) {
  isFolder = false;
  const platform::FileHandle folder(CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!folder || !GetFileInformationByHandle(folder.Get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  // A junction or link is never followed; whose it is is still worth saying.
  isFolder = !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  platform::LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  if (!ReadSecurity(folder.Get(), path, descriptor)) return LastErrorReason(ReasonKind::CannotRead, path);
  return Distrust(path, descriptor.Get(), account, true);
}

bool IsOwnFile(HANDLE file, const std::string& path, const RunningAccount& account) {
  platform::LocalMemory<PSECURITY_DESCRIPTOR> descriptor;
  return ReadSecurity(file, path, descriptor) && Distrust(path, descriptor.Get(), account, false).empty();
}

}  // namespace win32

}  // namespace hostfs
