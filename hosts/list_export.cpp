#include "hosts/list_export.h"

#include <set>

#include "hosts/ascii_case.h"
#include "hosts/block_list.h"

namespace {

constexpr std::string_view kNullAddressPrefix = "0.0.0.0 ";

}  // namespace

bool ParseListFormat(std::string_view name, ListFormat& format) {
  constexpr struct {
    std::string_view name;
    ListFormat format;
  } kFormats[] = {
      {"hosts", ListFormat::Hosts},
      {"domains", ListFormat::Domains},
      {"dnsmasq", ListFormat::Dnsmasq},
      {"unbound", ListFormat::Unbound},
  };
  for (const auto& known : kFormats) {
    if (name == known.name) {
      format = known.format;
      return true;
    }
  }
  return false;
}

std::string ExportBlockList(ListFormat format, const SectionList& rows) {
  std::string text;
  if (format == ListFormat::Unbound) text += "server:\n";
  std::set<std::string> written;
  for (const std::string& row : rows) {
    const std::string_view line = row;
    if (format == ListFormat::Hosts) {
      text.append(line).append("\n");
      continue;
    }
    std::string name(line.substr(kNullAddressPrefix.size()));
    for (char& c : name) c = ToLowerAscii(c);
    if (!written.insert(name).second) continue;
    switch (format) {
      case ListFormat::Domains:
        text += name + "\n";
        break;
      case ListFormat::Dnsmasq:
        text += "address=/" + name + "/#\n";
        break;
      case ListFormat::Unbound:
        text += "local-zone: \"" + name + "\" always_null\n";
        break;
      case ListFormat::Hosts:
        break;
    }
  }
  return text;
}
