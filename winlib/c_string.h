#pragma once
// Narrow text in the system code page, the string type the dialogs and controls
// pass around. A thin value type over std::string.

#include <windows.h>

#include <string>

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit like a C string
  CString(const char* text, int length) : m_text(text ? std::string(text, static_cast<size_t>(length)) : "") {}

  operator const char*() const { return m_text.c_str(); }  // NOLINT: passes straight to Win32 calls
  bool IsEmpty() const { return m_text.empty(); }

  // Loads string resource id from the application's resources; false (and empty) when missing.
  bool LoadString(UINT id);

  CString& operator=(const char* text) {
    m_text = text ? text : "";
    return *this;
  }

 private:
  std::string m_text;
};
