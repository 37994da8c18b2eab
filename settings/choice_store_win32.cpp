#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "platform/win32_handles.h"
#include "settings/choice_store.h"
#include "settings/policy_names.h"

namespace {

using platform::RegistryKey;

// Every key is read and written in the 64-bit view, where Group Policy writes
// on 64-bit Windows: a 32-bit program would otherwise see WOW6432Node.
constexpr REGSAM kView = KEY_WOW64_64KEY;

std::string PlaceOf(const char* key) { return std::string("HKLM\\") + key; }

bool Fail(LSTATUS status, const std::string& place, Reason& reason) {
  SetLastError(static_cast<DWORD>(status));
  reason = hostfs::LastErrorReason(ReasonKind::RegistryFailed, place);
  return false;
}

// Opens `key` for reading; a missing key is none, and no failure.
bool OpenToRead(const char* key, RegistryKey& opened, Reason& reason) {
  HKEY handle = nullptr;
  const LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | kView, &handle);
  if (status == ERROR_SUCCESS) opened = RegistryKey(handle);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND || Fail(status, PlaceOf(key), reason);
}

// The key of the computer's own choices, made where it is missing.
bool OpenOwnToWrite(RegistryKey& key, Reason& reason) {
  HKEY handle = nullptr;
  const LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMachineChoicesKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE | kView, nullptr, &handle, nullptr);
  if (status != ERROR_SUCCESS) return Fail(status, PlaceOf(kMachineChoicesKey), reason);
  key = RegistryKey(handle);
  return true;
}

// A value's type and bytes; false with the reason when it cannot be read,
// `found` false when it is missing.
bool ReadValue(HKEY key, const char* name, const std::string& place, DWORD& type, std::string& data, bool& found,
               Reason& reason) {
  found = false;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  // Read again while another writer makes it larger in between.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data.resize(size);
    status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      found = true;
      return true;
    }
  }
  return status == ERROR_FILE_NOT_FOUND || Fail(status, place, reason);
}

// The strings a REG_MULTI_SZ or REG_SZ value holds, empty ones left out.
bool StringsOf(DWORD type, const std::string& data, std::vector<std::string>& strings) {
  if (type != REG_MULTI_SZ && type != REG_SZ && type != REG_EXPAND_SZ) return false;
  for (std::size_t start = 0; start < data.size();) {
    const std::size_t end = std::min(data.find('\0', start), data.size());
    if (end > start) strings.emplace_back(data, start, end - start);
    if (type != REG_MULTI_SZ) break;
    start = end + 1;
  }
  return true;
}

bool WrongType(const std::string& place, Reason& reason) {
  reason = {ReasonKind::RegistryFailed, place, "The value is not of the type that Nimbrel reads there.", {}};
  return false;
}

// The machine's own list: the strings of one REG_MULTI_SZ value.
bool ReadOwnList(HKEY key, const char* value, std::vector<std::string>& names, Reason& reason) {
  names.clear();
  if (!key) return true;
  const std::string place = PlaceOf(kMachineChoicesKey) + "\\" + value;
  DWORD type = REG_NONE;
  std::string data;
  bool found = false;
  std::vector<std::string> entries;
  if (!ReadValue(key, value, place, type, data, found, reason)) return false;
  if (!found) return true;
  if (!StringsOf(type, data, entries)) return WrongType(place, reason);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!AddStoredName(entries[i], place + ", entry " + std::to_string(i + 1), names, reason)) return false;
  }
  return true;
}

// A policy's list, as Group Policy writes one: every value of the key is an
// entry, whatever its name.
bool ReadPolicyList(const char* keyName, std::vector<std::string>& names, Reason& reason) {
  names.clear();
  RegistryKey key;
  if (!OpenToRead(keyName, key, reason)) return false;
  if (!key) return true;
  for (DWORD index = 0;; ++index) {
    char valueName[256];
    DWORD nameLength = sizeof valueName;
    LSTATUS status = RegEnumValueA(key.Get(), index, valueName, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return true;
    // A name too long for a list's entry is no entry Group Policy writes; it is skipped.
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return Fail(status, PlaceOf(keyName), reason);
    const std::string place = PlaceOf(keyName) + ", value " + valueName;
    DWORD type = REG_NONE;
    std::string data;
    bool found = false;
    std::vector<std::string> entries;
    if (!ReadValue(key.Get(), valueName, place, type, data, found, reason)) return false;
    if (!found) continue;  // deleted meanwhile
    if (!StringsOf(type, data, entries)) return WrongType(place, reason);
    for (const std::string& entry : entries) {
      if (!AddStoredName(entry, place, names, reason)) return false;
    }
  }
}

// A policy's switch: `value` stays as it is where the value is missing.
bool ReadSwitch(HKEY key, const char* name, bool& value, Reason& reason) {
  if (!key) return true;
  const std::string place = PlaceOf(kPolicyKey) + "\\" + name;
  DWORD type = REG_NONE;
  std::string data;
  bool found = false;
  if (!ReadValue(key, name, place, type, data, found, reason)) return false;
  if (!found) return true;
  DWORD number = 0;
  if (type != REG_DWORD || data.size() != sizeof number) return WrongType(place, reason);
  std::copy(data.begin(), data.end(), reinterpret_cast<char*>(&number));
  value = number != 0;
  return true;
}

}  // namespace

bool RegistryChoiceStore::Load(StoredChoices& choices, Reason& reason) {
  choices = StoredChoices{};
  RegistryKey own, policy;
  return OpenToRead(kMachineChoicesKey, own, reason) && ReadOwnList(own.Get(), kAllowValue, choices.allowed, reason) &&
         ReadOwnList(own.Get(), kDenyValue, choices.denied, reason) &&
         ReadPolicyList(kPolicyAllowKey, choices.policyAllowed, reason) &&
         ReadPolicyList(kPolicyDenyKey, choices.policyDenied, reason) && OpenToRead(kPolicyKey, policy, reason) &&
         ReadSwitch(policy.Get(), kAllowLocalChoicesValue, choices.localChoicesCount, reason) &&
         ReadSwitch(policy.Get(), kKeepBlockedValue, choices.keepBlocked, reason);
}

bool RegistryChoiceStore::Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) {
  const char* value = list == ChoiceList::Allow ? kAllowValue : kDenyValue;
  const std::string place = PlaceOf(kMachineChoicesKey) + "\\" + value;
  RegistryKey key;
  if (!OpenOwnToWrite(key, reason)) return false;
  // One value holds the whole list, so one write replaces it: a reader sees
  // the old list or the new one. Each string ends with a NUL, the list with
  // one more.
  std::string data;
  for (const std::string& name : names) data.append(name).push_back('\0');
  data.push_back('\0');
  LSTATUS status = RegSetValueExA(key.Get(), value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size()));
  if (status != ERROR_SUCCESS) return Fail(status, place, reason);
  // Written to the disk before the hosts file follows it.
  status = RegFlushKey(key.Get());
  return status == ERROR_SUCCESS || Fail(status, place, reason);
}

std::string RegistryChoiceStore::PolicyPlace() const { return PlaceOf(kPolicyKey); }

bool RegistryChoiceStore::LoadPause(PendingPause& pause, Reason& reason) {
  pause = PendingPause{};
  RegistryKey own;
  if (!OpenToRead(kMachineChoicesKey, own, reason)) return false;
  if (!own) return true;
  const std::string place = PlaceOf(kMachineChoicesKey) + "\\" + kPauseValue;
  DWORD type = REG_NONE;
  std::string data;
  bool found = false;
  if (!ReadValue(own.Get(), kPauseValue, place, type, data, found, reason)) return false;
  if (!found) return true;
  if (type != REG_QWORD || data.size() != sizeof pause.endsAt) return WrongType(place, reason);
  std::copy(data.begin(), data.end(), reinterpret_cast<char*>(&pause.endsAt));
  return true;
}

bool RegistryChoiceStore::SavePause(const PendingPause& pause, Reason& reason) {
  const std::string place = PlaceOf(kMachineChoicesKey) + "\\" + kPauseValue;
  RegistryKey key;
  if (!OpenOwnToWrite(key, reason)) return false;
  LSTATUS status = ERROR_SUCCESS;
  if (pause.IsPending()) {
    status = RegSetValueExA(key.Get(), kPauseValue, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&pause.endsAt),
                            sizeof pause.endsAt);
  } else {
    status = RegDeleteValueA(key.Get(), kPauseValue);
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  if (status != ERROR_SUCCESS) return Fail(status, place, reason);
  status = RegFlushKey(key.Get());
  return status == ERROR_SUCCESS || Fail(status, place, reason);
}
