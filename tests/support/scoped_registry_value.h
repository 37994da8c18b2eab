#pragma once
// A registry value set (or deleted) for the life of the object, then put back
// as it was, or deleted when there was none.
#include <windows.h>

#include <string>
#include <vector>

class ScopedRegistryValue {
 public:
  // A string value under HKEY_CURRENT_USER.
  ScopedRegistryValue(const char* subKey, const char* name, const std::string& data)
      : ScopedRegistryValue(HKEY_CURRENT_USER, subKey, name, REG_SZ, &data) {}
  // A value of type `type` under `root`; none while the object lives when `data` is null.
  ScopedRegistryValue(HKEY root, const char* subKey, const char* name, DWORD type, const std::string* data)
      : m_name(name) {
    if (::RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &m_key, nullptr) !=
        ERROR_SUCCESS) {
      m_key = nullptr;
      return;
    }
    DWORD size = 0;
    if (::RegQueryValueExA(m_key, name, nullptr, &m_previousType, nullptr, &size) == ERROR_SUCCESS) {
      m_previous.resize(size);
      m_hadPrevious =
          ::RegQueryValueExA(m_key, name, nullptr, &m_previousType, m_previous.data(), &size) == ERROR_SUCCESS;
      m_previous.resize(size);
    }
    if (!data) {
      const LONG deleted = ::RegDeleteValueA(m_key, name);
      m_set = deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
      return;
    }
    const DWORD bytes = type == REG_DWORD ? sizeof(DWORD) : static_cast<DWORD>(data->size() + 1);
    const DWORD number = type == REG_DWORD ? static_cast<DWORD>(std::stoul(*data)) : 0;
    const BYTE* value =
        type == REG_DWORD ? reinterpret_cast<const BYTE*>(&number) : reinterpret_cast<const BYTE*>(data->c_str());
    m_set = ::RegSetValueExA(m_key, name, 0, type, value, bytes) == ERROR_SUCCESS;
  }
  ~ScopedRegistryValue() {
    if (!m_key) return;
    if (m_hadPrevious)
      ::RegSetValueExA(m_key, m_name.c_str(), 0, m_previousType, m_previous.data(),
                       static_cast<DWORD>(m_previous.size()));
    else
      ::RegDeleteValueA(m_key, m_name.c_str());
    ::RegCloseKey(m_key);
  }
  ScopedRegistryValue(const ScopedRegistryValue&) = delete;
  ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

  bool IsSet() const { return m_set; }

 private:
  std::string m_name;
  HKEY m_key = nullptr;
  bool m_set = false;
  bool m_hadPrevious = false;
  DWORD m_previousType = REG_SZ;
  std::vector<BYTE> m_previous;
};
