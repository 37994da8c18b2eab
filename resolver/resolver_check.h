// Whether the system's resolver answers as the hosts file says: asked after
// every change of the system's hosts file, and by nimbrel-cli verify. A file
// nobody reads (DataBasePath moved it), a security program that put the file
// back, or another line for the same name all show here, and nowhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/scoped_replacement.h"
#include "reasons/reason.h"

// One name: what the hosts file maps it to, and what the resolver answered.
struct NameCheck {
  std::string name;
  // The address of the file's first line that names it; empty when none does.
  std::string fileAddress;
  // Numeric, each once, in the resolver's order; empty when it gave no answer.
  std::vector<std::string> answered;
};

enum class ResolverVerdict { Follows, DoesNotFollow, CannotTell };

// 0.0.0.0 or ::, as a block writes and a resolver answers it.
bool IsNullAddress(std::string_view address);

// A name the file sends to the null address is followed when every address
// answered is null; any other name when some address answered is not. A name
// without an answer tells nothing.
ResolverVerdict JudgeName(const NameCheck& check);
// DoesNotFollow when some name does not follow; else Follows when some name
// does; else (no answer at all) CannotTell.
ResolverVerdict JudgeNames(const std::vector<NameCheck>& checks);

// In the text of a hosts file: the address of the first line naming `name`
// (in any ASCII case), "" when none does; and the first `count` names of its
// block sections, each once.
std::string FileAddressOf(std::string_view hostsText, std::string_view name);
std::vector<std::string> SectionNames(std::string_view hostsText, std::size_t count);

// How many names a check asks for.
constexpr std::size_t kNamesChecked = 2;

// The names a check asks for: the first of the file's block sections; of the
// built-in list where it has none, or fewer. False, with the reason, when the
// file cannot be read (a missing file has no sections).
bool NamesToCheck(const char* hostsPath, std::vector<std::string>& names, Reason* whyNot = nullptr);
// The same, from a hosts file's text; and from the rows of the one section a
// block has just written.
std::vector<std::string> NamesToCheckIn(std::string_view hostsText);
std::vector<std::string> NamesToCheckOfRows(const std::vector<std::string>& sectionRows);

// Asks the system's resolver (getaddrinfo, both address families) for each
// of `names` and compares with what the file at `hostsPath` says. On Windows
// the resolver cache is flushed first; while the resolver does not follow,
// it is asked again every 250 ms for up to 2 s, the time the DNS Client takes
// to read a changed file. False, with the reason, when the file cannot be read.
struct ResolverCheck {
  std::vector<NameCheck> names;
  ResolverVerdict verdict = ResolverVerdict::CannotTell;
};
bool CheckResolver(const char* hostsPath, const std::vector<std::string>& names, ResolverCheck& check,
                   Reason* whyNot = nullptr);

// Whether `hostsPath` is the file the system's resolver reads, so that asking
// the resolver tells something about it.
bool IsSystemHostsFile(const char* hostsPath);

// What follows a change of the hosts file: the resolver's cache is flushed,
// so that the change does not wait for cached answers to expire; and, given
// `names` (for the system's hosts file only: see IsSystemHostsFile), the
// resolver is asked for them (CheckResolver). True when it does not answer
// some name as the file now says, the first such in `notFollowed`; false when
// it follows, cannot tell, or there are no names.
bool FlushAndCheckResolver(const char* hostsPath, const std::vector<std::string>& names, NameCheck& notFollowed);

// The system's answer for one name (resolver_lookup_*.cpp); tests replace it
// to give the verdicts a resolver under Wine cannot.
namespace resolver_testing {
using Lookup = std::vector<std::string> (*)(const std::string& name);
class ScopedResolverLookup : public platform::ScopedReplacement<Lookup> {
 public:
  explicit ScopedResolverLookup(Lookup lookup);
};
}  // namespace resolver_testing
