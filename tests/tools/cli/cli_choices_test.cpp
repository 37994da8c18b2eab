// allow and deny through nimbrel-cli, with the choices in a folder of the
// test's own: what each prints and exits with, what the lists and the hosts
// file hold afterwards, and status, refresh and list against the choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/block_command.h"
#include "engine/pause.h"
#include "hosts/block_list.h"
#include "hosts/choices.h"
#include "hosts/section_stream.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using testing_cli::CliResult;
using testing_cli::RunCliWith;
using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

const std::string kLocalhost = "127.0.0.1 localhost\n";

class CliChoices : public ::testing::Test {
 protected:
  CliResult Run(std::vector<const char*> args) {
    args.insert(args.begin(), {"--hosts", hosts_.c_str(), "--settings", settings_.c_str()});
    return RunCliWith(args);
  }
  // The section that the list and these choices make.
  static std::string SectionWith(std::vector<std::string> allowed, std::vector<std::string> denied) {
    StoredChoices stored;
    stored.allowed = std::move(allowed);
    stored.denied = std::move(denied);
    return BlockSectionText(LineEnds::Lf, "\n", ComposeSectionRows(stored.Effective()));
  }
  TempFolder folder_;
  const std::string hosts_ = folder_.File("hosts");
  const std::string settings_ = folder_.File("settings");
};

TEST_F(CliChoices, ABlockedFileFollowsEachChangeAnUnblockedOneWaits) {
  WriteBytes(hosts_, kLocalhost);
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  const struct {
    std::vector<const char*> args;
    std::string out;
    std::vector<std::string> allowed, denied;  // what the section leaves out and adds
  } steps[] = {
      {{"allow", "DoubleClick.net"},
       "doubleclick.net is allowed.\nThe block section in the hosts file follows the change.\n",
       {"doubleclick.net"},
       {}},
      {{"deny", "tracker.example", "stats.g.doubleclick.net", "s.amazon-adsystem.com"},
       "tracker.example is blocked.\nstats.g.doubleclick.net is kept among your blocked names, but it is allowed, "
       "which wins: it stays unblocked.\ns.amazon-adsystem.com is blocked; the list blocks it too, and the section "
       "holds it once.\nThe block section in the hosts file follows the change.\n",
       {"doubleclick.net"},
       {"tracker.example", "stats.g.doubleclick.net", "s.amazon-adsystem.com"}},
      {{"allow", "tracker.example", "nowhere.example", "doubleclick.net"},
       "tracker.example is allowed; the list blocks no name equal to it or below it now, so it counts once a list "
       "does.\nnowhere.example is allowed; the list blocks no name equal to it or below it now, so it counts once a "
       "list does.\ndoubleclick.net was allowed already.\nThe block section in the hosts "
       "file follows the change.\n",
       {"doubleclick.net", "tracker.example", "nowhere.example"},
       {"tracker.example", "stats.g.doubleclick.net", "s.amazon-adsystem.com"}},
      {{"allow", "--remove", "doubleclick.net", "never.example"},
       "doubleclick.net is no longer allowed.\nnever.example was not allowed.\nThe block section in the hosts file "
       "follows the change.\n",
       {"tracker.example", "nowhere.example"},
       {"tracker.example", "stats.g.doubleclick.net", "s.amazon-adsystem.com"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.args));
    const CliResult result = Run(step.args);
    EXPECT_EQ(result.code, kCliSuccess) << result.err;
    EXPECT_EQ(result.out, step.out);
    EXPECT_EQ(ReadBytes(hosts_), kLocalhost + SectionWith(step.allowed, step.denied));
    EXPECT_EQ(Run({"status"}).code, kCliSuccess);
  }
  EXPECT_EQ(Run({"allow", "--list"}).out, "tracker.example\nnowhere.example\n");
  EXPECT_EQ(Run({"deny", "--list"}).out, "tracker.example\nstats.g.doubleclick.net\ns.amazon-adsystem.com\n");
  EXPECT_EQ(ReadBytes(folder_.File("settings/allow.list")),
            "# Names Nimbrel leaves unblocked, with every name below them: one a line.\ntracker.example\n"
            "nowhere.example\n");

  // Unblocked, the choice is only stored, and counts from the next block.
  ASSERT_EQ(Run({"unblock"}).code, kCliSuccess);
  const CliResult denied = Run({"deny", "later.example"});
  EXPECT_EQ(denied.out,
            "later.example is blocked.\nThe hosts file is not blocked, so the choice counts from the next block.\n");
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
  EXPECT_EQ(Run({"status"}).code, kCliUnblocked);
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  EXPECT_NE(ReadBytes(hosts_).find("\n0.0.0.0 later.example\n"), std::string::npos);
  EXPECT_EQ(Run({"status"}).code, kCliSuccess);
}

// Choices changed behind the file's back (by hand, or while another tool had
// unblocked it) show in status as a difference; refresh mends it, also from
// an older version's list, and keeps every choice.
TEST_F(CliChoices, StatusTellsADifferenceWithTheChoicesAndRefreshMendsIt) {
  WriteBytes(hosts_, kLocalhost);
  ASSERT_EQ(Run({"allow", "doubleclick.net"}).code, kCliSuccess);
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  WriteBytes(folder_.File("settings/deny.list"), "# by hand\ntracker.example  # a comment\n\n");
  const CliResult status = Run({"status"});
  EXPECT_EQ(status.code, kCliOutdated);
  StoredChoices stored;
  stored.allowed = {"doubleclick.net"};
  stored.denied = {"tracker.example"};
  const std::string rows = std::to_string(ComposeSectionRows(stored.Effective()).size());
  EXPECT_EQ(status.out,
            "BLOCKED\nThe block section differs from this version's list with the allowed and blocked "
            "names. One of the list's " +
                rows + " rows is missing. Run refresh to put them in place.\n");
  // An older version's list with a row that this one dropped.
  const std::string older =
      std::string(kStartMarker) + "\n\n0.0.0.0 retired.example\n" + BlockList[0] + "\n\n" + kEndMarker + "\n";
  for (const std::string& before : {ReadBytes(hosts_), kLocalhost + older}) {
    WriteBytes(hosts_, before);
    EXPECT_EQ(Run({"refresh"}).code, kCliSuccess);
    EXPECT_EQ(ReadBytes(hosts_), kLocalhost + SectionWith({"doubleclick.net"}, {"tracker.example"}));
    EXPECT_EQ(Run({"status"}).code, kCliSuccess);
  }
}

TEST_F(CliChoices, ListPrintsTheSectionsRowsAndBuiltInTheListAlone) {
  WriteBytes(hosts_, kLocalhost);
  ASSERT_EQ(Run({"allow", "doubleclick.net"}).code, kCliSuccess);
  ASSERT_EQ(Run({"deny", "tracker.example"}).code, kCliSuccess);
  const std::string composed = RunCliWith({"--settings", settings_.c_str(), "list", "--format", "domains"}).out;
  EXPECT_EQ(composed.find("doubleclick.net"), std::string::npos) << composed;
  EXPECT_EQ(composed.substr(composed.size() - 16), "tracker.example\n");
  const std::string builtIn = RunCliWith({"--settings", settings_.c_str(), "list", "--built-in"}).out;
  std::string list;
  for (std::size_t row = 0; row < kBlockListRows; ++row) list += std::string(BlockList[row]) + "\n";
  EXPECT_EQ(builtIn, list);
}

// Nothing is stored when any name is refused, and the refusals go to standard error.
TEST_F(CliChoices, RefusalsStoreNothing) {
  WriteBytes(hosts_, kLocalhost);
  const CliResult result = Run({"deny", "ok.example", "*.example.com", "www.microsoft.com"});
  EXPECT_EQ(result.code, kCliFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "The hosts file knows no wildcards. Type each host name in full, such as ads.example.com; an allowed "
            "name also allows every name below it. (\"*.example.com\")\n\nMicrosoft Defender resets the whole hosts "
            "file, every block with it, when the file blocks a name of microsoft.com, one of Microsoft's own service "
            "domains. Leave this name unblocked. (\"www.microsoft.com\")\n");
  EXPECT_EQ(folder_.Names(), std::set<std::string>{"hosts"});
}

// A stored list that holds something else than names stops every command
// that reads the choices, with the place to mend.
TEST_F(CliChoices, AListWithSomethingElseIsNamedWithItsLine) {
  WriteBytes(hosts_, kLocalhost);
  ASSERT_EQ(Run({"allow", "doubleclick.net"}).code, kCliSuccess);
  WriteBytes(folder_.File("settings/allow.list"), "doubleclick.net\n0.0.0.0 ads.example\n");
  const std::string says =
      "A stored list of allowed or blocked names holds an entry that is not a host name. "
      "Correct or delete that entry, then try again. (" +
      folder_.File("settings/allow.list") + ", line 2: \"0.0.0.0 ads.example\")\n";
  for (const char* command : {"status", "block", "refresh"}) {
    SCOPED_TRACE(command);
    const CliResult result = Run({command});
    EXPECT_EQ(result.code, kCliFailure);
    EXPECT_EQ(result.err.substr(result.err.size() - says.size()), says);
  }
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
}

std::int64_t g_now = 0;
std::int64_t TestNow() { return g_now; }

// On POSIX nothing runs at a pause's end: the first run of nimbrel-cli after
// it blocks again, status included. Until then status says when it ends.
TEST_F(CliChoices, APauseEndsAtTheFirstRunAfterIt) {
  const ScopedClock clock(&TestNow);
  g_now = 1766071800;
  WriteBytes(hosts_, kLocalhost);
  ASSERT_EQ(Run({"deny", "tracker.example"}).code, kCliSuccess);
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  const std::string blocked = ReadBytes(hosts_);

  const CliResult paused = Run({"pause", "1H"});
  EXPECT_EQ(paused.code, kCliSuccess) << paused.err;
  const std::string end = LocalTimeText(g_now + 3600);
  EXPECT_EQ(paused.out,
            "Ads are unblocked until " + end + "; the first run of nimbrel-cli after then blocks them again.\n");
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
  EXPECT_EQ(ReadBytes(folder_.File("settings/pause")),
            "# When the pause of the block ends, in seconds since 1970 (UTC); none below: no pause.\n1766075400\n");

  g_now += 3599;
  CliResult status = Run({"status"});
  EXPECT_EQ(status.code, kCliUnblocked);
  EXPECT_EQ(status.out, "UNBLOCKED\nPaused until " + end + ".\n");
  g_now += 1;
  status = Run({"status"});
  EXPECT_EQ(status.code, kCliSuccess) << status.err;
  EXPECT_EQ(status.out, "BLOCKED\n");
  EXPECT_EQ(ReadBytes(hosts_), blocked);
  EXPECT_EQ(Run({"resume", "--after-pause", "1766075400"}).out,
            "Ads were blocked, unblocked or paused again since that pause, which wins: the hosts file stays as it "
            "is.\n");
}

TEST(CliChoicesArguments, WrongArgumentsAreNamed) {
  const struct {
    std::vector<const char*> args;
    std::string says;
  } cases[] = {
      {{"allow"}, "allow needs a name, or --list"},
      {{"deny", "--remove"}, "deny --remove needs the names to take back"},
      {{"allow", "--list", "x.example"}, "--list takes no names"},
      {{"deny", "--remove", "--list"}, "--remove and --list together; give one"},
      {{"status", "--list"}, "--list is for allow and deny only"},
      {{"block", "--remove"}, "--remove is for allow and deny only"},
      {{"status", "--built-in"}, "--built-in is for list only"},
      {{"allow", "--settings"}, "--settings needs a folder after it"},
      {{"allow", "--settings=", "--list"}, "the folder after --settings is empty"},
      {{"pause"}, "pause needs one duration in minutes or hours, 24h at most, such as 15m, 1h or 4h"},
      {{"pause", "25h"}, "pause needs one duration in minutes or hours, 24h at most, such as 15m, 1h or 4h"},
      {{"pause", "1h", "2h"}, "pause needs one duration in minutes or hours, 24h at most, such as 15m, 1h or 4h"},
      {{"resume", "--after-pause", "soon"}, "--after-pause needs the end of the pause, in seconds since 1970"},
      {{"block", "--after-pause=5"}, "--after-pause is for resume only"},
      {{"block", "--removing"}, "--removing is for unblock only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliResult result = RunCliWith(c.args);
    EXPECT_EQ(result.code, kCliUsage);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "nimbrel-cli: " + c.says);
  }
}

}  // namespace
