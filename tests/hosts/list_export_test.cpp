// The built-in list exported for network-wide blockers.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/ascii_case.h"
#include "hosts/block_list.h"
#include "hosts/list_export.h"
#include "hosts/section_stream.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Lower(std::string text) {
  for (char& c : text) c = ToLowerAscii(c);
  return text;
}

// The names the export must give: each row's name once, lower-cased, in the
// order of its first row.
std::vector<std::string> DistinctNames() {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (std::size_t row = 0; row < kBlockListRows; ++row) {
    const std::string name = Lower(std::string(BlockList[row]).substr(8));
    if (seen.insert(name).second) names.push_back(name);
  }
  return names;
}

TEST(ListExport, HostsFormatIsTheRowsABlockWrites) {
  const std::string text = ExportBlockList(ListFormat::Hosts);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);

  std::vector<std::string> sectionRows;
  for (const std::string& line : Lines(BlockSectionText(LineEnds::Lf))) {
    if (line.rfind("0.0.0.0 ", 0) == 0) sectionRows.push_back(line);
  }
  ASSERT_EQ(sectionRows.size(), kBlockListRows);
  EXPECT_EQ(Lines(text), sectionRows);
}

TEST(ListExport, NetworkFormatsGiveEachNameOnceInLowerCase) {
  const std::vector<std::string> names = DistinctNames();
  ASSERT_EQ(names.size(), kBlockListRows) << "every row names a host of its own";

  const struct {
    ListFormat format;
    const char* header;
    std::string before, after;
  } formats[] = {
      {ListFormat::Domains, nullptr, "", ""},
      {ListFormat::Dnsmasq, nullptr, "address=/", "/#"},
      {ListFormat::Unbound, "server:", "local-zone: \"", "\" always_null"},
  };
  for (const auto& want : formats) {
    SCOPED_TRACE(static_cast<int>(want.format));
    std::vector<std::string> expected;
    if (want.header) expected.push_back(want.header);
    for (const std::string& name : names) expected.push_back(want.before + name + want.after);
    const std::string text = ExportBlockList(want.format);
    EXPECT_EQ(Lines(text), expected);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
  }
}

TEST(ListExport, FormatNames) {
  const struct {
    const char* name;
    bool known;
    ListFormat format;
  } cases[] = {
      {"hosts", true, ListFormat::Hosts},     {"domains", true, ListFormat::Domains},
      {"dnsmasq", true, ListFormat::Dnsmasq}, {"unbound", true, ListFormat::Unbound},
      {"", false, ListFormat::Hosts},         {"Hosts", false, ListFormat::Hosts},
      {"host", false, ListFormat::Hosts},     {"unbound ", false, ListFormat::Hosts},
      {"hostsx", false, ListFormat::Hosts},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFormat format = ListFormat::Hosts;
    EXPECT_EQ(ParseListFormat(c.name, format), c.known);
    if (c.known) {
      EXPECT_EQ(format, c.format);
    }
  }
}

}  // namespace
