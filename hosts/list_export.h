// The built-in block list in the forms that blockers serving a whole network
// load: a hosts file, a plain list of names, dnsmasq and unbound settings.
#pragma once

#include <string>
#include <string_view>

#include "hosts/choices.h"

enum class ListFormat { Hosts, Domains, Dnsmasq, Unbound };

// The format named on the command line: "hosts", "domains", "dnsmasq" or
// "unbound", exactly. False for any other text.
bool ParseListFormat(std::string_view name, ListFormat& format);

// The rows (the built-in list's unless others are given) as text, every line
// ended by "\n":
//  - Hosts: the rows a block writes, "0.0.0.0 name", as they stand and in
//    order;
//  - Domains: one name a line;
//  - Dnsmasq: "address=/name/#" a line: the null address for A and AAAA
//    alike ("/0.0.0.0" would answer A only and forward AAAA upstream);
//  - Unbound: a "server:" line, then `local-zone: "name" always_null` a line.
// The last three give each name once, in lower case, in the order of its first
// row: names are compared ignoring case, and unbound warns about repeats.
std::string ExportBlockList(ListFormat format, const SectionList& rows = BuiltInSectionList());
