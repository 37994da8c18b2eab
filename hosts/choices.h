// What a person (or an administrator's policy) chose beside the built-in
// list: names allowed, which the block section leaves out with every name
// below them, and names of their own to block, written after the list's rows.
#pragma once

#include <string>
#include <vector>

#include "reasons/reason.h"

// The rows a block writes between the markers, each "0.0.0.0 " and a name.
using SectionList = std::vector<std::string>;

// The built-in list's rows, as they stand and in table order.
SectionList BuiltInSectionList();

enum class ChoiceOrigin { Local, Policy };

struct Choice {
  std::string name;  // checked, lower case
  ChoiceOrigin origin = ChoiceOrigin::Local;
};

struct Choices {
  std::vector<Choice> allowed, denied;
  // Policy: an administrator keeps ads blocked; unblocking is refused.
  bool keepBlocked = false;
  // Policy: whether the machine's own choices count beside the policy's.
  bool localChoicesCount = true;
};

// Whether `name` is one of the allowed names or lies below one, ignoring ASCII case.
bool IsAllowed(const Choices& choices, const std::string& name);

// Whether the built-in list has a row for `name` or for a name below it:
// whether allowing `name` takes anything out of the section now.
bool ListHasNameOrBelow(const std::string& name);

// Whether the built-in list has a row for `name` itself.
bool ListHasName(const std::string& name);

// Where the choices are kept, and what an administrator's policy adds.
enum class ChoiceList { Allow, Deny };

struct StoredChoices {
  std::vector<std::string> allowed, denied;              // the machine's own
  std::vector<std::string> policyAllowed, policyDenied;  // an administrator's
  bool keepBlocked = false;
  bool localChoicesCount = true;

  std::vector<std::string>& Local(ChoiceList list) { return list == ChoiceList::Allow ? allowed : denied; }
  const std::vector<std::string>& Policy(ChoiceList list) const {
    return list == ChoiceList::Allow ? policyAllowed : policyDenied;
  }
  // The choices that count: the policy's entries, then the machine's own
  // where the policy lets them count, each name once.
  Choices Effective() const;
};

// The section's rows: the list's rows in order less every allowed name and
// everything below it, then each denied name that is not allowed, one row a
// name, none that the rows before hold already (ignoring ASCII case).
SectionList ComposeSectionRows(const Choices& choices);
