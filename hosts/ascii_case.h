// Case folding of ASCII letters only: host names, the section markers and the
// toggle's caption compare alike whatever the locale.
#pragma once

#include <cstddef>
#include <string_view>

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` equals `other`, ignoring ASCII case on both sides.
constexpr bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view other) {
  if (text.size() != other.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ToLowerAscii(text[i]) != ToLowerAscii(other[i])) return false;
  }
  return true;
}
