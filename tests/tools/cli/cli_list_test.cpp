// `nimbrel-cli list`: the built-in list in the format named, and what wrong arguments print.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/list_export.h"
#include "tests/support/run_cli.h"
#include "tools/cli/cli.h"

namespace {

using testing_cli::CliResult;
using testing_cli::RunCliWith;

// Feeds tables of argument lists to RunCliWith and checks the exit code, standard output and
// standard error of each run together. An accepted line must print exactly what ExportBlockList
// gives for its format, so the tests pin which format is chosen, and not the wording of the
// export. A refused line must leave standard output empty and put the complaint first on standard
// error, with the usage after it.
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
      // As people type them: in any case, the option first, joined by '='.
      {{"LIST"}, ListFormat::Hosts},
      {{"--format=dnsmasq", "List"}, ListFormat::Dnsmasq},
      {{"list", "--FORMAT", "Domains"}, ListFormat::Domains},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, kCliSuccess);
    EXPECT_EQ(result.out, ExportBlockList(c.format));
    EXPECT_EQ(result.err, "");
  }
}

// A wrong word is named on the first line, with the right one where it is
// close; the usage follows.
TEST(CliList, WrongArgumentsAreNamed) {
  // The full choice is expected where nothing close was typed: no value, bogus, or an empty value.
  // The word domain is one letter short of domains and gets that suggestion alone.
  const std::string formats = "hosts, domains, dnsmasq or unbound";
  const struct {
    std::vector<const char*> args;
    std::string says;
  } cases[] = {
      {{"list", "--format"}, "--format needs one of " + formats + " after it"},
      {{"list", "--format", "bogus"}, "unknown format 'bogus'; use " + formats},
      {{"list", "--format", "domain"}, "unknown format 'domain'; use domains"},
      {{"list", "--format="}, "unknown format ''; use " + formats},
      {{"list", "hosts"}, "unexpected 'hosts' after the command list"},
      {{"list", "--format", "hosts", "x"}, "unexpected 'x' after the command list"},
      {{"list", "-f", "hosts"}, "unknown option '-f'; use --format"},
      {{"--hosts", "x", "list"}, "--hosts is for status, block, unblock, refresh, verify, allow and deny, not list"},
      {{"--format=domains"}, "--format goes with list; use list --format domains"},
      {{"status", "--format", "hosts"}, "--format is for list only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, kCliUsage);
    EXPECT_EQ(result.out, "");
    // Without a newline find gives npos, and the whole text is compared.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "nimbrel-cli: " + c.says);
    // The match starts at the space before list because what precedes it in the usage differs by
    // platform.
    EXPECT_NE(result.err.find(" list [--built-in] [--format hosts|domains|dnsmasq|unbound]\n"), std::string::npos);
  }
}

}  // namespace
