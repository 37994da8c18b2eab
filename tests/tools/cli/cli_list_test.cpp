// `nimbrel-cli list`: the built-in list in the format named, and the usage on wrong arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/list_export.h"
#include "tests/support/run_cli.h"
#include "tools/cli/cli.h"

namespace {

using testing_cli::CliResult;
using testing_cli::RunCliWith;

TEST(CliList, PrintsTheListInTheFormatNamed) {
  const struct {
    std::vector<const char*> args;
    ListFormat format;
  } cases[] = {
      {{"list"}, ListFormat::Hosts},
      {{"list", "--format", "hosts"}, ListFormat::Hosts},
      {{"list", "--format", "domains"}, ListFormat::Domains},
      {{"list", "--format", "dnsmasq"}, ListFormat::Dnsmasq},
      {{"list", "--format", "unbound"}, ListFormat::Unbound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, kCliSuccess);
    EXPECT_EQ(result.out, ExportBlockList(c.format));
    EXPECT_EQ(result.err, "");
  }
}

TEST(CliList, WrongArgumentsPrintTheUsage) {
  const std::vector<std::vector<const char*>> cases = {
      {"list", "--format"},
      {"list", "--format", "bogus"},
      {"list", "--format", ""},
      {"list", "hosts"},
      {"list", "--format", "hosts", "x"},
      {"list", "-f", "hosts"},
      {"--hosts", "x", "list"},
      {"LIST"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliResult result = RunCliWith(args);
    EXPECT_EQ(result.code, kCliUsage);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]"), std::string::npos);
  }
}

}  // namespace
