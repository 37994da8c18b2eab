/*
 * Checks a typed host name and hands back its lower-case form, or the reason for refusing it.
 * CheckNameToBlock runs CheckHostName first and then holds the lower-cased result against the
 * guarded domains. The checks stop at the first failure, so a name with several faults gets one
 * reason. The output name is written only on success, the reason only on refusal.
 */
#include "hosts/host_name.h"

#include <algorithm>

#include "hosts/ascii_case.h"

namespace {

constexpr std::size_t kLongestName = 253;
constexpr std::size_t kLongestLabel = 63;

// Microsoft's service domains that Defender's hosts-file detection guards:
// a hosts file that sends one of them, or a name below one, elsewhere is
// reset to its default content, which removes every block with it.
constexpr std::string_view kDefenderGuarded[] = {
    "microsoft.com",
    "windows.com",
    "windowsupdate.com",
    "live.com",
    "windowsazure.com",
    "msftncsi.com",
    "msftconnecttest.com",
    "vsgallery.com",
    "microsoft.com.akadns.net",
    "microsoft.com.nsatc.net",
    "windows.com.akadns.net",
};

// Returns false so that a check can fill in the reason and fail in one statement.
bool Refuse(Reason& reason, ReasonKind kind, std::string_view typed, std::string_view detail = {}) {
  reason = {kind, std::string(typed), std::string(detail), {}};
  return false;
}

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Dotted decimal IPv4 (only digits and dots), or IPv6 (hexadecimal digits,
// colons and dots, with at least one colon).
bool LooksLikeAddress(std::string_view lower) {
  if (lower.empty()) return false;
  const bool colon = lower.find(':') != std::string_view::npos;
  for (const char c : lower) {
    const bool decimal = (c >= '0' && c <= '9') || c == '.';
    // Letters a to f count only beside a colon: "fe80::1" looks like an address, "cafe.de" does
    // not. The form alone decides, so "1.2" is refused as well.
    if (!decimal && !(colon && ((c >= 'a' && c <= 'f') || c == ':'))) return false;
  }
  return true;
}

}  // namespace

bool IsSameOrBelow(std::string_view name, std::string_view parent) {
  if (name.size() < parent.size()) return false;
  const std::string_view tail = name.substr(name.size() - parent.size());
  if (!EqualsIgnoringAsciiCase(tail, parent)) return false;
  // The character before the tail must be a dot: "login.live.com" is below "live.com",
  // "notlive.com" is not.
  return name.size() == parent.size() || name[name.size() - parent.size() - 1] == '.';
}

bool CheckHostName(std::string_view typed, std::string& name, Reason& reason) {
  if (typed.empty()) return Refuse(reason, ReasonKind::NameEmpty, typed);
  if (typed.find_first_of(" \t\r\n\v\f") != std::string_view::npos) {
    return Refuse(reason, ReasonKind::NameHasSpace, typed);
  }
  if (typed.find('#') != std::string_view::npos) return Refuse(reason, ReasonKind::NameHasHash, typed);
  if (typed.find('*') != std::string_view::npos) return Refuse(reason, ReasonKind::NameIsWildcard, typed);
  std::string lower(typed);
  for (char& c : lower) c = ToLowerAscii(c);
  if (LooksLikeAddress(lower)) return Refuse(reason, ReasonKind::NameIsAddress, typed);
  for (const char c : lower) {
    // Where char is signed, bytes from 0x80 up are negative and would miss this test without the
    // cast.
    if (static_cast<unsigned char>(c) >= 0x80) return Refuse(reason, ReasonKind::NameNotAscii, typed);
    if (!IsLetterOrDigit(c) && c != '-' && c != '.') return Refuse(reason, ReasonKind::NameBadCharacter, typed);
  }
  // Must come before the label count, which would refuse plain "localhost" with a less exact
  // reason.
  if (lower == "localhost" || IsSameOrBelow(lower, "localhost")) {
    return Refuse(reason, ReasonKind::NameIsLocalhost, typed);
  }
  if (lower.size() > kLongestName) return Refuse(reason, ReasonKind::NameTooLong, typed);
  std::size_t labels = 0;
  // The <= gives a trailing dot its empty last label: "a.com." has size 6, start reaches 6 and the
  // name is refused. For "a.com" start goes 0, 2, 6 and two labels are counted.
  for (std::size_t start = 0; start <= lower.size(); ++labels) {
    const std::size_t dot = std::min(lower.find('.', start), lower.size());
    const std::string_view label = std::string_view(lower).substr(start, dot - start);
    if (label.empty()) return Refuse(reason, ReasonKind::NameEmptyLabel, typed);
    if (label.size() > kLongestLabel) return Refuse(reason, ReasonKind::NameLabelTooLong, typed);
    if (label.front() == '-' || label.back() == '-') return Refuse(reason, ReasonKind::NameHyphenAtEdge, typed);
    start = dot + 1;
  }
  if (labels < 2) return Refuse(reason, ReasonKind::NameOneLabel, typed);
  name = std::move(lower);
  return true;
}

bool CheckNameToBlock(std::string_view typed, std::string& name, Reason& reason) {
  std::string checked;
  if (!CheckHostName(typed, checked, reason)) return false;
  for (const std::string_view guarded : kDefenderGuarded) {
    if (IsSameOrBelow(checked, guarded)) return Refuse(reason, ReasonKind::NameDefenderResets, typed, guarded);
  }
  name = std::move(checked);
  return true;
}
