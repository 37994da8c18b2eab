#pragma once
// Registry values and keys set (or deleted) for the life of an object, then
// put back as they were. Keys are opened in the 64-bit view, where the programs read.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

class ScopedRegistryValue {
 public:
  // A string under HKEY_CURRENT_USER.
  ScopedRegistryValue(const char* subKey, const char* name, const std::string& data)
      : ScopedRegistryValue(HKEY_CURRENT_USER, subKey, name, REG_SZ, String(data)) {}
  // A value of any type below `root`; `bytes` as RegSetValueEx takes them
  // (Dword and Strings below make them).
  ScopedRegistryValue(HKEY root, const char* subKey, const char* name, DWORD type, const std::string& bytes)
      : ScopedRegistryValue(root, subKey, name, type, &bytes) {}
  // The same, or no value while the object lives when `bytes` is null.
  ScopedRegistryValue(HKEY root, const char* subKey, const char* name, DWORD type, const std::string* bytes)
      : m_name(name) {
    if (::RegCreateKeyExA(root, subKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                          &m_key, nullptr) != ERROR_SUCCESS) {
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
    if (!bytes) {
      const LONG deleted = ::RegDeleteValueA(m_key, name);
      m_set = deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
      return;
    }
    m_set = ::RegSetValueExA(m_key, name, 0, type, reinterpret_cast<const BYTE*>(bytes->data()),
                             static_cast<DWORD>(bytes->size())) == ERROR_SUCCESS;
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

  // The bytes of a REG_DWORD.
  static std::string Dword(DWORD value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); }
  // The bytes of a REG_SZ.
  static std::string String(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }
  // The bytes of a REG_MULTI_SZ: each string with its NUL, then one more.
  static std::string MultiString(const std::vector<std::string>& strings) {
    std::string bytes;
    for (const std::string& text : strings) bytes.append(text).push_back('\0');
    bytes.push_back('\0');
    return bytes;
  }

 private:
  std::string m_name;
  HKEY m_key = nullptr;
  bool m_set = false;
  bool m_hadPrevious = false;
  DWORD m_previousType = REG_SZ;
  std::vector<BYTE> m_previous;
};

// A key below HKEY_LOCAL_MACHINE deleted with everything below it, when the
// object is made and again when it goes: a test starts and leaves with none.
class ScopedAbsentKey {
 public:
  explicit ScopedAbsentKey(std::string subKey) : m_subKey(std::move(subKey)) { Delete(); }
  ~ScopedAbsentKey() { Delete(); }
  ScopedAbsentKey(const ScopedAbsentKey&) = delete;
  ScopedAbsentKey& operator=(const ScopedAbsentKey&) = delete;

  // Whether the key is gone (or was never there).
  bool Delete() const {
    const LSTATUS status = ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_subKey.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }

 private:
  std::string m_subKey;
};
