#include "hosts/choice_store.h"

#include "hosts/host_name.h"

bool ParseChoiceList(std::string_view text, const std::string& where, std::vector<std::string>& names, Reason& reason) {
  names.clear();
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    ++lineNumber;
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('#'));
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    std::string name;
    Reason refusal;
    if (!CheckHostName(line, name, refusal)) {
      reason = {ReasonKind::ChoiceNotAName, where + ", line " + std::to_string(lineNumber), std::string(line), {}};
      return false;
    }
    names.push_back(std::move(name));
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
