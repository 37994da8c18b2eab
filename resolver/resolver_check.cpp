/*
 * Picks a few host names, reads what a hosts file maps them to, asks the system's resolver for the
 * same names and judges whether the two agree. One row reader serves both the search for a name's
 * address and the search for section names; the built-in list fills up where the sections hold too
 * few. CheckResolver reads the file once, flushes the cache, then asks and judges in rounds until
 * the verdict is no longer DoesNotFollow or the patience runs out. Lookups go through one
 * replaceable function pointer, shared by all checks.
 */
#include "resolver/resolver_check.h"

#include <algorithm>

#include "durable/durable.h"
#include "hosts/ascii_case.h"
#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "resolver/dns_flush.h"
#include "resolver/hosts_path.h"
#include "resolver/resolver_lookup.h"

namespace {

resolver_testing::Lookup g_lookup = &AskSystemResolver;

constexpr unsigned kPatienceMilliseconds = 2000;
constexpr unsigned kAskAgainMilliseconds = 250;

// Calls `row` with the words of each line of a hosts file, comments left
// out, and with whether the line lies in a block section.
template <typename Row>
void ForEachRow(std::string_view text, Row row) {
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line without '\n' has end equal to the size; the min keeps remove_prefix within the
    // text.
    text.remove_prefix(std::min(end + 1, text.size()));
    // Markers are looked for before '#' cuts the line, so one written as a comment still counts. A
    // section without an end marker runs to the end of the text.
    if (ContainsIgnoringCase(line, kStartMarkerKey)) {
      inSection = true;
      continue;
    }
    if (ContainsIgnoringCase(line, kEndMarkerKey)) {
      inSection = false;
      continue;
    }
    line = line.substr(0, line.find('#'));
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
      at = line.find_first_not_of(" \t\r\v\f", at);
      if (at == std::string_view::npos) break;
      const std::size_t wordEnd = std::min(line.find_first_of(" \t\r\v\f", at), line.size());
      words.push_back(line.substr(at, wordEnd - at));
      at = wordEnd;
    }
    // A row needs an address and at least one name. When `row` returns false the whole walk ends,
    // not just this line.
    if (words.size() >= 2 && !row(words, inSection)) return;
  }
}

// The whole file; a missing one is empty.
bool ReadText(const char* hostsPath, std::string& text, Reason* whyNot) {
  text.clear();
  if (hostfs::IsMissing(hostsPath)) return true;
  hostfs::File file = hostfs::File::OpenForReading(hostsPath);
  char buffer[16384];
  long long count = 0;
  while (file.IsOpen() && (count = file.Read(buffer, sizeof buffer)) > 0) text.append(buffer, count);
  // Success is an open file whose last read gave 0, its end. A failed open or a negative count
  // goes on to the reason.
  if (file.IsOpen() && count == 0) return true;
  if (whyNot) *whyNot = file.failure();
  return false;
}

}  // namespace

namespace resolver_testing {
ScopedResolverLookup::ScopedResolverLookup(Lookup lookup) : ScopedReplacement(g_lookup, lookup) {}
}  // namespace resolver_testing

bool IsNullAddress(std::string_view address) { return address == "0.0.0.0" || address == "::"; }

ResolverVerdict JudgeName(const NameCheck& check) {
  // all_of is true for an empty list, so without this test a missing answer would pass for a null
  // one.
  if (check.answered.empty()) return ResolverVerdict::CannotTell;
  const bool allNull = std::all_of(check.answered.begin(), check.answered.end(),
                                   [](const std::string& address) { return IsNullAddress(address); });
  return allNull == IsNullAddress(check.fileAddress) ? ResolverVerdict::Follows : ResolverVerdict::DoesNotFollow;
}

ResolverVerdict JudgeNames(const std::vector<NameCheck>& checks) {
  ResolverVerdict verdict = ResolverVerdict::CannotTell;
  for (const NameCheck& check : checks) {
    const ResolverVerdict one = JudgeName(check);
    if (one == ResolverVerdict::DoesNotFollow) return one;
    if (one == ResolverVerdict::Follows) verdict = one;
  }
  return verdict;
}

std::string FileAddressOf(std::string_view hostsText, std::string_view name) {
  std::string address;
  ForEachRow(hostsText, [&](const std::vector<std::string_view>& words, bool) {
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (EqualsIgnoringAsciiCase(words[i], name)) {
        address = std::string(words[0]);
        return false;
      }
    }
    return true;
  });
  return address;
}

std::vector<std::string> SectionNames(std::string_view hostsText, std::size_t count) {
  std::vector<std::string> names;
  ForEachRow(hostsText, [&](const std::vector<std::string_view>& words, bool inSection) {
    // The count is tested for each name too, since one line may hold more than are wanted: with a
    // count of 2, a third name on the first line is not taken.
    for (std::size_t i = 1; inSection && i < words.size() && names.size() < count; ++i) {
      const auto same = [&](const std::string& known) { return EqualsIgnoringAsciiCase(known, words[i]); };
      if (std::none_of(names.begin(), names.end(), same)) names.emplace_back(words[i]);
    }
    return names.size() < count;
  });
  return names;
}

namespace {

// Adds names of the built-in list to `names` until a check has enough.
std::vector<std::string> FilledFromTheList(std::vector<std::string> names) {
  for (std::size_t row = 0; row < kBlockListRows && names.size() < kNamesChecked; ++row) {
    const std::string_view line = BlockList[row];
    // The name is what follows the first space; a row without one is taken whole, as npos + 1 is
    // 0.
    const std::string name(line.substr(line.find(' ') + 1));
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& known) { return EqualsIgnoringAsciiCase(known, name); })) {
      names.push_back(name);
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> NamesToCheckIn(std::string_view hostsText) {
  return FilledFromTheList(SectionNames(hostsText, kNamesChecked));
}

std::vector<std::string> NamesToCheckOfRows(const std::vector<std::string>& sectionRows) {
  std::vector<std::string> names;
  for (std::size_t row = 0; row < sectionRows.size() && names.size() < kNamesChecked; ++row) {
    const std::string& line = sectionRows[row];
    names.push_back(line.substr(line.find(' ') + 1));
  }
  return FilledFromTheList(names);
}

bool NamesToCheck(const char* hostsPath, std::vector<std::string>& names, Reason* whyNot) {
  std::string text;
  if (!ReadText(hostsPath, text, whyNot)) return false;
  names = NamesToCheckIn(text);
  return true;
}

bool CheckResolver(const char* hostsPath, const std::vector<std::string>& names, ResolverCheck& check, Reason* whyNot) {
  std::string text;
  if (!ReadText(hostsPath, text, whyNot)) return false;
  check.names.clear();
  for (const std::string& name : names) check.names.push_back({name, FileAddressOf(text, name), {}});
  // Flushed before the first question, so that an answer cached before the change is not judged
  // against the new text.
  FlushDnsResolverCache();
  // `waited` adds up the pauses alone, not the time lookups take: asked at 0, 250 and so on to
  // 2000, that is at most nine rounds and eight pauses. True means the check was made; the outcome
  // is in the verdict.
  for (unsigned waited = 0;; waited += kAskAgainMilliseconds) {
    for (NameCheck& name : check.names) name.answered = g_lookup(name.name);
    check.verdict = JudgeNames(check.names);
    if (check.verdict != ResolverVerdict::DoesNotFollow || waited >= kPatienceMilliseconds) return true;
    PauseBeforeAskingAgain(kAskAgainMilliseconds);
  }
}

bool IsSystemHostsFile(const char* hostsPath) {
  const std::string system = LocateHostsFile().path;
#ifdef _WIN32
  // The paths are compared as text, so `hostsPath` has to be spelled as LocateHostsFile gives it,
  // but for ASCII case here.
  return !system.empty() && EqualsIgnoringAsciiCase(system, hostsPath);
#else
  return system == hostsPath;
#endif
}

bool FlushAndCheckResolver(const char* hostsPath, const std::vector<std::string>& names, NameCheck& notFollowed) {
  // Done before `names` is looked at, so a change without names to ask for still gets its flush.
  FlushDnsResolverCache();
  ResolverCheck check;
  // An unreadable file also ends here as false, its reason dropped; `notFollowed` is written only
  // when the result is true.
  if (names.empty() || !CheckResolver(hostsPath, names, check) || check.verdict != ResolverVerdict::DoesNotFollow) {
    return false;
  }
  for (const NameCheck& name : check.names) {
    if (JudgeName(name) != ResolverVerdict::DoesNotFollow) continue;
    notFollowed = name;
    return true;
  }
  return false;
}
