// The resolver check: what the hosts file says of a name, the verdicts on
// what a resolver answered, and the patience with a resolver that reads a
// changed file late. The system's resolver is replaced through the check's
// seam: the verdicts it cannot give here are what these tests are for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/running_programs.h"
#include "hosts/block_list.h"
#include "resolver/resolver_check.h"
#include "tests/support/run_cli.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace {

using testing_files::TempFolder;
using testing_files::WriteBytes;

TEST(ResolverCheck, VerdictsOnWhatTheResolverAnswered) {
  const std::vector<std::string> none, null4{"0.0.0.0"}, nullBoth{"0.0.0.0", "::"}, real{"142.250.1.1"},
      mixed{"0.0.0.0", "2a00:1450::1"}, loopback{"127.0.0.2"};
  struct Case {
    const char* what;
    std::vector<NameCheck> names;
    ResolverVerdict verdict;
  } const cases[] = {
      {"blocked, null in both families",
       {{"a", "0.0.0.0", nullBoth}, {"b", "0.0.0.0", null4}},
       ResolverVerdict::Follows},
      {"blocked, one name real", {{"a", "0.0.0.0", null4}, {"b", "0.0.0.0", real}}, ResolverVerdict::DoesNotFollow},
      {"blocked, a real IPv6 beside the null IPv4", {{"a", "0.0.0.0", mixed}}, ResolverVerdict::DoesNotFollow},
      {"blocked as ::", {{"a", "::", nullBoth}}, ResolverVerdict::Follows},
      {"unblocked, real answers", {{"a", "", real}, {"b", "", loopback}}, ResolverVerdict::Follows},
      {"unblocked, still null", {{"a", "", real}, {"b", "", null4}}, ResolverVerdict::DoesNotFollow},
      {"unblocked, another line's address", {{"a", "127.0.0.2", loopback}}, ResolverVerdict::Follows},
      {"one name unanswered tells nothing",
       {{"a", "0.0.0.0", none}, {"b", "0.0.0.0", null4}},
       ResolverVerdict::Follows},
      {"no answer at all", {{"a", "0.0.0.0", none}, {"b", "", none}}, ResolverVerdict::CannotTell},
      {"no names", {}, ResolverVerdict::CannotTell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(JudgeNames(c.names), c.verdict);
  }
}

TEST(ResolverCheck, WhatTheFileSaysOfAName) {
  const std::string text =
      "# 0.0.0.0 commented.example\r\n"
      "127.0.0.2\tFirst.Example other.example # trailing 0.0.0.0 comment.example\r\n"
      "\r\n"
      "#        Nimbrel Start        #\r\n"
      "0.0.0.0 first.example\r\n"
      "0.0.0.0 second.example\r\n"
      "0.0.0.0 second.example\r\n"
      "0.0.0.0 third.example\r\n"
      "#        Nimbrel End          #\r\n"
      "0.0.0.0 after.example";
  EXPECT_EQ(FileAddressOf(text, "first.example"), "127.0.0.2");  // the first line wins, in any case
  EXPECT_EQ(FileAddressOf(text, "third.example"), "0.0.0.0");
  EXPECT_EQ(FileAddressOf(text, "after.example"), "0.0.0.0");  // no line end at the end of the file
  EXPECT_EQ(FileAddressOf(text, "commented.example"), "");
  EXPECT_EQ(FileAddressOf(text, "comment.example"), "");
  EXPECT_EQ(FileAddressOf(text, "0.0.0.0"), "");  // an address is no name
  EXPECT_EQ(SectionNames(text, 2), (std::vector<std::string>{"first.example", "second.example"}));
  EXPECT_EQ(SectionNames(text, 5), (std::vector<std::string>{"first.example", "second.example", "third.example"}));
  EXPECT_EQ(SectionNames("0.0.0.0 outside.example\n", 2), std::vector<std::string>{});
}

std::string ListName(std::size_t row) {
  const std::string line = BlockList[row];
  return line.substr(line.find(' ') + 1);
}

TEST(ResolverCheck, NamesComeFromTheSectionElseFromTheList) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  std::vector<std::string> names;
  ASSERT_TRUE(NamesToCheck(hosts.c_str(), names));  // a missing file
  EXPECT_EQ(names, (std::vector<std::string>{ListName(0), ListName(1)}));
  WriteBytes(hosts, "#        Nimbrel Start        #\n0.0.0.0 older.example\n#        Nimbrel End          #\n");
  ASSERT_TRUE(NamesToCheck(hosts.c_str(), names));
  EXPECT_EQ(names, (std::vector<std::string>{"older.example", ListName(0)}));
}

// A resolver that answers each name with what the test set, and counts the asks.
using Answers = std::map<std::string, std::vector<std::string>>;
Answers g_answers;
int g_asks = 0;
int g_followsAfter = -1;  // asks after which every answer turns null; -1: never
std::vector<std::string> TestLookup(const std::string& name) {
  ++g_asks;
  if (g_followsAfter >= 0 && g_asks > g_followsAfter) return {"0.0.0.0"};
  return g_answers[name];
}

class ScopedTestResolver {
 public:
  explicit ScopedTestResolver(Answers answers, int followsAfter = -1) : lookup_(TestLookup) {
    g_answers = std::move(answers);
    g_asks = 0;
    g_followsAfter = followsAfter;
  }
  ~ScopedTestResolver() { g_answers.clear(); }
  ScopedTestResolver(const ScopedTestResolver&) = delete;
  ScopedTestResolver& operator=(const ScopedTestResolver&) = delete;

 private:
  resolver_testing::ScopedResolverLookup lookup_;
};

// A resolver that reads the changed file late is asked again until it
// follows, for 2 s at most, then judged.
TEST(ResolverCheck, AResolverIsGivenTwoSecondsToFollow) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, "0.0.0.0 a.example\n0.0.0.0 b.example\n");
  const std::vector<std::string> names{"a.example", "b.example"};
  ResolverCheck check;
  {
    const ScopedTestResolver late(Answers{{"a.example", {"192.0.2.1"}}, {"b.example", {"192.0.2.2"}}}, 6);
    ASSERT_TRUE(CheckResolver(hosts.c_str(), names, check));
    EXPECT_EQ(check.verdict, ResolverVerdict::Follows);
    EXPECT_EQ(g_asks, 8);  // the fourth round followed
  }
  {
    const ScopedTestResolver never(Answers{{"a.example", {"192.0.2.1"}}});
    ASSERT_TRUE(CheckResolver(hosts.c_str(), names, check));
    EXPECT_EQ(check.verdict, ResolverVerdict::DoesNotFollow);
    EXPECT_EQ(g_asks, 2 * 9);  // at once, then every 250 ms up to 2 s
    ASSERT_EQ(check.names.size(), 2u);
    EXPECT_EQ(check.names[0].fileAddress, "0.0.0.0");
    EXPECT_EQ(check.names[0].answered, std::vector<std::string>{"192.0.2.1"});
    EXPECT_TRUE(check.names[1].answered.empty());
  }
  {
    const ScopedTestResolver silent(Answers{});
    ASSERT_TRUE(CheckResolver(hosts.c_str(), names, check));
    EXPECT_EQ(check.verdict, ResolverVerdict::CannotTell);
    EXPECT_EQ(g_asks, 2);  // no answer is no reason to wait
  }
}

// verify: a line per name, the verdict, and its exit code.
TEST(ResolverCheck, VerifyPrintsEachNameAndTheVerdict) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts,
             "#        Nimbrel Start        #\n0.0.0.0 a.example\n0.0.0.0 b.example\n"
             "#        Nimbrel End          #\n");
  const char* const path = hosts.c_str();
  {
    const ScopedTestResolver follows(Answers{{"a.example", {"0.0.0.0", "::"}}});
    const auto result = testing_cli::RunCliWith({"verify", "--hosts", path});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out,
              "a.example: the resolver answers 0.0.0.0, ::; the hosts file says 0.0.0.0\n"
              "b.example: the resolver answers nothing; the hosts file says 0.0.0.0\n"
              "The system's resolver follows the hosts file.\n");
    EXPECT_EQ(result.err, "");
  }
  {
    const ScopedTestResolver differs(Answers{{"a.example", {"0.0.0.0"}}, {"b.example", {"192.0.2.2"}}});
    const auto result = testing_cli::RunCliWith({"verify", "--hosts", path});
    EXPECT_EQ(result.code, 5);
    EXPECT_NE(result.out.find("b.example: the resolver answers 192.0.2.2; the hosts file says 0.0.0.0\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("The system's resolver does not follow the hosts file"), std::string::npos);
  }
  {
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    const ScopedTestResolver silent(Answers{});
    const auto result = testing_cli::RunCliWith({"verify", "--hosts", path});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, ListName(0) +
                              ": the resolver answers nothing; the hosts file says nothing (no line names "
                              "it)\n" +
                              ListName(1) +
                              ": the resolver answers nothing; the hosts file says nothing (no line "
                              "names it)\n");
    EXPECT_EQ(result.err.rfind("The system's resolver answered none of the names", 0), 0u) << result.err;
  }
}

#ifndef _WIN32
// A process named as Firefox's is found; natively, a copy of sleep.
TEST(RunningPrograms, FirefoxIsFoundByItsProcessName) {
  TempFolder folder;
  const std::string firefox = folder.File("firefox-esr");
  std::filesystem::copy_file("/bin/sleep", firefox);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    execl(firefox.c_str(), "firefox-esr", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool found = false;
  for (int tries = 0; tries < 100 && !(found = FirefoxIsRunning()); ++tries) usleep(10000);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(found);
}
#endif

}  // namespace
