#include "hosts/choices.h"

#include <algorithm>
#include <string_view>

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

std::string_view ListRow(std::size_t index) { return BlockList[index]; }

// Adds `name` to the sorted `names` unless it is there; whether it was not.
bool InsertOnce(std::vector<std::string>& names, const std::string& name) {
  const auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at != names.end() && *at == name) return false;
  names.insert(at, name);
  return true;
}

}  // namespace

// Made on each call: a function-local static would need the thread-safe
// guard, which brings the threads library into the console program.
SectionList BuiltInSectionList() { return SectionList(BlockList, BlockList + kBlockListRows); }

bool IsAllowed(const Choices& choices, const std::string& name) {
  for (const Choice& allowed : choices.allowed) {
    if (IsSameOrBelow(name, allowed.name)) return true;
  }
  return false;
}

bool ListHasNameOrBelow(const std::string& name) {
  for (std::size_t i = 0; i < kBlockListRows; ++i) {
    if (IsSameOrBelow(NameOfRow(ListRow(i)), name)) return true;
  }
  return false;
}

bool ListHasName(const std::string& name) {
  for (std::size_t i = 0; i < kBlockListRows; ++i) {
    if (EqualsIgnoringAsciiCase(NameOfRow(ListRow(i)), name)) return true;
  }
  return false;
}

SectionList ComposeSectionRows(const Choices& choices) {
  SectionList rows;
  std::vector<std::string> written;  // sorted
  for (std::size_t i = 0; i < kBlockListRows; ++i) {
    const std::string name = Lower(NameOfRow(ListRow(i)));
    if (IsAllowed(choices, name)) continue;
    // The list's own repeats stand as they are; only denied names are kept from repeating it.
    InsertOnce(written, name);
    rows.emplace_back(ListRow(i));
  }
  for (const Choice& denied : choices.denied) {
    const std::string name = Lower(denied.name);
    if (IsAllowed(choices, name) || !InsertOnce(written, name)) continue;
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
    std::vector<std::string> seen;  // sorted
    for (const std::string& name : policy) {
      if (InsertOnce(seen, Lower(name))) into.push_back({Lower(name), ChoiceOrigin::Policy});
    }
    if (!localChoicesCount) return;
    for (const std::string& name : local) {
      if (InsertOnce(seen, Lower(name))) into.push_back({Lower(name), ChoiceOrigin::Local});
    }
  };
  gather(choices.allowed, policyAllowed, allowed);
  gather(choices.denied, policyDenied, denied);
  return choices;
}
