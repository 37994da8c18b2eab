/*
 * Turns the text of a stored list into checked names, and names back into text. ParseChoiceList
 * cuts lines, drops their comments and hands the rest to AddStoredName, which trims and checks.
 */
#include "settings/choice_store.h"

#include <algorithm>

#include "hosts/host_name.h"

bool AddStoredName(std::string_view entry, const std::string& where, std::vector<std::string>& names, Reason& reason) {
  const std::size_t first = entry.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return true;
  // `first` found a character, so the search from the end finds one too: in " a.example " they are
  // 1 and 9, a length of 9.
  entry = entry.substr(first, entry.find_last_not_of(" \t\r") + 1 - first);
  std::string name;
  Reason refusal;
  if (!CheckHostName(entry, name, refusal)) {
    reason = {ReasonKind::ChoiceNotAName, where, std::string(entry), {}};
    return false;
  }
  names.push_back(std::move(name));
  return true;
}

bool ParseChoiceList(std::string_view text, const std::string& where, std::vector<std::string>& names, Reason& reason) {
  names.clear();
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    // Blank and comment lines count too, so the number in a reason is the line's place in the
    // file.
    ++lineNumber;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!AddStoredName(line.substr(0, line.find('#')), where + ", line " + std::to_string(lineNumber), names, reason)) {
      return false;
    }
  }
  return true;
}

std::string ChoiceListText(ChoiceList list, const std::vector<std::string>& names) {
  std::string text = list == ChoiceList::Allow
                         ? "# Names Nimbrel leaves unblocked, with every name below them: one a line.\n"
                         : "# Names Nimbrel blocks beside its list: one a line.\n";
  for (const std::string& name : names) text += name + "\n";
  return text;
}
