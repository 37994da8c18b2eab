// The section as the choices make it, and a change of the choices through
// the command, against a store kept in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "hosts/choices.h"
#include "hosts/host_name.h"
#include "reasons/reason_text.h"
#include "tests/support/memory_choice_store.h"
#include "tests/support/recording_view.h"
#include "tests/support/scoped_private_folder.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::ScopedPrivateFolder;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

bool HasRow(const SectionList& rows, const std::string& name) {
  return std::find(rows.begin(), rows.end(), "0.0.0.0 " + name) != rows.end();
}

std::vector<Choice> Local(std::vector<std::string> names) {
  std::vector<Choice> choices;
  for (std::string& name : names) choices.push_back({std::move(name), ChoiceOrigin::Local});
  return choices;
}

TEST(Choices, AllowedNamesGoWithEverythingBelowThem) {
  Choices choices;
  choices.allowed = Local({"doubleclick.net", "c.amazon-adsystem.com"});
  const SectionList rows = ComposeSectionRows(choices);
  for (const std::string& row : rows) {
    EXPECT_EQ(row.find("doubleclick.net"), std::string::npos) << row;
    EXPECT_NE(row, "0.0.0.0 c.amazon-adsystem.com");
  }
  // Only what lies below by whole labels: a sibling stays.
  EXPECT_TRUE(HasRow(rows, "s.amazon-adsystem.com"));
  // The rest keeps the list's order.
  SectionList expected;
  for (const std::string& row : BuiltInSectionList()) {
    if (row.find("doubleclick.net") == std::string::npos && row != "0.0.0.0 c.amazon-adsystem.com") {
      expected.push_back(row);
    }
  }
  EXPECT_EQ(rows, expected);
}

TEST(Choices, DeniedNamesFollowTheListOnceAndLoseToAllowedOnes) {
  const struct {
    const char* what;
    std::vector<std::string> allowed, denied;
    std::vector<std::string> added;  // the rows after the list's own, in order
  } cases[] = {
      {"after the list, in the order given",
       {},
       {"tracker.example", "ads.example.org"},
       {"tracker.example", "ads.example.org"}},
      {"a name the list holds is not written twice",
       {},
       {"ad.doubleclick.net", "tracker.example"},
       {"tracker.example"}},
      {"nor one denied twice in other case", {}, {"tracker.example", "Tracker.Example"}, {"tracker.example"}},
      {"an allowed name wins", {"tracker.example"}, {"tracker.example", "other.example"}, {"other.example"}},
      {"so does an allowed parent", {"example"}, {"a.b.example", "example.org"}, {"example.org"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Choices choices;
    choices.allowed = Local(c.allowed);
    choices.denied = Local(c.denied);
    const SectionList rows = ComposeSectionRows(choices);
    ASSERT_GE(rows.size(), c.added.size());
    const SectionList tail(rows.end() - static_cast<std::ptrdiff_t>(c.added.size()), rows.end());
    SectionList expected;
    for (const std::string& name : c.added) expected.push_back("0.0.0.0 " + name);
    EXPECT_EQ(tail, expected);
    EXPECT_EQ(rows.size(), BuiltInSectionList().size() + c.added.size());
  }
}

TEST(Choices, PolicyEntriesComeFirstAndLocalOnesCountOnlyWhereItLetsThem) {
  StoredChoices stored;
  stored.allowed = {"mine.example", "both.example"};
  stored.policyAllowed = {"Both.Example", "theirs.example"};
  Choices effective = stored.Effective();
  ASSERT_EQ(effective.allowed.size(), 3u);
  EXPECT_EQ(effective.allowed[0].name, "both.example");
  EXPECT_EQ(effective.allowed[0].origin, ChoiceOrigin::Policy);
  EXPECT_EQ(effective.allowed[1].name, "theirs.example");
  EXPECT_EQ(effective.allowed[2].name, "mine.example");
  EXPECT_EQ(effective.allowed[2].origin, ChoiceOrigin::Local);
  stored.localChoicesCount = false;
  effective = stored.Effective();
  ASSERT_EQ(effective.allowed.size(), 2u);
  EXPECT_EQ(effective.allowed[1].name, "theirs.example");
}

class ChangeChoicesTest : public ::testing::Test {
 protected:
  std::string Section(const StoredChoices& choices) {
    return Stored(BlockSectionText(LineEnds::Lf, "\n", ComposeSectionRows(choices.Effective())));
  }
  const std::string kLocalhost = Stored("127.0.0.1 localhost\n");
  TempFolder folder_;
  ScopedPrivateFolder own_;
  const std::string hosts_ = folder_.File("hosts");
  MemoryChoiceStore store_;
};

TEST_F(ChangeChoicesTest, ABlockedFileFollowsAtOnceAnUnblockedOneOnlyStores) {
  for (const bool blocked : {true, false}) {
    SCOPED_TRACE(blocked ? "blocked" : "unblocked");
    store_.stored = {};
    const std::string before = blocked ? kLocalhost + Section(store_.stored) : kLocalhost;
    WriteBytes(hosts_, before);
    ChoiceResult result;
    Reason reason;
    ASSERT_TRUE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Allow, false, {"DoubleClick.net", "nowhere.example"},
                              result, reason))
        << WordReason(reason);
    EXPECT_EQ(store_.stored.allowed, (std::vector<std::string>{"doubleclick.net", "nowhere.example"}));
    ASSERT_EQ(result.names.size(), 2u);
    EXPECT_EQ(result.names[0].second, NameOutcome::Added);
    EXPECT_EQ(result.names[1].second, NameOutcome::AddedNotOnList);
    EXPECT_EQ(result.fileChanged, blocked);
    EXPECT_EQ(ReadBytes(hosts_), blocked ? kLocalhost + Section(store_.stored) : before);

    ASSERT_TRUE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Deny, false, {"tracker.example"}, result, reason))
        << WordReason(reason);
    ASSERT_TRUE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Allow, true, {"doubleclick.net", "never.example"},
                              result, reason))
        << WordReason(reason);
    EXPECT_EQ(result.names[0].second, NameOutcome::Removed);
    EXPECT_EQ(result.names[1].second, NameOutcome::NotThere);
    EXPECT_EQ(store_.stored.allowed, std::vector<std::string>{"nowhere.example"});
    EXPECT_EQ(store_.stored.denied, std::vector<std::string>{"tracker.example"});
    EXPECT_EQ(ReadBytes(hosts_), blocked ? kLocalhost + Section(store_.stored) : before);
    EXPECT_EQ(blocked, ReadBytes(hosts_).find(Stored("0.0.0.0 tracker.example\n")) != std::string::npos);
  }
}

// A refusal, of a name or by a policy, stores nothing and leaves the file as it was.
TEST_F(ChangeChoicesTest, RefusalsChangeNothing) {
  store_.stored.policyDenied = {"policy.example"};
  const struct {
    const char* what;
    ChoiceList list;
    bool remove;
    std::vector<std::string> names;
    bool localChoicesCount;
    ReasonKind kind;
    std::size_t further;
  } cases[] = {
      {"two bad names of three",
       ChoiceList::Deny,
       false,
       {"ok.example", "*.bad", "update.microsoft.com"},
       true,
       ReasonKind::NameIsWildcard,
       1},
      {"a policy's entry", ChoiceList::Deny, true, {"policy.example"}, true, ReasonKind::PolicySetsEntry, 0},
      {"local choices that do not count",
       ChoiceList::Allow,
       false,
       {"ok.example"},
       false,
       ReasonKind::LocalChoicesOff,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_.stored.localChoicesCount = c.localChoicesCount;
    const std::string before = kLocalhost + Section(store_.stored);
    WriteBytes(hosts_, before);
    ChoiceResult result;
    Reason reason;
    EXPECT_FALSE(ChangeChoices(hosts_.c_str(), store_, c.list, c.remove, c.names, result, reason));
    EXPECT_EQ(reason.kind, c.kind) << WordReason(reason);
    EXPECT_EQ(reason.then.size(), c.further);
    EXPECT_EQ(store_.saves, 0);
    EXPECT_EQ(ReadBytes(hosts_), before);
  }
}

TEST_F(ChangeChoicesTest, OwnNamesStopAtTheirMost) {
  for (std::size_t i = 0; i < kMaxOwnNames; ++i) store_.stored.denied.push_back("n" + std::to_string(i) + ".example");
  WriteBytes(hosts_, kLocalhost);
  ChoiceResult result;
  Reason reason;
  EXPECT_FALSE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Deny, false, {"one-more.example"}, result, reason));
  EXPECT_EQ(WordReason(reason),
            "At most 2000 names of your own can be blocked, so that the hosts file stays small enough for the DNS "
            "Client. Remove some of them first, then try again. (\"one-more.example\")");
  // Allowed names have no such bound: they make the file smaller.
  EXPECT_TRUE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Allow, false, {"n1.example"}, result, reason));
}

TEST_F(ChangeChoicesTest, AFailedSaveLeavesTheFileAsItWas) {
  const std::string before = kLocalhost + Section(store_.stored);
  WriteBytes(hosts_, before);
  store_.saveFails = true;
  ChoiceResult result;
  Reason reason;
  EXPECT_FALSE(ChangeChoices(hosts_.c_str(), store_, ChoiceList::Allow, false, {"doubleclick.net"}, result, reason));
  EXPECT_EQ(reason.kind, ReasonKind::CannotWrite);
  EXPECT_EQ(ReadBytes(hosts_), before);
}

// A block and a refresh write the section the choices make; an unblock that
// the policy refuses says only why.
TEST_F(ChangeChoicesTest, TheBlockCommandWritesTheChoices) {
  store_.stored.allowed = {"doubleclick.net"};
  store_.stored.denied = {"tracker.example"};
  WriteBytes(hosts_, kLocalhost);
  RecordingView view;
  ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), BlockAction::Block, view, nullptr, &store_)) << view.message;
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost + Section(store_.stored));
  // The built-in list's section is another list for these choices.
  WriteBytes(hosts_, kLocalhost + Stored(BlockSectionText(LineEnds::Lf, "\n")));
  bool changed = false;
  ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), BlockAction::Refresh, view, &changed, &store_)) << view.message;
  EXPECT_TRUE(changed);
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost + Section(store_.stored));

  store_.stored.keepBlocked = true;
  EXPECT_FALSE(RunBlockCommand(hosts_.c_str(), BlockAction::Unblock, view, nullptr, &store_));
  EXPECT_EQ(view.message,
            "An administrator keeps ads blocked on this computer. Ask them to allow the name a site needs instead. "
            "(the test's policy)");
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost + Section(store_.stored));
}

}  // namespace
