// The toggle command: which way it goes, what it shows, in which order, and
// the read-only attribute around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "durable/testing.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// The events expected of RecordingView: the kind of message, a colon and its text, with "
// (read-only)" after it if the file has the attribute when the message is shown.
const std::string kBlocked = std::string("information: ") + kBlockSucceededText;
const std::string kUnblocked = std::string("information: ") + kUnblockSucceededText;
// The read-only attribute is back before the outcome is shown.
const std::string kBlockedReadOnly = kBlocked + " (read-only)";
const std::string kUnblockedReadOnly = kUnblocked + " (read-only)";
// Nothing changed: the state is shown, without the success sentences.
const std::string kAlreadyBlocked = std::string("information: ") + kAlreadyBlockedText;
const std::string kNotBlocked = std::string("information: ") + kNotBlockedText;
// Only the failure sentence is in the event; the system's reason is looked up in view.reasons.
const std::string kBlockFailed = std::string("error: ") + kBlockFailedText;
const std::string kUnblockFailed = std::string("error: ") + kUnblockFailedText;

// What the hosts file holds before the command. Blocked is the plain file after a real
// AddDnsToFile, and OtherSection has start and end lines with no rows between them.
enum class Start { Missing, Plain, Blocked, OtherSection };

// Each case builds its starting file, runs one command and compares the whole list of events, so
// an extra, missing or misplaced one fails. The file's content and attribute are checked
// afterwards, apart from what was shown.
TEST(BlockCommand, ActionDecidesAndOutcomeIsShown) {
  const struct {
    const char* name;
    BlockAction action;
    Start start;
    bool readOnly;
    std::vector<std::string> events;
    bool blockedAfter;
  } cases[] = {
      {"block", BlockAction::Block, Start::Plain, false, {"BLOCKED", kBlocked}, true},
      {"block replaces another section", BlockAction::Block, Start::OtherSection, false, {"BLOCKED", kBlocked}, true},
      {"block of a file with this section",
       BlockAction::Block,
       Start::Blocked,
       false,
       {"BLOCKED", kAlreadyBlocked},
       true},
      {"block creates a missing file", BlockAction::Block, Start::Missing, false, {"BLOCKED", kBlocked}, true},
      {"unblock", BlockAction::Unblock, Start::Blocked, false, {"UNBLOCKED", kUnblocked}, false},
      {"unblock of a file without section",
       BlockAction::Unblock,
       Start::Plain,
       false,
       {"UNBLOCKED", kNotBlocked},
       false},
      {"unblock of a missing file fails", BlockAction::Unblock, Start::Missing, false, {kUnblockFailed}, false},
      {"read-only block", BlockAction::Block, Start::Plain, true, {"BLOCKED", kBlockedReadOnly}, true},
      {"read-only unblock", BlockAction::Unblock, Start::Blocked, true, {"UNBLOCKED", kUnblockedReadOnly}, false},
      {"read-only block of a file with this section",
       BlockAction::Block,
       Start::Blocked,
       true,
       {"BLOCKED", kAlreadyBlocked + " (read-only)"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    if (c.start != Start::Missing) WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
    if (c.start == Start::Blocked) {
      ASSERT_TRUE(AddDnsToFile(hosts.c_str()));
    }
    if (c.start == Start::OtherSection) WriteBytes(hosts, Stored("127.0.0.1 localhost\nnimbrel start\nnimbrel end\n"));
    const std::string before = c.start == Start::Missing ? "" : ReadBytes(hosts);
    // The attribute goes on last, because the set-up above still has to write the file.
    if (c.readOnly) {
      ASSERT_TRUE(SetFileReadOnly(hosts.c_str(), true));
    }

    RecordingView view(hosts);
    const bool succeeded = RunBlockCommand(hosts.c_str(), c.action, view);

    EXPECT_EQ(view.events, c.events);
    // A success shows the state and then its message, two events; a failure shows only its error
    // and no state, one event.
    EXPECT_EQ(succeeded, c.events.size() == 2);
    // Where the expected message says that the file stays as it is, the bytes are compared too, so
    // a rewrite that ends in the same state with other bytes fails.
    const bool saysUnchanged = c.events.back().find("stays as it is") != std::string::npos;
    if (saysUnchanged) {
      EXPECT_EQ(ReadBytes(hosts), before) << "a byte changed";
    }
    // These two checks run for the missing file as well: after the failed unblock it must count as
    // neither blocked nor read-only.
    EXPECT_EQ(CheckDNSInFile(hosts.c_str()), c.blockedAfter);
    EXPECT_EQ(IsFileReadOnly(hosts.c_str()), c.readOnly) << "restored once the message was closed";
    // Windows does not delete a read-only file, so the attribute has to go before the scratch
    // folder is cleared.
    SetFileReadOnly(hosts.c_str(), false);
  }
}

// A refresh decides under the lock: only a section with other rows than the
// list is renewed; any other file keeps every byte and nothing is shown.
TEST(BlockCommand, RefreshRenewsOnlyASectionWithAnotherList) {
  const std::string plain = Stored("127.0.0.1 localhost\n");
  // A section with a single row, old-ads.example, which stands for a list that has since changed.
  const std::string olderList =
      plain + Stored("#        Nimbrel Start        #\n0.0.0.0 old-ads.example\n#        Nimbrel End          #\n");
  const struct {
    const char* name;
    std::string content;  // empty: this version's block of `plain`
    bool renewed;
  } cases[] = {
      {"unblocked", plain, false},
      {"blocked with this version's list", "", false},
      {"blocked with an older list", olderList, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.content.empty() ? plain : c.content);
    // The block is made here by the code under test, so this case follows the list when the list
    // changes.
    if (c.content.empty()) {
      ASSERT_TRUE(AddDnsToFile(hosts.c_str()));
    }
    const std::string before = ReadBytes(hosts);

    RecordingView view(hosts);
    // Starts as the opposite of what is expected, so the comparison below passes only if the
    // command sets it, to false as well as to true.
    bool changed = !c.renewed;
    // A refresh that finds nothing to renew is a success too; only `changed` tells the two apart.
    EXPECT_TRUE(RunBlockCommand(hosts.c_str(), BlockAction::Refresh, view, &changed));

    EXPECT_EQ(changed, c.renewed);
    SectionRows rows;
    ASSERT_TRUE(CompareSectionRows(hosts.c_str(), rows));
    if (c.renewed) {
      // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
      EXPECT_EQ(view.events, (std::vector<std::string>{"BLOCKED", kBlocked}));
      EXPECT_TRUE(rows.MatchList());
      // The old row has to be gone, not just joined by the new ones.
      EXPECT_EQ(ReadBytes(hosts).find("old-ads.example"), std::string::npos);
    } else {
      EXPECT_TRUE(view.events.empty());
      EXPECT_TRUE(ReadBytes(hosts) == before);
    }
  }
}

// A failure keeps the status, and its message gives the system's reason as
// a second paragraph.
TEST(BlockCommand, FailureShowsTheErrorWithItsReasonAndKeepsTheStatus) {
  TempFolder folder;
  // The path is only put together here and missing-folder is never made, so the block has no
  // folder to create the file in. The other case has its folder but no file.
  const std::string inMissingFolder = folder.File("missing-folder/hosts");
  const std::string missing = folder.File("hosts");
  const struct {
    const char* name;
    std::string hosts;
    BlockAction action;
    std::string event;
  } cases[] = {
      {"block in a missing folder", inMissingFolder, BlockAction::Block, kBlockFailed},
      {"unblock of a missing file", missing, BlockAction::Unblock, kUnblockFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingView view(c.hosts);
    EXPECT_FALSE(RunBlockCommand(c.hosts.c_str(), c.action, view));
    // The error is the only event: showing a state here would claim a change that did not happen.
    EXPECT_EQ(view.events, std::vector<std::string>{c.event});
    ASSERT_EQ(view.reasons.size(), 1u);
    // The reason must say where it failed, so it has to contain the folder of the path that was
    // given.
    EXPECT_NE(view.reasons[0].find(testing_files::FolderOf(c.hosts)), std::string::npos) << view.reasons[0];
  }
}

#ifndef _WIN32
// When the section cannot be removed (no folder to write a new file in, the
// hosts folder's or the account's own), a block appends no second section,
// and a read-only hosts file is read-only again.
TEST(BlockCommand, RemovalThatFailsStopsTheBlockAndRestoresReadOnly) {
  for (const BlockAction action : {BlockAction::Block, BlockAction::Unblock}) {
    SCOPED_TRACE(action == BlockAction::Block ? "block" : "unblock");
    TempFolder folder, own;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, "a\n");
    // The section and the attribute have to be in place before the folders lose their write
    // permission below.
    ASSERT_TRUE(AddDnsToFile(hosts.c_str()));
    const std::string content = ReadBytes(hosts);
    ASSERT_TRUE(SetFileReadOnly(hosts.c_str(), true));
    // Making, renaming or deleting a name needs write permission on its folder, so no new file can
    // be put beside hosts or renamed over it.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Read and search stay, so the private folder can be looked into but no file can be made
    // there. The object below makes it the one in use until the end of this round.
    std::filesystem::permissions(own.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const hostfs::testing::ScopedPrivateFolderPath useOwn(own.path().string());

    RecordingView view(hosts);
    EXPECT_FALSE(RunBlockCommand(hosts.c_str(), action, view));
    const std::string failed = action == BlockAction::Block ? kBlockFailed : kUnblockFailed;
    EXPECT_EQ(view.events, std::vector<std::string>{failed + " (read-only)"});
    ASSERT_EQ(view.reasons.size(), 1u);
    // The reason has to name the private folder, not the hosts folder, so the attempt there is the
    // one reported.
    EXPECT_NE(view.reasons[0].find(own.path().string()), std::string::npos) << view.reasons[0];
    EXPECT_TRUE(IsFileReadOnly(hosts.c_str()));
    // The same bytes mean that the section was neither removed in part nor added a second time.
    EXPECT_EQ(ReadBytes(hosts), content);
  }
}
#endif

}  // namespace
