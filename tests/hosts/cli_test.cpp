// nimbrel-cli's arguments, output streams and exit codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/block_command.h"
#include "hosts/hosts_path.h"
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

const std::string kUsage =
    "usage: nimbrel-cli [--hosts PATH] status|block|unblock\n"
    "       nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]\n";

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
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const CliResult result = RunCliWith(args);
    EXPECT_EQ(result.code, kCliUsage);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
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
      {"status", kCliSuccess, "UNBLOCKED\n", ""}, {"block", kCliSuccess, blocked, ""},
      {"status", kCliSuccess, "BLOCKED\n", ""},   {"block", kCliSuccess, blocked, ""},
      {"unblock", kCliSuccess, unblocked, ""},    {"status", kCliSuccess, "UNBLOCKED\n", ""},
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

// A failure prints the command's message and, after an empty line, the
// reason; `status` prints the reason alone. A missing file is unblocked.
TEST(Cli, FailuresGoToStandardErrorWithTheirReason) {
  TempFolder folder;
  const std::string missing = folder.File("missing");
  const std::string inMissingFolder = folder.File("missing/hosts");
  const std::string tooLong = folder.File(std::string(kHostsPathSize, 'x'));
  const std::string blockFailed = std::string(kBlockFailedText) + "\n\n";
  const std::string unblockFailed = std::string(kUnblockFailedText) + "\n\n";
  const std::string tooLongReason = "The hosts path is too long: at most 511 characters.\n";
  const struct {
    const char* name;
    std::string hosts;
    const char* command;
    int code;
    std::string out, errStart, errHolds;
  } cases[] = {
      {"status of a missing file", missing, "status", kCliSuccess, "UNBLOCKED\n", "", ""},
      {"unblock of a missing file", missing, "unblock", kCliFailure, "", unblockFailed, missing},
      {"block in a missing folder", inMissingFolder, "block", kCliFailure, "", blockFailed, folder.File("missing")},
      {"status, path too long", tooLong, "status", kCliFailure, "", tooLongReason, ""},
      {"block, path too long", tooLong, "block", kCliFailure, "", blockFailed + tooLongReason, ""},
      {"unblock, path too long", tooLong, "unblock", kCliFailure, "", unblockFailed + tooLongReason, ""},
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
    for (const char* command : {"status", "block", "unblock"}) {
      SCOPED_TRACE(path + " " + command);
      const CliResult result = RunCliWith({"--hosts", path.c_str(), command});
      EXPECT_EQ(result.code, kCliFailure);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find(path + " is not a regular file."), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(folder.Names(), before);
}

}  // namespace
