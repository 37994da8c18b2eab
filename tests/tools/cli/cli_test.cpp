// nimbrel-cli's arguments, output streams and exit codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/block_command.h"
#include "hosts/block_list.h"
#include "hosts/hosts_path.h"
#include "hosts/section_stream.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

using testing_cli::CliResult;
using testing_cli::RunCliWith;

const std::string kNotBlocked = "The hosts file is not blocked, so it stays as it is.\n";
const std::string kAlreadyCurrent =
    "The block section already holds this version's list, so the hosts file stays as it is.\n";

const std::string kUsage =
    "usage: nimbrel-cli [--hosts PATH] status|block|unblock|refresh\n"
    "       nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]\n"
    "       nimbrel-cli --version|--help\n";

TEST(Cli, WrongArgumentsPrintTheUsage) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"bogus"},
      {"--hosts"},
      {"--hosts", "x"},
      {"--hosts", "", "status"},
      {"status", "extra"},
      {"--hosts", "x", "block", "extra"},
      {"status", "--hosts", "x"},
      {"BLOCK"},
      {"refresh", "extra"},
      {"--version", "status"},
      {"--hosts", "x", "--help"},
      {"-?"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliResult result = RunCliWith(args);
    EXPECT_EQ(result.code, kCliUsage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
  }
}

TEST(Cli, VersionAndHelpGoToStandardOutput) {
  const CliResult version = RunCliWith({"--version"});
  EXPECT_EQ(version.code, kCliSuccess);
  EXPECT_EQ(version.out, "nimbrel-cli " NIMBREL_CLI_VERSION "\n");
  EXPECT_EQ(version.err, "");
  for (const char* help : {"--help", "/?"}) {
    SCOPED_TRACE(help);
    const CliResult result = RunCliWith({help});
    EXPECT_EQ(result.code, kCliSuccess);
    EXPECT_EQ(result.out.substr(0, kUsage.size()), kUsage);
    EXPECT_NE(result.out.find("4 blocked with a\nsection that differs"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST(Cli, StatusBlockAndUnblock) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  const char* path = hosts.c_str();
  const std::string blocked = std::string(kBlockSucceededText) + "\n";
  const std::string unblocked = std::string(kUnblockSucceededText) + "\n";

  const struct {
    const char* command;
    int code;
    std::string out, err;
  } steps[] = {
      {"status", kCliUnblocked, "UNBLOCKED\n", ""}, {"block", kCliSuccess, blocked, ""},
      {"status", kCliSuccess, "BLOCKED\n", ""},     {"block", kCliSuccess, blocked, ""},
      {"unblock", kCliSuccess, unblocked, ""},      {"status", kCliUnblocked, "UNBLOCKED\n", ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    const CliResult result = RunCliWith({"--hosts", path, step.command});
    EXPECT_EQ(result.code, step.code);
    EXPECT_EQ(result.out, step.out);
    EXPECT_EQ(result.err, step.err);
  }
  // Two blocks and an unblock give the file back as it was.
  EXPECT_EQ(testing_files::ReadBytes(hosts), Stored("127.0.0.1 localhost\n"));
}

// The section as a block writes it, and an older list: the same rows but
// the first `replaced`, and as many that the list no longer holds.
std::string CurrentSection() { return BlockSectionText(LineEnds::Lf); }
std::string OlderSection(std::size_t replaced = 1) {
  std::string text = std::string("\n") + kStartMarker + "\n\n";
  for (std::size_t row = 0; row < replaced; ++row) text += "0.0.0.0 retired" + std::to_string(row) + ".example\n";
  for (std::size_t row = replaced; row < kBlockListRows; ++row) text += std::string(BlockList[row]) + "\n";
  return text + "\n" + kEndMarker + "\n";
}

// The exit code tells the state; the first line stays BLOCKED or UNBLOCKED.
TEST(Cli, StatusExitCodeTellsTheState) {
  const std::string localhost = "127.0.0.1 localhost\n";
  const std::string outdated =
      "BLOCKED\nThe block section differs from this version's list. One of the list's 207 rows is missing. One row "
      "is not in the list. Run refresh to put this version's list in place.\n";
  const struct {
    const char* name;
    std::string stored;
    int code;
    std::string out;
  } cases[] = {
      {"no section", Stored(localhost), kCliUnblocked, "UNBLOCKED\n"},
      {"this version's list", Stored(localhost + CurrentSection()), kCliSuccess, "BLOCKED\n"},
      {"an older list", Stored(localhost + OlderSection()), kCliOutdated, outdated},
      {"a list older still", Stored(localhost + OlderSection(3)), kCliOutdated,
       "BLOCKED\nThe block section differs from this version's list. 3 of the list's 207 rows are missing. 3 rows are "
       "not in the list. Run refresh to put this version's list in place.\n"},
      {"no end marker", Stored(localhost + CurrentSection().substr(0, CurrentSection().rfind(kEndMarker))),
       kCliOutdated,
       "BLOCKED\nThe block section differs from this version's list. The section has no end marker. Run refresh to "
       "put this version's list in place.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.stored);
    const CliResult result = RunCliWith({"--hosts", hosts.c_str(), "status"});
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

// Refresh blocks where the file is blocked with other rows, and changes not a
// byte of any other file.
TEST(Cli, RefreshRenewsAnOutdatedSectionOnly) {
  const std::string before = "127.0.0.1 localhost\n";
  const std::string after = "# the user's line\n";
  const struct {
    const char* name;
    std::string stored, out;
    int statusAfter;
  } cases[] = {
      {"unblocked", Stored(before + after), kNotBlocked, kCliUnblocked},
      {"this version's list", Stored(before + CurrentSection() + after), kAlreadyCurrent, kCliSuccess},
      {"an older list", Stored(before + OlderSection() + after), std::string(kBlockSucceededText) + "\n", kCliSuccess},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.stored);
    const CliResult result = RunCliWith({"--hosts", hosts.c_str(), "refresh"});
    EXPECT_EQ(result.code, kCliSuccess);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    const std::string stored = testing_files::ReadBytes(hosts);
    if (c.out == kNotBlocked || c.out == kAlreadyCurrent) {
      EXPECT_EQ(stored, c.stored);
    } else {
      // The new section in place of the old, the user's lines kept.
      EXPECT_EQ(stored.find("retired.example"), std::string::npos);
      EXPECT_EQ(stored.rfind(Stored(before), 0), 0u);
      EXPECT_NE(stored.find(Stored(after)), std::string::npos);
    }
    EXPECT_EQ(RunCliWith({"--hosts", hosts.c_str(), "status"}).code, c.statusAfter);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

// A failure prints the command's message and, after an empty line, the
// reason; `status` prints the reason alone. A missing file is unblocked.
TEST(Cli, FailuresGoToStandardErrorWithTheirReason) {
  TempFolder folder;
  const std::string missing = folder.File("missing");
  const std::string inMissingFolder = folder.File("missing/hosts");
  const std::string tooLong = folder.File(std::string(kHostsPathSize, 'x'));
  const std::string blockFailed = std::string(kBlockFailedText) + "\n\n";
  const std::string unblockFailed = std::string(kUnblockFailedText) + "\n\n";
  const std::string tooLongReason =
      "The hosts path is too long. Give a path of at most 511 characters. (" + tooLong + ")\n";
  const struct {
    const char* name;
    std::string hosts;
    const char* command;
    int code;
    std::string out, errStart, errHolds;
  } cases[] = {
      {"status of a missing file", missing, "status", kCliUnblocked, "UNBLOCKED\n", "", ""},
      {"refresh of a missing file", missing, "refresh", kCliSuccess, kNotBlocked, "", ""},
      {"unblock of a missing file", missing, "unblock", kCliFailure, "", unblockFailed, missing},
      {"block in a missing folder", inMissingFolder, "block", kCliFailure, "", blockFailed, folder.File("missing")},
      {"status, path too long", tooLong, "status", kCliFailure, "", tooLongReason, ""},
      {"block, path too long", tooLong, "block", kCliFailure, "", blockFailed + tooLongReason, ""},
      {"unblock, path too long", tooLong, "unblock", kCliFailure, "", unblockFailed + tooLongReason, ""},
      {"refresh, path too long", tooLong, "refresh", kCliFailure, "", blockFailed + tooLongReason, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult result = RunCliWith({"--hosts", c.hosts.c_str(), c.command});
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.substr(0, c.errStart.size()), c.errStart) << result.err;
    EXPECT_NE(result.err.find(c.errHolds), std::string::npos) << result.err;
    if (c.errStart.empty()) {
      EXPECT_EQ(result.err, "");
    }
  }
}

// A folder, a FIFO or a device is refused at once, by every command, with
// the reason, and nothing is created.
TEST(Cli, WhatIsNotARegularFileIsRefusedAtOnce) {
  TempFolder folder;
  std::vector<std::string> paths = {folder.path().string()};
#ifdef _WIN32
  paths.push_back("NUL");
#else
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  paths.insert(paths.end(), {fifo, "/dev/null", "/dev/full"});
#endif
  const std::set<std::string> before = folder.Names();
  for (const std::string& path : paths) {
    for (const char* command : {"status", "block", "unblock", "refresh"}) {
      SCOPED_TRACE(path + " " + command);
      const CliResult result = RunCliWith({"--hosts", path.c_str(), command});
      EXPECT_EQ(result.code, kCliFailure);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("The hosts file is not a regular file. Put a plain text file in its place, then try "
                                "again. (" +
                                path + ")\n"),
                std::string::npos)
          << result.err;
    }
  }
  EXPECT_EQ(folder.Names(), before);
}

}  // namespace
