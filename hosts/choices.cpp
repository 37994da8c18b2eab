#include "hosts/choices.h"

#include <string_view>
#include <set>

#include "hosts/ascii_case.h"
#include "hosts/block_list.h"
#include "hosts/host_name.h"

namespace {

constexpr std::string_view kNullAddressPrefix = "0.0.0.0 ";

std::string_view NameOfRow(std::string_view row) {
  return row.substr(row.size() >= kNullAddressPrefix.size() ? kNullAddressPrefix.size() : row.size());
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

}  // namespace

const SectionList& BuiltInSectionList() {
  static const SectionList rows(BlockList, BlockList + kBlockListRows);
  return rows;
}

bool IsAllowed(const Choices& choices, const std::string& name) {
  for (const Choice& allowed : choices.allowed) {
    if (IsSameOrBelow(name, allowed.name)) return true;
  }
  return false;
}

bool ListHasNameOrBelow(const std::string& name) {
  for (const std::string& row : BuiltInSectionList()) {
    if (IsSameOrBelow(NameOfRow(row), name)) return true;
  }
  return false;
}

bool ListHasName(const std::string& name) {
  for (const std::string& row : BuiltInSectionList()) {
    if (EqualsIgnoringAsciiCase(NameOfRow(row), name)) return true;
  }
  return false;
}

SectionList ComposeSectionRows(const Choices& choices) {
  SectionList rows;
  std::set<std::string> written;
  for (const std::string& row : BuiltInSectionList()) {
    const std::string name = Lower(NameOfRow(row));
    if (IsAllowed(choices, name)) continue;
    // The list's own repeats stand as they are; only denied names are kept from repeating it.
    written.insert(name);
    rows.push_back(row);
  }
  for (const Choice& denied : choices.denied) {
    const std::string name = Lower(denied.name);
    if (IsAllowed(choices, name) || !written.insert(name).second) continue;
    rows.push_back(std::string(kNullAddressPrefix) + name);
  }
  return rows;
}

Choices StoredChoices::Effective() const {
  Choices choices;
  choices.keepBlocked = keepBlocked;
  choices.localChoicesCount = localChoicesCount;
  const auto gather = [this](std::vector<Choice>& into, const std::vector<std::string>& policy,
                             const std::vector<std::string>& local) {
    std::set<std::string> seen;
    for (const std::string& name : policy) {
      if (seen.insert(Lower(name)).second) into.push_back({Lower(name), ChoiceOrigin::Policy});
    }
    if (!localChoicesCount) return;
    for (const std::string& name : local) {
      if (seen.insert(Lower(name)).second) into.push_back({Lower(name), ChoiceOrigin::Local});
    }
  };
  gather(choices.allowed, policyAllowed, allowed);
  gather(choices.denied, policyDenied, denied);
  return choices;
}
