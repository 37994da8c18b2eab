// Runs that change the same hosts file take turns, a run that waits too long
// gives up with the reason, and every run clears away what interrupted runs
// left in the hosts file's folder.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/reason_print.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using testing_files::ReadBytes;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

std::size_t CountStartMarkers(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("Nimbrel Start"); at != std::string::npos; at = text.find("Nimbrel Start", at + 1)) {
    ++count;
  }
  return count;
}

// A file big enough that a run takes a while, so that runs started together
// overlap unless they take turns.
std::string BigHostsFile() {
  std::string text;
  for (int i = 0; text.size() < 4'000'000; ++i) text += "10.0." + std::to_string(i % 250) + ".1 host.example\n";
  return Stored(text);
}

TEST(ChangeLock, RunsStartedTogetherTakeTurns) {
  const std::string big = BigHostsFile();
  const struct {
    const char* name;
    int blocks, unblocks;
    bool readOnly;
  } cases[] = {
      {"two blocks", 2, 0, false},
      {"eight blocks", 8, 0, false},
      {"eight blocks of a read-only file", 8, 0, true},
      {"four blocks and four unblocks of a read-only file", 4, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, big);
    if (c.readOnly) {
      ASSERT_TRUE(SetFileReadOnly(hosts.c_str(), true));
    }
    RecordingView view;
    std::atomic<bool> go{false};
    std::vector<std::thread> runs;
    for (int i = 0; i < c.blocks + c.unblocks; ++i) {
      runs.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        RunBlockCommand(hosts.c_str(), i < c.blocks ? BlockAction::Block : BlockAction::Unblock, view);
      });
    }
    go = true;
    for (std::thread& run : runs) run.join();

    EXPECT_EQ(view.failures, 0) << view.failure;
    const std::size_t sections = CountStartMarkers(ReadBytes(hosts));
    if (c.unblocks == 0) {
      EXPECT_EQ(sections, 1u);
    } else {
      EXPECT_LE(sections, 1u);
    }
    EXPECT_EQ(IsFileReadOnly(hosts.c_str()), c.readOnly);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
    SetFileReadOnly(hosts.c_str(), false);
  }
}

// While another run holds the lock (here a thread: a Windows mutex is the
// same thread's again and again), a run waits, then fails with the reason
// and leaves the file alone.
TEST(ChangeLock, RunThatCannotGetTheLockFailsWithTheReason) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  std::promise<void> held, done;
  std::thread holder([&] {
    hostfs::ChangeLock lock;
    Reason reason;
    EXPECT_TRUE(lock.Acquire(hosts.c_str(), reason)) << reason;
    held.set_value();
    done.get_future().wait();
  });
  held.get_future().wait();

  RecordingView view;
  EXPECT_FALSE(RunBlockCommand(hosts.c_str(), BlockAction::Block, view));
  done.set_value();
  holder.join();
  EXPECT_EQ(view.failure, std::string(kBlockFailedText) +
                              "\n\nAnother run of Nimbrel is changing the hosts file and did not finish "
                              "within 5 seconds. Wait until it has finished, then try again. (" +
                              testing_files::FolderOf(hosts) + ")");
  EXPECT_EQ(ReadBytes(hosts), Stored("127.0.0.1 localhost\n"));

  // Once let go, the lock is free again.
  EXPECT_TRUE(RunBlockCommand(hosts.c_str(), BlockAction::Block, view));
}

// What the lock's clean-up deletes: regular files of exactly the temporary
// name, never a folder, a link or a file it leads to, nor a near miss.
TEST(ChangeLock, CleanUpDeletesOnlyLeftoverTemporaryFiles) {
  TempFolder folder;
  const std::string hex(24, 'a');
  const std::string leftover = "~nimbrel-0123456789abcdef01234567.tmp";
  const std::vector<std::string> kept = {
      "hosts",
      "~nimbrel-" + std::string(23, 'a') + ".tmp",
      "~nimbrel-" + std::string(24, 'A') + ".tmp",
      "~nimbrel-" + hex + ".tmp.bak",
      "x~nimbrel-" + hex + ".tmp",
      "~nimbrel-" + std::string(23, 'a') + "g.tmp",
  };
  for (const std::string& name : kept) WriteBytes(folder.File(name), "keep");
  WriteBytes(folder.File(leftover), "leftover");
  std::filesystem::create_directory(folder.File("~nimbrel-" + std::string(24, 'b') + ".tmp"));
  std::set<std::string> expected(kept.begin(), kept.end());
  expected.insert("~nimbrel-" + std::string(24, 'b') + ".tmp");
#ifndef _WIN32
  const std::string link = "~nimbrel-" + std::string(24, 'c') + ".tmp";
  ASSERT_EQ(symlink(folder.File("hosts").c_str(), folder.File(link).c_str()), 0);
  expected.insert(link);
#endif

  hostfs::ChangeLock lock;
  Reason reason;
  ASSERT_TRUE(lock.Acquire(folder.File("hosts").c_str(), reason)) << reason;
  EXPECT_EQ(folder.Names(), expected);
  EXPECT_EQ(ReadBytes(folder.File("hosts")), "keep");
}

// A run killed in the middle of a removal leaves its temporary file; the
// next run deletes it, whatever it does itself.
TEST(ChangeLock, NextRunClearsAwayWhatAnInterruptedRemovalLeft) {
  for (const BlockAction action : {BlockAction::Block, BlockAction::Unblock}) {
    SCOPED_TRACE(action == BlockAction::Block ? "block" : "unblock");
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
    ASSERT_TRUE(AddDnsToFile(hosts.c_str()));
#ifdef _WIN32
    // What a run ended by TerminateProcess leaves.
    hostfs::File::CreateNew(folder.File("~nimbrel-00112233445566778899aabb.tmp").c_str()).WriteAll("half", 4);
#else
    const pid_t child = fork();
    if (child == 0) {
      hostfs::ReplacementFile replacement;
      Reason reason;
      if (replacement.Create(hosts.c_str(), reason)) replacement.file().WriteAll("127.0.0.1 loc", 13);
      kill(getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
#endif
    ASSERT_EQ(folder.Names().size(), 2u) << "the interrupted run left its temporary file";

    RecordingView view;
    EXPECT_TRUE(RunBlockCommand(hosts.c_str(), action, view)) << view.failure;
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

}  // namespace
