// A pause of the block: its length as typed, the task that ends it on
// Windows, and pause and resume through the command against a store and a
// scheduler of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "engine/pause.h"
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

TEST(PauseDuration, MinutesOrHoursUpTo24Hours) {
  const struct {
    const char* typed;
    std::int64_t seconds;  // 0: refused
  } cases[] = {
      {"15m", 15 * 60}, {"1h", 3600}, {"4h", 4 * 3600}, {"90m", 90 * 60}, {"24H", 86400}, {"1440m", 86400},
      {"1m", 60},       {"0m", 0},    {"25h", 0},       {"1441m", 0},     {"15", 0},      {"h", 0},
      {"1.5h", 0},      {"-1h", 0},   {"15s", 0},       {"", 0},          {"99999m", 0},  {"1h30m", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    std::int64_t seconds = 0;
    EXPECT_EQ(ParsePauseDuration(c.typed, seconds), c.seconds != 0);
    if (c.seconds != 0) {
      EXPECT_EQ(seconds, c.seconds);
    }
  }
}

// What the Task Scheduler is given: a time trigger at the end (UTC) that may
// start late and expires a week on, SYSTEM, and the program with the pause's end.
TEST(PauseTask, DefinitionRunsTheProgramAsSystemAtTheEnd) {
  const std::string xml =
      PauseTaskXml(PendingPause{1766071800}, "C:\\Program Files (x86)\\Nimbrel & <Co>\\nimbrel-cli.exe");
  for (const char* part : {
           "<StartBoundary>2025-12-18T15:30:00+00:00</StartBoundary>",
           "<EndBoundary>2025-12-25T15:30:00+00:00</EndBoundary>",
           "<UserId>S-1-5-18</UserId>",
           "<RunLevel>HighestAvailable</RunLevel>",
           "<StartWhenAvailable>true</StartWhenAvailable>",
           "<DeleteExpiredTaskAfter>PT0S</DeleteExpiredTaskAfter>",
           "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>",
           "<Command>C:\\Program Files (x86)\\Nimbrel &amp; &lt;Co&gt;\\nimbrel-cli.exe</Command>",
           "<Arguments>resume --after-pause 1766071800</Arguments>",
           "<Actions Context=\"System\">",
           "<Principal id=\"System\">",
       }) {
    EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
  }
  EXPECT_EQ(xml.find("WakeToRun"), std::string::npos) << "a sleeping computer blocks again when it wakes";
}

// Arranges nothing, and records what it was asked; a Schedule can be made to fail.
class RecordingScheduler final : public PauseScheduler {
 public:
  bool Schedule(const PendingPause& pause, Reason& reason) override {
    if (fails) {
      reason = {ReasonKind::PauseNotScheduled, "the test's scheduler", "refused", {}};
      return false;
    }
    scheduled = pause.endsAt;
    return true;
  }
  void Cancel() override {
    scheduled = 0;
    ++cancels;
  }

  std::int64_t scheduled = 0;
  int cancels = 0;
  bool fails = false;
};

class PauseCommand : public ::testing::Test {
 protected:
  std::string Blocked() const {
    return kLocalhost + Stored(BlockSectionText(LineEnds::Lf, "\n", ComposeSectionRows(store_.stored.Effective())));
  }
  bool Pause(std::int64_t endsAt, Reason& reason) {
    return PauseBlock(hosts_.c_str(), store_, scheduler_, endsAt, reason);
  }
  bool Resume(std::int64_t onlyEndingAt, ResumeOutcome& outcome) {
    Reason reason;
    const bool done = ResumeBlock(hosts_.c_str(), store_, scheduler_, onlyEndingAt, outcome, reason);
    EXPECT_TRUE(done) << WordReason(reason);
    return done;
  }

  const std::string kLocalhost = Stored("127.0.0.1 localhost\n");
  TempFolder folder_;
  ScopedPrivateFolder own_;
  const std::string hosts_ = folder_.File("hosts");
  MemoryChoiceStore store_;
  RecordingScheduler scheduler_;
};

// The pause's own end blocks again with the choices; an end that is not the
// stored pause's does nothing but take its arrangement back.
TEST_F(PauseCommand, ItsEndBlocksAgainAndAnotherPausesEndDoesNothing) {
  store_.stored.allowed = {"doubleclick.net"};
  WriteBytes(hosts_, Blocked());
  Reason reason;
  ASSERT_TRUE(Pause(5000, reason)) << WordReason(reason);
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
  EXPECT_EQ(store_.pause.endsAt, 5000);
  EXPECT_EQ(scheduler_.scheduled, 5000);

  ResumeOutcome outcome = ResumeOutcome::Blocked;
  ASSERT_TRUE(Resume(4000, outcome));
  EXPECT_EQ(outcome, ResumeOutcome::OtherPause);
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
  EXPECT_EQ(store_.pause.endsAt, 5000) << "the pause stays, to end when it does";
  EXPECT_EQ(scheduler_.scheduled, 5000) << "and so does its task";

  ASSERT_TRUE(Resume(5000, outcome));
  EXPECT_EQ(outcome, ResumeOutcome::Blocked);
  EXPECT_EQ(ReadBytes(hosts_), Blocked());
  EXPECT_FALSE(store_.pause.IsPending());
  // A person's resume needs no pause, and blocks what is not blocked.
  ASSERT_TRUE(Resume(0, outcome));
  EXPECT_EQ(outcome, ResumeOutcome::AlreadyBlocked);
}

// A person who blocks or unblocks during a pause wins over its end.
TEST_F(PauseCommand, ABlockOrAnUnblockMeanwhileWins) {
  for (const BlockAction action : {BlockAction::Unblock, BlockAction::Block}) {
    SCOPED_TRACE(action == BlockAction::Block ? "block" : "unblock");
    WriteBytes(hosts_, Blocked());
    Reason reason;
    ASSERT_TRUE(Pause(5000, reason)) << WordReason(reason);
    RecordingView view;
    ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), action, view, nullptr, &store_)) << view.message;
    EXPECT_FALSE(store_.pause.IsPending());
    const std::string after = ReadBytes(hosts_);
    ResumeOutcome outcome = ResumeOutcome::Blocked;
    ASSERT_TRUE(Resume(5000, outcome));
    EXPECT_EQ(outcome, ResumeOutcome::OtherPause);
    EXPECT_EQ(ReadBytes(hosts_), after);
    EXPECT_EQ(scheduler_.scheduled, 0) << "the ended pause's task goes";
  }
}

// A refused pause leaves the file blocked and nothing pending or arranged.
TEST_F(PauseCommand, RefusalsLeaveTheFileBlocked) {
  const struct {
    const char* what;
    bool blocked, keepBlocked, schedulerFails;
    ReasonKind kind;
  } cases[] = {
      {"a policy keeps ads blocked", true, true, false, ReasonKind::PolicyKeepsBlocked},
      {"the file is not blocked", false, false, false, ReasonKind::PauseNotBlocked},
      {"the end cannot be arranged", true, false, true, ReasonKind::PauseNotScheduled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_.stored.keepBlocked = c.keepBlocked;
    scheduler_.fails = c.schedulerFails;
    const std::string before = c.blocked ? Blocked() : kLocalhost;
    WriteBytes(hosts_, before);
    Reason reason;
    EXPECT_FALSE(Pause(5000, reason));
    EXPECT_EQ(reason.kind, c.kind) << WordReason(reason);
    EXPECT_EQ(ReadBytes(hosts_), before);
    EXPECT_FALSE(store_.pause.IsPending());
    EXPECT_EQ(scheduler_.scheduled, 0);
  }
}

}  // namespace
