// Windows: the DNS Client reads the hosts file from the folder that
// Tcpip\Parameters' DataBasePath names. Tools and malware change that value,
// so it is read rather than assumed, and trusted only for a folder no account
// but the system's own and Administrators can change.
#include <windows.h>

#include <cstring>

#include "durable/durable.h"
#include "durable/file_trust_win32.h"
#include "durable/paths.h"
#include "platform/win32_handles.h"
#include "resolver/hosts_path.h"

namespace {

constexpr char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr char kDataBasePath[] = "DataBasePath";
constexpr char kDefaultRelativeFolder[] = "system32\\drivers\\etc";

std::string SystemWindowsFolder() {
  // The system's Windows folder: on a Remote Desktop server GetWindowsDirectoryA
  // answers a private folder of the user's own, which that user may fill.
  char folder[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryA(folder, sizeof folder);
  return length == 0 || length >= sizeof folder ? std::string() : std::string(folder, length);
}

// The value as text; false when it is missing. A value that is no string
// gives true and empty text with `wrongType` set.
bool ReadDataBasePath(std::string& value, bool& wrongType) {
  wrongType = false;
  platform::RegistryKey key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kParametersKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.Receive()) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key.Get(), kDataBasePath, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    wrongType = true;
    return true;
  }
  std::string text(size, '\0');
  if (RegQueryValueExA(key.Get(), kDataBasePath, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  text.resize(std::strlen(text.c_str()));  // the stored NUL, if any, and anything after it
  value = text;
  return true;
}

// Replaces %name% (any case) in `text` with `by`.
void ReplaceVariable(std::string& text, const char* name, const std::string& by) {
  const std::size_t length = std::strlen(name);
  for (std::size_t at = 0; (at = text.find('%', at)) != std::string::npos;) {
    const std::size_t close = at + 1 + length;
    if (close < text.size() && text[close] == '%' && _strnicmp(text.c_str() + at + 1, name, length) == 0) {
      text.replace(at, length + 2, by);
      at += by.size();
    } else {
      ++at;
    }
  }
}

// The value's variables expanded. The Windows folder is the system's own,
// whatever this process's environment says; other variables come from the
// environment, which the folder's trust check below then guards.
std::string Expand(std::string value, const std::string& windowsFolder) {
  ReplaceVariable(value, "SystemRoot", windowsFolder);
  ReplaceVariable(value, "windir", windowsFolder);
  char expanded[MAX_PATH * 2];
  const DWORD length = ExpandEnvironmentStringsA(value.c_str(), expanded, sizeof expanded);
  if (length > 0 && length <= sizeof expanded) value = expanded;
  while (value.size() > 3 && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  return value;
}

bool IsFullPath(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.rfind("\\\\", 0) == 0;
}

}  // namespace

HostsLocation LocateHostsFile() {
  const std::string windowsFolder = SystemWindowsFolder();
  if (windowsFolder.empty()) return {};
  const std::string defaultFolder = hostfs::JoinPath(windowsFolder, kDefaultRelativeFolder);
  HostsLocation location{hostfs::JoinPath(defaultFolder, "hosts"), {}};
  std::string value;
  bool wrongType = false;
  if (!ReadDataBasePath(value, wrongType)) return location;  // Windows' own default then too
  if (wrongType) {
    location.note = {ReasonKind::DataBaseUnusable, kDataBasePath, "the value is not text", {}};
    return location;
  }
  const std::string folder = Expand(value, windowsFolder);
  if (_stricmp(folder.c_str(), defaultFolder.c_str()) == 0) return location;
  if (!IsFullPath(folder)) {
    location.note = {ReasonKind::DataBaseUnusable, folder, "not a full path", {}};
    return location;
  }
  const std::string path = hostfs::JoinPath(folder, "hosts");
  if (path.size() >= kHostsPathSize) {
    location.note = {ReasonKind::DataBaseUnusable, folder, "longer than the hosts path may be", {}};
    return location;
  }
  // Trusted as an elevated run trusts: whoever runs this, the folder decides
  // where every run's change goes.
  hostfs::win32::RunningAccount account = hostfs::win32::TheRunningAccount();
  account.elevated = true;
  bool isFolder = false;
  const Reason distrust = hostfs::win32::JudgeFolder(folder, account, isFolder);
  if (!isFolder) {
    location.note = {ReasonKind::DataBaseNotFolder, folder, "", {}};
  } else if (distrust.kind == ReasonKind::FolderOwnedByAnother ||
             distrust.kind == ReasonKind::FolderChangeableByAnother) {
    location.note = {ReasonKind::DataBaseNotAdministratorsOnly, folder, distrust.detail, {}};
  } else if (!distrust.empty()) {
    location.note = {ReasonKind::DataBaseUnusable, folder, distrust.detail, {}};
  } else {
    location = {path, {ReasonKind::HostsFolderMoved, path, "", {}}};
  }
  return location;
}
