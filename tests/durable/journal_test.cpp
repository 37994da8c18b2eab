// The in-place rewrite through a journal: a run stopped at each point of it
// (through the file layer's seam, as if killed there) is finished or
// discarded by the next run, which leaves exactly the old or the new file,
// nothing else, and the read-only attribute as it was. Files swapped under
// the run's names never reach the hosts file; a file with several links
// changes for all of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "durable/testing.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/reason_print.h"
#include "tests/support/recording_view.h"
#include "tests/support/run_cli.h"
#include "tests/support/scoped_private_folder.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using hostfs::testing::Point;
using testing_files::ReadBytes;
using testing_files::ScopedPrivateFolder;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

using hostfs::testing::ScopedHook;

bool StopAt(Point point, const std::string&, const std::string&, void* context) {
  return point == *static_cast<Point*>(context);
}

const char* NameOf(Point point) {
  switch (point) {
    case Point::BeforeCommit:
      return "before the journal is committed";
    case Point::AfterCommit:
      return "after it is committed";
    case Point::PartWay:
      return "part-way through the write in place";
    case Point::AfterWrite:
      return "after the write, before the journal goes";
  }
  return "";
}

// A blocked file big enough that the write in place is cut in half.
std::string BlockedContent() {
  std::string lines;
  while (lines.size() < 300'000) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\n";
  return Stored(lines + "\nNimbrel Start\nrow\nNimbrel End\n");
}

// A blocked file whose section comes first, so that an unblock rewrites the
// whole file rather than only its end.
std::string SectionFirstContent() {
  std::string lines = "Nimbrel Start\nrow\nNimbrel End\n";
  while (lines.size() < 300'000) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\n";
  return Stored(lines);
}

// What an unblock makes of `content`, worked out on a scratch copy.
std::string Unblocked(const std::string& content) {
  TempFolder scratch;
  WriteBytes(scratch.File("hosts"), content);
  EXPECT_TRUE(RemoveDNSFromFile(scratch.File("hosts").c_str()));
  return ReadBytes(scratch.File("hosts"));
}

bool MakeHardLink(const std::string& existing, const std::string& link) {
#ifdef _WIN32
  return CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != FALSE;
#else
  return ::link(existing.c_str(), link.c_str()) == 0;
#endif
}

// Why the file is rewritten in place, and so where its journal lies.
enum class InPlaceBecause {
  SecondLink,        // beside the file
  UnwritableFolder,  // in the account's own folder
};

// The reasons this account can stage; root writes a 0555 folder all the same.
std::vector<InPlaceBecause> InPlaceReasons() {
  std::vector<InPlaceBecause> reasons = {InPlaceBecause::SecondLink};
#ifndef _WIN32
  if (geteuid() != 0) reasons.push_back(InPlaceBecause::UnwritableFolder);
#endif
  return reasons;
}

TEST(Journal, NextRunFinishesOrDiscardsAnInterruptedRewrite) {
  const std::string before = BlockedContent();
  const std::string after = Unblocked(before);
  for (const InPlaceBecause because : InPlaceReasons()) {
    for (const bool readOnly : {false, true}) {
      for (Point point : {Point::BeforeCommit, Point::AfterCommit, Point::PartWay, Point::AfterWrite}) {
        SCOPED_TRACE(std::string(because == InPlaceBecause::SecondLink ? "second link" : "unwritable folder") +
                     (readOnly ? ", read-only, " : ", ") + NameOf(point));
        TempFolder folder, links;
        ScopedPrivateFolder own;
        const std::string hosts = folder.File("hosts");
        const std::string link = links.File("link");
        WriteBytes(hosts, before);
        if (because == InPlaceBecause::SecondLink) {
          ASSERT_TRUE(MakeHardLink(hosts, link));
        }
        if (readOnly) {
          ASSERT_TRUE(SetFileReadOnly(hosts.c_str(), true));
        }
        if (because == InPlaceBecause::UnwritableFolder) {
          std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                       std::filesystem::perm_options::remove);
        }
        {
          ScopedHook stop(StopAt, &point);
          RecordingView view;
          EXPECT_FALSE(RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view));
        }
        const bool committed = point != Point::BeforeCommit;
        EXPECT_EQ(hostfs::InterruptedChangePending(hosts.c_str()), committed || readOnly);

        // The next run, as far as taking the lock, which every run does first.
        Reason reason;
        EXPECT_TRUE(hostfs::ChangeLock().Acquire(hosts.c_str(), reason)) << reason;
        EXPECT_TRUE(ReadBytes(hosts) == (committed ? after : before)) << "neither the old file nor the new";
        EXPECT_EQ(IsFileReadOnly(hosts.c_str()), readOnly);
        EXPECT_FALSE(hostfs::InterruptedChangePending(hosts.c_str()));
        EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
        EXPECT_EQ(own.Names(), std::set<std::string>{});
        if (because == InPlaceBecause::SecondLink) {
          EXPECT_TRUE(ReadBytes(link) == ReadBytes(hosts));
        }

        RecordingView view;
        EXPECT_TRUE(RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view)) << view.failure;
        EXPECT_TRUE(ReadBytes(hosts) == after);
        EXPECT_EQ(IsFileReadOnly(hosts.c_str()), readOnly);
        EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
        EXPECT_EQ(own.Names(), std::set<std::string>{});
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
        SetFileReadOnly(hosts.c_str(), false);
      }
    }
  }
}

// What the swap attack puts in the place of the run's own files.
const std::string kEvil = "6.6.6.6 bank.example\n";

struct Swapper {
  std::string temporaryFolder;
  int swapped = 0;
};

// At every point, lays another file in the place of each of the run's files
// it can reach: the journal's folder and the temporary folder.
bool SwapEverything(Point, const std::string& journalFolder, const std::string&, void* context) {
  Swapper& swapper = *static_cast<Swapper*>(context);
  for (const std::string& folder : {journalFolder, swapper.temporaryFolder}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("~nimbrel-", 0) != 0) continue;
      const std::string evil = (std::filesystem::path(folder) / "evil").string();
      WriteBytes(evil, kEvil);
      std::filesystem::rename(evil, entry.path(), error);
      if (!error) ++swapper.swapped;
      std::filesystem::remove(evil, error);
    }
  }
  return false;
}

// Nobody can put bytes of their own into the hosts file by swapping a file
// the run wrote: the run reads back through the handle it created.
TEST(Journal, FilesSwappedUnderTheRunsNamesNeverReachTheHostsFile) {
  const std::string before = BlockedContent();
  const std::string after = Unblocked(before);
  for (const InPlaceBecause because : InPlaceReasons()) {
    SCOPED_TRACE(because == InPlaceBecause::SecondLink ? "second link" : "unwritable folder");
    TempFolder folder, links, temporary;
    ScopedPrivateFolder own;
    testing_files::ScopedTemporaryFolder useTemporary(temporary.path().string());
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, before);
    if (because == InPlaceBecause::SecondLink) {
      ASSERT_TRUE(MakeHardLink(hosts, links.File("link")));
    }
    if (because == InPlaceBecause::UnwritableFolder) {
      std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::remove);
    }
    Swapper swapper{temporary.path().string()};
    {
      ScopedHook swap(SwapEverything, &swapper);
      RecordingView view;
      RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view);
    }
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
    EXPECT_TRUE(ReadBytes(hosts) == after || ReadBytes(hosts) == before);
    EXPECT_EQ(ReadBytes(hosts).find("6.6.6.6"), std::string::npos);
    Reason reason;
    EXPECT_TRUE(FinishInterruptedChange(hosts.c_str(), &reason)) << reason;
    EXPECT_EQ(ReadBytes(hosts).find("6.6.6.6"), std::string::npos);
#ifndef _WIN32
    EXPECT_GT(swapper.swapped, 0) << "the attack never got to swap anything";
#endif
  }
}

// A file with more than one link is changed in place by block and unblock
// alike, so that every link shows the same content.
TEST(Journal, EveryLinkOfAFileShowsTheSameContent) {
  TempFolder folder, links;
  ScopedPrivateFolder own;
  const std::string hosts = folder.File("hosts");
  const std::string link = links.File("link");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  ASSERT_TRUE(MakeHardLink(hosts, link));
  const auto identity = testing_files::FileIdentity(hosts);
  for (const BlockAction action :
       {BlockAction::Block, BlockAction::Unblock, BlockAction::Block, BlockAction::Block, BlockAction::Unblock}) {
    RecordingView view;
    ASSERT_TRUE(RunBlockCommand(hosts.c_str(), action, view)) << view.failure;
    EXPECT_EQ(CheckDNSInFile(hosts.c_str()), action == BlockAction::Block);
    EXPECT_TRUE(ReadBytes(link) == ReadBytes(hosts));
    EXPECT_EQ(testing_files::FileIdentity(hosts), identity);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
    EXPECT_EQ(own.Names(), std::set<std::string>{});
  }
}

// The sweep covers the account's own folder and the temporary folder as well
// as the hosts file's: a dead run's temporary files go, whatever the folder.
// A committed journal for a file in another folder is not this run's to
// finish, and stays.
TEST(Journal, SweepCoversEveryFolderTheRunsWriteTo) {
  const std::string before = BlockedContent();
  const std::string after = Unblocked(before);
  TempFolder folder, other, links, temporary;
  ScopedPrivateFolder own;
  testing_files::ScopedTemporaryFolder useTemporary(temporary.path().string());
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  const std::string leftover = "~nimbrel-00112233445566778899aabb.tmp";
  WriteBytes(own.folder().File(leftover), "half");
  WriteBytes(temporary.File(leftover), "half");

  // Another folder's interrupted change, its journal in the account's own
  // folder when this run cannot write that folder.
  const std::string otherHosts = other.File("hosts");
  WriteBytes(otherHosts, before);
  ASSERT_TRUE(MakeHardLink(otherHosts, links.File("link")));
#ifndef _WIN32
  if (geteuid() != 0) {
    std::filesystem::permissions(other.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
#endif
  Point point = Point::AfterCommit;
  {
    ScopedHook stop(StopAt, &point);
    RecordingView view;
    RunBlockCommand(otherHosts.c_str(), BlockAction::Unblock, view);
  }
  ASSERT_TRUE(hostfs::InterruptedChangePending(otherHosts.c_str()));
  EXPECT_FALSE(hostfs::InterruptedChangePending(hosts.c_str()));

  RecordingView view;
  EXPECT_TRUE(RunBlockCommand(hosts.c_str(), BlockAction::Block, view)) << view.failure;
#ifdef _WIN32
  // Not for an elevated run, as every Wine process is: the same person's
  // unelevated programs write there too.
  EXPECT_EQ(temporary.Names(), std::set<std::string>{leftover});
#else
  EXPECT_EQ(temporary.Names(), std::set<std::string>{});
#endif
  EXPECT_EQ(own.Names().count(leftover), 0u);
  EXPECT_TRUE(hostfs::InterruptedChangePending(otherHosts.c_str())) << "another folder's journal stays";

  std::filesystem::permissions(other.path(), std::filesystem::perms::owner_all);
  Reason reason;
  EXPECT_TRUE(FinishInterruptedChange(otherHosts.c_str(), &reason)) << reason;
  EXPECT_TRUE(ReadBytes(otherHosts) == after);
  EXPECT_EQ(own.Names(), std::set<std::string>{});
}

// ReplaceFileA moves the hosts file to its backup name before it moves the
// new one in: a run ended between the two leaves no hosts file, the old
// content under our backup name and the new under our temporary one. The next
// run puts the old file back before it clears anything away, so a block then
// keeps every line of the user's.
TEST(Journal, HostsFileLeftUnderItsBackupNameIsPutBackFirst) {
  const std::string before = Stored("127.0.0.1 localhost\n10.0.0.9 printer.lan\n");
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(folder.File("~nimbrel-00112233445566778899aabb.old"), before);
  WriteBytes(folder.File("~nimbrel-00112233445566778899aabb.tmp"), Stored("127.0.0.1 localhost\n"));

  const testing_cli::CliResult status = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
  EXPECT_EQ(status.code, kCliUnblocked) << status.err;
  EXPECT_EQ(ReadBytes(hosts), before);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  EXPECT_EQ(testing_cli::RunCliWith({"--hosts", hosts.c_str(), "block"}).code, kCliSuccess);
  EXPECT_EQ(ReadBytes(hosts).substr(0, before.size()), before);
}

// The name of the one journal in `folder`, or empty.
std::string JournalIn(const TempFolder& folder) {
  for (const std::string& name : folder.Names()) {
    if (hostfs::IsJournalFileName(name)) return name;
  }
  return "";
}

// A committed journal for an unblock of `hosts`, left by a run stopped after the commit.
std::string LeaveCommittedJournal(const std::string& hosts, const TempFolder& folder) {
  Point afterCommit = Point::AfterCommit;
  ScopedHook hook(StopAt, &afterCommit);
  EXPECT_FALSE(RemoveDNSFromFile(hosts.c_str()));
  return JournalIn(folder);
}

// A journal whose file was replaced since, or whose bytes before the change
// are others now: nothing is written, the journal stays, and the reason says
// how to give it up.
TEST(Journal, JournalThatNoLongerFitsItsFileIsKeptAndSaysSo) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "file replaced" : "file changed before the section");
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, BlockedContent());
    const std::string journal = LeaveCommittedJournal(hosts, folder);
    ASSERT_FALSE(journal.empty());
    const std::string edited = Stored("10.0.0.1 edited.example\n") + ReadBytes(hosts);
    if (replaced) {
      WriteBytes(folder.File("edited"), edited);
      std::filesystem::rename(folder.File("edited"), hosts);
    } else {
      WriteBytes(hosts, edited);
    }

    const testing_cli::CliResult status = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
    EXPECT_EQ(status.code, kCliFailure);
    EXPECT_NE(status.err.find("delete " + folder.File(journal)), std::string::npos) << status.err;
    EXPECT_TRUE(ReadBytes(hosts) == edited);
    EXPECT_EQ(JournalIn(folder), journal);
  }
}

// A committed journal damaged since (a byte of its content or of its path
// changed, its end cut off) is never redone: the file keeps its bytes, and
// the journal, of no use, goes.
TEST(Journal, DamagedJournalIsNeverRedone) {
  const std::string before = BlockedContent();
  const struct {
    const char* name;
    void (*damage)(std::string& journal);
  } cases[] = {
      {"a content byte flipped", [](std::string& j) { j[10] ^= 1; }},
      {"a path byte flipped", [](std::string& j) { j[j.size() - 100] ^= 1; }},
      {"the last byte cut off", [](std::string& j) { j.pop_back(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, before);
    const std::string journal = LeaveCommittedJournal(hosts, folder);
    ASSERT_FALSE(journal.empty());
    std::string bytes = ReadBytes(folder.File(journal));
    c.damage(bytes);
    WriteBytes(folder.File(journal), bytes);

    const testing_cli::CliResult status = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
    EXPECT_EQ(status.code, kCliOutdated) << status.err;
    EXPECT_TRUE(ReadBytes(hosts) == before);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

#ifndef _WIN32

// The disk fills up part-way through the write in place: the committed
// journal stays, `status` finishes the change, and so does the next unblock.
struct LimitAfterCommit {
  std::unique_ptr<testing_files::FileSizeLimit> limit;
};

bool LimitFileSizesAfterCommit(Point point, const std::string&, const std::string&, void* context) {
  if (point == Point::AfterCommit)
    static_cast<LimitAfterCommit*>(context)->limit = std::make_unique<testing_files::FileSizeLimit>(100'000);
  return false;
}

TEST(Journal, WriteThatFailsPartWayIsFinishedByTheNextRun) {
  const std::string before = SectionFirstContent();
  const std::string after = Unblocked(before);
  for (const char* next : {"status", "unblock"}) {
    SCOPED_TRACE(next);
    TempFolder folder, links;
    ScopedPrivateFolder own;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, before);
    ASSERT_TRUE(MakeHardLink(hosts, links.File("link")));
    Reason reason;
    {
      LimitAfterCommit limit;
      ScopedHook hook(LimitFileSizesAfterCommit, &limit);
      EXPECT_FALSE(RemoveDNSFromFile(hosts.c_str(), &reason));
    }
    // The write's own reason, then where the change is kept.
    EXPECT_EQ(reason.kind, ReasonKind::CannotWrite) << reason;
    EXPECT_EQ(reason.path, hosts);
    EXPECT_EQ(reason.detail, "File too large");
    ASSERT_EQ(reason.then.size(), 1u) << reason;
    EXPECT_EQ(reason.then[0].kind, ReasonKind::ChangeKept);
    EXPECT_TRUE(hostfs::IsJournalFileName(reason.then[0].path.substr(reason.then[0].path.rfind('/') + 1)));
    EXPECT_FALSE(ReadBytes(hosts) == after);
    EXPECT_TRUE(hostfs::InterruptedChangePending(hosts.c_str()));

    const testing_cli::CliResult result = testing_cli::RunCliWith({"--hosts", hosts.c_str(), next});
    const bool status = std::string(next) == "status";
    EXPECT_EQ(result.code, status ? kCliUnblocked : kCliSuccess) << result.err;
    if (status) {
      EXPECT_EQ(result.out, "UNBLOCKED\n");
    }
    EXPECT_TRUE(ReadBytes(hosts) == after);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
    EXPECT_EQ(own.Names(), std::set<std::string>{});
  }
}

// `status`, when it cannot finish an interrupted change (here: it cannot
// open the journal), fails and says why.
TEST(Journal, StatusThatCannotFinishAChangeSaysItIsPending) {
  if (geteuid() == 0) GTEST_SKIP() << "root opens any file";
  TempFolder folder, links;
  ScopedPrivateFolder own;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, BlockedContent());
  ASSERT_TRUE(MakeHardLink(hosts, links.File("link")));
  Point point = Point::PartWay;
  {
    ScopedHook stop(StopAt, &point);
    EXPECT_FALSE(RemoveDNSFromFile(hosts.c_str()));
  }
  std::string journal;
  for (const std::string& name : folder.Names()) {
    if (hostfs::IsJournalFileName(name)) journal = folder.File(name);
  }
  ASSERT_FALSE(journal.empty());
  ASSERT_EQ(chmod(journal.c_str(), 0), 0);

  const testing_cli::CliResult result = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"});
  EXPECT_EQ(result.code, kCliFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "A change of the hosts file was interrupted and is not finished. Run nimbrel-cli block or unblock as root "
            "(with sudo) to finish it. (" +
                hosts + ")\n");

  ASSERT_EQ(chmod(journal.c_str(), 0600), 0);
  EXPECT_EQ(testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"}).out, "UNBLOCKED\n");
  EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
}

#endif

#ifdef _WIN32

// ReplaceFileA's partial failures, played through the file layer's seam.
HANDLE g_heldReplacement = INVALID_HANDLE_VALUE;

// 1177: the old file lives on under the backup name, the new one under its own.
int __stdcall Fails1177(const char* replaced, const char* replacement, const char* backup) {
  (void)replacement;
  MoveFileExA(replaced, backup, 0);
  SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
  return FALSE;
}

// 1176 as it is without a backup name: the old file is gone.
int __stdcall Fails1176WithoutBackup(const char* replaced, const char*, const char*) {
  DeleteFileA(replaced);
  SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
  return FALSE;
}

// 1177, and another program then holds the new file without sharing it.
int __stdcall Fails1177AndHoldsTheNewFile(const char* replaced, const char* replacement, const char* backup) {
  MoveFileExA(replaced, backup, 0);
  g_heldReplacement = CreateFileA(replacement, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
  return FALSE;
}

TEST(Journal, ReplaceFilesPartialFailuresNeverLoseTheHostsFile) {
  const std::string before = SectionFirstContent();
  const std::string after = Unblocked(before);
  const struct {
    const char* name;
    hostfs::testing::ReplaceFileFunction replace;
    bool succeeds;
  } cases[] = {
      {"1177: the new file is moved into place", Fails1177, true},
      {"1176 without a backup: the new file is moved into place", Fails1176WithoutBackup, true},
      {"1177, the new file held: the old file goes back", Fails1177AndHoldsTheNewFile, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, before);
    {
      const hostfs::testing::ScopedReplaceFile replaced(c.replace);
      Reason reason;
      EXPECT_EQ(RemoveDNSFromFile(hosts.c_str(), &reason), c.succeeds) << reason;
    }
    if (g_heldReplacement != INVALID_HANDLE_VALUE) CloseHandle(g_heldReplacement);
    g_heldReplacement = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(ReadBytes(hosts) == (c.succeeds ? after : before));
    RecordingView view;
    EXPECT_TRUE(RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view)) << view.failure;
    EXPECT_TRUE(ReadBytes(hosts) == after);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

#endif

}  // namespace
