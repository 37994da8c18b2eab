// nimbrel-cli's arguments, output streams and exit codes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/block_command.h"
#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "resolver/hosts_path.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

using testing_cli::CliResult;
using testing_cli::RunCliWith;

// Runs command lines through RunCliWith and compares the exit code, standard output and standard
// error with tables of expected results. A test that changes a hosts file writes it in its own
// TempFolder and names it with --hosts; in some tables the rows share that file and depend on the
// order they run in, in others each row gets a fresh one. The texts held here are whole expected
// outputs, and the refresh test also uses two of them to decide whether the file had to stay as it
// was. CurrentSection and OlderSection build the blocked files that status and refresh are tried
// on.
const std::string kNotBlocked = "The hosts file is not blocked, so it stays as it is.\n";
const std::string kAlreadyCurrent =
    "The block section already holds this version's list, so the hosts file stays as it is.\n";

#ifdef _WIN32
// A macro and not a constant, because the usage below is joined from adjacent string literals,
// which the compiler does only with literals.
#define SETTINGS ""
#else
#define SETTINGS " [--settings DIR]"
#endif
// Wrong arguments must print this text to the last byte after their first line, and the help must
// begin with it, so a change to the program's usage has to be made here too.
const std::string kUsage = "usage: nimbrel-cli [--hosts PATH]" SETTINGS
                           " status|block|unblock|refresh|verify\n"
                           "       nimbrel-cli [--hosts PATH]" SETTINGS
                           " allow|deny NAME...|--remove NAME...|--list\n"
                           "       nimbrel-cli [--hosts PATH]" SETTINGS
                           " pause 15m|1h|4h|DURATION|resume\n"
                           "       nimbrel-cli" SETTINGS
                           " list [--built-in] [--format hosts|domains|dnsmasq|unbound]\n"
                           "       nimbrel-cli --version|--help\n";

// A wrong command line names the word it did not understand, and the right
// one where one is close, on its first line; the usage follows.
TEST(Cli, WrongArgumentsAreNamedBeforeTheUsage) {
  // This order is part of the expected message. It is printed in full only where no command is
  // close: bogus gets the whole list, while stauts gets status and unblok gets unblock.
  const std::string commands = "status, block, unblock, refresh, verify, allow, deny, pause, resume or list";
  // The word at fault is quoted as typed, but a recognised command is named in its own spelling:
  // status with BLOCK is reported as status and block. A path alone, as in --hosts x, is still a
  // missing command.
  const struct {
    std::vector<const char*> args;
    std::string says;
  } cases[] = {
      {{}, "no command; use " + commands + " (--help tells more)"},
      {{"bogus"}, "unknown command 'bogus'; use " + commands},
      {{"stauts"}, "unknown command 'stauts'; use status"},
      {{"unblok"}, "unknown command 'unblok'; use unblock"},
      {{"help"}, "unknown command 'help'; use --help"},
      {{"/h"}, "unknown command '/h'; use --help"},
      {{"-h"}, "unknown option '-h'; use --help"},
      {{"-?"}, "unknown option '-?'; use --help"},
      {{"-v"}, "unknown option '-v'; use --version"},
      {{"--verison"}, "unknown option '--verison'; use --version"},
      {{"status", "-host", "x"}, "unknown option '-host'; use --hosts"},
      {{"--bogus", "status"}, "unknown option '--bogus'; use --hosts, --format, --help or --version"},
      {{"--hosts"}, "--hosts needs a path after it"},
      {{"--hosts", "x"}, "no command; use " + commands + " (--help tells more)"},
      {{"--hosts", "", "status"}, "the path after --hosts is empty"},
      {{"--hosts=", "status"}, "the path after --hosts is empty"},
      {{"--hosts", "a", "status", "--hosts", "b"}, "--hosts is given twice"},
      {{"status", "extra"}, "unexpected 'extra' after the command status"},
      {{"--hosts", "x", "block", "extra"}, "unexpected 'extra' after the command block"},
      {{"status", "BLOCK"}, "two commands, status and block; give one"},
      {{"--version", "status"}, "--version takes nothing else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, kCliUsage);
    // Rows such as status extra name no hosts file. Nothing on standard output, and only the
    // complaint and usage on standard error, show that the command itself did not run.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "nimbrel-cli: " + c.says + "\n" + kUsage);
  }
}

// Commands and options in any ASCII case, options before or after the
// command, a value after its option or joined to it with '='; --help anywhere
// prints the help.
TEST(Cli, CommandLinesAsPeopleTypeThem) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  // The table keeps bare pointers, so the joined text needs a variable that lives as long as the
  // loop; c_str() of a temporary would dangle.
  const std::string joined = "--hosts=" + hosts;
  const char* path = hosts.c_str();
  // The rows share one file and must stay in this order: the fourth blocks it, the fifth therefore
  // finds BLOCKED with kCliSuccess, and the sixth unblocks it again. The two help rows show that
  // --help wins over a command, even an unknown one.
  const struct {
    std::vector<const char*> args;
    int code;
    std::string outStart;
  } cases[] = {
      {{"--hosts", path, "status"}, kCliUnblocked, "UNBLOCKED\n"},
      {{"STATUS", "--hosts", path}, kCliUnblocked, "UNBLOCKED\n"},
      {{"Status", joined.c_str()}, kCliUnblocked, "UNBLOCKED\n"},
      {{"--HOSTS", path, "bLoCk"}, kCliSuccess, kBlockSucceededText},
      {{"status", "--hosts", path}, kCliSuccess, "BLOCKED\n"},
      {{"Unblock", joined.c_str()}, kCliSuccess, kUnblockSucceededText},
      {{"status", "--help"}, kCliSuccess, kUsage},
      {{"--hosts", path, "bogus", "--HELP"}, kCliSuccess, kUsage},
      {{"--Version"}, kCliSuccess, "nimbrel-cli " NIMBREL_CLI_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, c.code);
    // Only the start is compared, since the help goes on after the usage and the block and unblock
    // texts stand here without their final newline. Output shorter than expected still fails, as
    // substr then returns just what there is.
    EXPECT_EQ(result.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(result.err, "");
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
    // The phrase spans a line break, so wrapping the help differently fails this check even if the
    // words stay the same.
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

  // The steps work on one file in turn. Block and unblock each come twice with a status between:
  // the first changes the file, the second finds nothing to do, says so and still exits with
  // kCliSuccess.
  const struct {
    const char* command;
    int code;
    std::string out, err;
  } steps[] = {
      {"status", kCliUnblocked, "UNBLOCKED\n", ""}, {"block", kCliSuccess, blocked, ""},
      {"status", kCliSuccess, "BLOCKED\n", ""},     {"block", kCliSuccess, kAlreadyCurrent, ""},
      {"unblock", kCliSuccess, unblocked, ""},      {"status", kCliUnblocked, "UNBLOCKED\n", ""},
      {"unblock", kCliSuccess, kNotBlocked, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command);
    const CliResult result = RunCliWith({"--hosts", path, step.command});
    EXPECT_EQ(result.code, step.code);
    EXPECT_EQ(result.out, step.out);
    EXPECT_EQ(result.err, step.err);
  }
  // Two blocks and two unblocks give the file back as it was.
  EXPECT_EQ(testing_files::ReadBytes(hosts), Stored("127.0.0.1 localhost\n"));
}

// The section as a block writes it, and an older list: the same rows but
// the first `replaced`, and as many that the list no longer holds.
std::string CurrentSection() { return BlockSectionText(LineEnds::Lf); }
// The number of rows stays kBlockListRows as long as replaced is not above it. With replaced at 3,
// rows 0 to 2 become retired0 to retired2 and the list's own rows follow from index 3, so status
// must count 3 missing and 3 not in the list.
std::string OlderSection(std::size_t replaced = 1) {
  std::string text = std::string("\n") + kStartMarker + "\n\n";
  for (std::size_t row = 0; row < replaced; ++row) text += "0.0.0.0 retired" + std::to_string(row) + ".example\n";
  for (std::size_t row = replaced; row < kBlockListRows; ++row) text += std::string(BlockList[row]) + "\n";
  return text + "\n" + kEndMarker + "\n";
}

// The exit code tells the state; the first line stays BLOCKED or UNBLOCKED.
// A file that a change would refuse before it reads the rows (UTF-16 text,
// whatever it holds) has no state to tell: a failure with the reason.
TEST(Cli, StatusExitCodeTellsTheState) {
  const std::string localhost = "127.0.0.1 localhost\n";
  // The row count is written out, here and in the case with three rows, so a list of another
  // length needs both texts changed. One row is worded in the singular, which is why both 1 and 3
  // are tried.
  const std::string outdated =
      "BLOCKED\nThe block section differs from this version's list. One of the list's 207 rows is missing. One row "
      "is not in the list. Run refresh to put this version's list in place.\n";
  const std::string utf16 = "The hosts file is saved as UTF-16 text.";
  // Puts the little-endian byte order mark FF FE first and a zero byte after each character, which
  // is right for ASCII text only. 'A' becomes 41 00.
  const auto toUtf16 = [](const std::string& text) {
    std::string wide = "\xFF\xFE";
    // The braces make a string of these two characters; with parentheses c would be taken as a
    // length.
    for (const char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  // The case without an end marker cuts the current section just before that marker. All the
  // list's rows are still there, so the missing marker alone must make the section outdated. The
  // UTF-16 cases expect the same refusal with and without a section.
  const struct {
    const char* name;
    std::string stored;
    int code;
    std::string out, errStart;
  } cases[] = {
      {"no section", Stored(localhost), kCliUnblocked, "UNBLOCKED\n", ""},
      {"this version's list", Stored(localhost + CurrentSection()), kCliSuccess, "BLOCKED\n", ""},
      {"an older list", Stored(localhost + OlderSection()), kCliOutdated, outdated, ""},
      {"a list older still", Stored(localhost + OlderSection(3)), kCliOutdated,
       "BLOCKED\nThe block section differs from this version's list. 3 of the list's 207 rows are missing. 3 rows "
       "are not in the list. Run refresh to put this version's list in place.\n",
       ""},
      {"no end marker", Stored(localhost + CurrentSection().substr(0, CurrentSection().rfind(kEndMarker))),
       kCliOutdated,
       "BLOCKED\nThe block section differs from this version's list. The section has no end marker. Run refresh to "
       "put this version's list in place.\n",
       ""},
      {"UTF-16 with a section", toUtf16(Stored(localhost + CurrentSection())), kCliFailure, "", utf16},
      {"UTF-16 without one", toUtf16(Stored(localhost)), kCliFailure, "", utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.stored);
    const CliResult result = RunCliWith({"--hosts", hosts.c_str(), "status"});
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err.substr(0, c.errStart.size()), c.errStart);
    // An empty errStart matches any text in the check above, so this is the line that demands
    // silence from the cases that succeed.
    EXPECT_EQ(result.err.empty(), c.errStart.empty()) << result.err;
    if (!c.errStart.empty()) {
      // The reason must end up naming the file it is about, in parentheses, and not only say what
      // is wrong.
      EXPECT_NE(result.err.find("(" + hosts + ")"), std::string::npos) << result.err;
      // The other commands refuse it alike, and leave it as it was.
      for (const char* command : {"refresh", "block", "unblock"}) {
        EXPECT_EQ(RunCliWith({"--hosts", hosts.c_str(), command}).code, kCliFailure) << command;
      }
      // Read after status and all three changing commands have run, so one comparison covers them
      // together.
      EXPECT_EQ(testing_files::ReadBytes(hosts), c.stored);
    }
  }
}

// Refresh blocks where the file is blocked with other rows, and changes not a
// byte of any other file.
TEST(Cli, RefreshRenewsAnOutdatedSectionOnly) {
  // In the blocked cases the section lies between these two lines, so a refresh that took too much
  // on either side would lose one of them.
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
    // The expected message picks the check: both of these texts say the file stays as it is, so
    // its bytes must equal what was written. Only the older list goes to the other branch.
    if (c.out == kNotBlocked || c.out == kAlreadyCurrent) {
      EXPECT_EQ(stored, c.stored);
    } else {
      // The new section in place of the old, the user's lines kept.
      EXPECT_EQ(stored.find("retired.example"), std::string::npos);
      // Searching backwards from position 0 can match only at the start, so this asks whether the
      // file still begins with the user's first line.
      EXPECT_EQ(stored.rfind(Stored(before), 0), 0u);
      // The line after the section may stand anywhere, as the test does not fix where the renewed
      // section goes.
      EXPECT_NE(stored.find(Stored(after)), std::string::npos);
    }
    // A second run confirms the state from the file itself. The unblocked file must still be
    // unblocked: refresh renews a section but never adds the first one.
    EXPECT_EQ(RunCliWith({"--hosts", hosts.c_str(), "status"}).code, c.statusAfter);
    // Nothing a change may have written beside the hosts file is allowed to remain.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

// A failure prints the command's message and, after an empty line, the
// reason; `status` prints the reason alone. A missing file is unblocked.
TEST(Cli, FailuresGoToStandardErrorWithTheirReason) {
  TempFolder folder;
  // No row may create this path. It serves both as a missing file and, in inMissingFolder, as a
  // missing folder, so a file left here would change the reason the later rows get.
  const std::string missing = folder.File("missing");
  const std::string inMissingFolder = folder.File("missing/hosts");
  // The name alone has kHostsPathSize characters, so the path is too long however short the
  // temporary folder's own path is.
  const std::string tooLong = folder.File(std::string(kHostsPathSize, 'x'));
  // Refresh shares this message with block, as its rows in the table show; unblock has its own.
  const std::string blockFailed = std::string(kBlockFailedText) + "\n\n";
  const std::string unblockFailed = std::string(kUnblockFailedText) + "\n\n";
  const std::string folderMissing = "The folder " + folder.File("missing") +
                                    " does not exist. Check the path of the hosts file, then try again. (" +
                                    inMissingFolder + ")\n";
  const std::string tooLongReason =
      "The hosts path is too long. Give a path of at most 511 characters. (" + tooLong + ")\n";
  // errStart holds the exact beginning of standard error, and errHolds a text that may stand
  // anywhere in it. Only unblock of a missing file uses errHolds: its reason is not pinned word
  // for word but has to name the path.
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
      {"block in a missing folder", inMissingFolder, "block", kCliFailure, "", blockFailed + folderMissing, ""},
      {"status in a missing folder", inMissingFolder, "status", kCliFailure, "", folderMissing, ""},
      {"refresh in a missing folder", inMissingFolder, "refresh", kCliFailure, "", blockFailed + folderMissing, ""},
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
    // With both expected texts empty the two checks above pass for any output, so silence is asked
    // for separately.
    if (c.errStart.empty()) {
      EXPECT_EQ(result.err, "");
    }
  }
}

#ifndef _WIN32
// Reading needs no elevation: a file this account may not read says so, and
// never sends anyone to root or an elevated prompt.
TEST(Cli, StatusOfAFileThisAccountMayNotReadAsksForNoElevation) {
  // Root may read a file whatever its mode, so the refusal this test needs would not happen.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, "127.0.0.1 localhost\n");
  // Mode 0 takes the read permission from the owner too, which is the account running the test.
  ASSERT_EQ(chmod(hosts.c_str(), 0), 0);
  const CliResult result = RunCliWith({"status", "--hosts", hosts.c_str()});
  // Only the run needs the file unreadable, so its mode is put back before the checks.
  chmod(hosts.c_str(), 0600);
  EXPECT_EQ(result.code, kCliFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err.rfind("This account may not read the hosts file. Check the file's permissions", 0), 0u)
      << result.err;
  for (const char* elevation : {"root", "sudo", "administrator", "elevated"}) {
    EXPECT_EQ(result.err.find(elevation), std::string::npos) << result.err;
  }
}
#endif

// A folder, a FIFO or a device is refused at once, by every command, with
// the reason, and nothing is created.
TEST(Cli, WhatIsNotARegularFileIsRefusedAtOnce) {
  TempFolder folder;
  std::vector<std::string> paths = {folder.path().string()};
#ifdef _WIN32
  paths.push_back("NUL");
#else
  // Opening a FIFO for reading normally waits for a writer, and none comes here. A command that
  // opened it that way before looking at its type would hang the test instead of failing it.
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Reading /dev/null gives an empty file, which could pass for a hosts file without a section,
  // and /dev/full refuses writes with a full disk. Both must be turned away for their type before
  // either matters.
  paths.insert(paths.end(), {fifo, "/dev/null", "/dev/full"});
#endif
  // Taken once the FIFO exists, so it counts as there from the start and only what the commands
  // add would show as a difference.
  const std::set<std::string> before = folder.Names();
  for (const std::string& path : paths) {
    for (const char* command : {"status", "block", "unblock", "refresh"}) {
      SCOPED_TRACE(path + " " + command);
      const CliResult result = RunCliWith({"--hosts", path.c_str(), command});
      EXPECT_EQ(result.code, kCliFailure);
      EXPECT_EQ(result.out, "");
      // The reason is searched for, not expected at the start, because a failed block, unblock or
      // refresh prints its own message first while status prints the reason alone.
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
