// As root: nobody without the right to change the hosts file can hold up a
// run that has it, and a run killed at any moment of the in-place rewrite of
// a bind-mounted file leaves, after the next run, exactly the old or the new
// file and nothing else. Needs root; skips otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "durable/durable.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/as_root.h"
#include "tests/support/reason_print.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

constexpr gid_t kSomeGroup = 65534;  // nogroup

double SecondsOf(const std::function<void()>& step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Another user takes every lock it can get on the hosts file's folder and on
// the hosts file (flock, shared and exclusive where it may, and a POSIX read
// lock): root's block still goes through at once.
TEST_F(AsRoot, AnotherUsersLocksHoldNothingUp) {
  TempFolder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, "127.0.0.1 localhost\n");
  ASSERT_EQ(chmod(hosts.c_str(), 0644), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    if (setgid(kSomeGroup) != 0 || setuid(kSomeUser) != 0) _exit(1);
    int held = 0;
    const int dir = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0 && flock(dir, LOCK_EX | LOCK_NB) == 0) ++held;
    const int file = open(hosts.c_str(), O_RDONLY);
    const int again = open(hosts.c_str(), O_RDONLY);
    if (file >= 0 && flock(file, LOCK_SH | LOCK_NB) == 0) ++held;
    struct flock readLock {};
    readLock.l_type = F_RDLCK;
    readLock.l_whence = SEEK_SET;
    if (again >= 0 && fcntl(again, F_SETLK, &readLock) == 0) ++held;
    const char count = static_cast<char>(held);
    if (write(ready[1], &count, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  EXPECT_EQ(held, 3) << "the other user got every lock it tried";

  RecordingView view;
  bool blocked = false;
  const double seconds = SecondsOf([&] { blocked = RunBlockCommand(hosts.c_str(), BlockAction::Block, view); });
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(blocked) << view.failure;
  EXPECT_LT(seconds, 1.0) << "the block waited for the other user's locks";
  EXPECT_TRUE(CheckDNSInFile(hosts.c_str()));
  EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
}

// A lock file of root's is 0600, in a 0700 folder of root's under /run.
TEST_F(AsRoot, LockFileIsRootsAlone) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, "127.0.0.1 localhost\n");
  hostfs::ChangeLock lock;
  Reason reason;
  ASSERT_TRUE(lock.Acquire(hosts.c_str(), reason)) << reason;
  struct stat st {};
  ASSERT_EQ(lstat("/run/nimbrel", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 077, 0u);
  bool found = false;
  for (const auto& entry : std::filesystem::directory_iterator("/run/nimbrel")) {
    ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << entry.path();
    found = found || entry.path().filename().string().rfind("lock-", 0) == 0;
  }
  EXPECT_TRUE(found);
}

// kill -9 at random moments of unblocks of a bind-mounted file, rewritten in
// place: after the next run the file is exactly the old or the new one, and
// no journal or copy is left.
TEST_F(AsRoot, KillAtAnyMomentOfAnInPlaceRewriteLeavesTheOldOrTheNewFile) {
  if (const std::string why = OwnMountNamespace(); !why.empty()) GTEST_SKIP() << why;
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  const std::string source = folder.File("mounted");
  std::string lines;
  while (lines.size() < 4'000'000) lines += "10.0." + std::to_string(lines.size() % 250) + ".1 host.example\n";
  // The section first: a torn file differs from both from its first bytes on.
  const std::string before = "Nimbrel Start\nrow\nNimbrel End\n" + lines;
  const std::string& after = lines;
  WriteBytes(hosts, "");
  WriteBytes(source, before);
  ASSERT_EQ(mount(source.c_str(), hosts.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);

  const auto unblockInChild = [&hosts] {
    const pid_t child = fork();
    if (child == 0) {
      RecordingView view;
      _exit(RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view) ? 0 : 1);
    }
    return child;
  };
  // How long one whole unblock takes here.
  double whole = 0;
  for (int i = 0; i < 3; ++i) {
    WriteBytes(source, before);
    whole += SecondsOf([&] { waitpid(unblockInChild(), nullptr, 0); });
  }
  whole /= 3;
  ASSERT_TRUE(ReadBytes(hosts) == after);

  // Half the kills come at any moment of a whole unblock, half at a moment
  // of the write in place, which starts once the journal is committed.
  std::mt19937 random(std::random_device{}());
  std::uniform_real_distribution<double> anyMoment(0, whole), writeMoment(0, whole / 12);
  const auto journalCommitted = [&folder] {
    for (const std::string& name : folder.Names()) {
      if (hostfs::IsJournalFileName(name)) return true;
    }
    return false;
  };
  // Should no kill of the first rounds land in the write (a busy machine),
  // more rounds follow, each killing the moment the journal shows.
  constexpr int kRounds = 24, kMostRounds = 240;
  int killedWithAJournal = 0, endedOld = 0, endedNew = 0, round = 0;
  for (; round < kRounds || (killedWithAJournal == 0 && round < kMostRounds); ++round) {
    WriteBytes(source, before);
    const pid_t child = unblockInChild();
    if (round < kRounds && round % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(anyMoment(random)));
    } else {
      while (!journalCommitted() && waitpid(child, nullptr, WNOHANG) == 0) {
      }
      if (round < kRounds) std::this_thread::sleep_for(std::chrono::duration<double>(writeMoment(random)));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (const std::string& name : folder.Names()) {
      if (hostfs::IsJournalFileName(name)) ++killedWithAJournal;
    }
    Reason reason;
    ASSERT_TRUE(FinishInterruptedChange(hosts.c_str(), &reason)) << reason;
    hostfs::ChangeLock next;  // every run sweeps once it holds the lock
    ASSERT_TRUE(next.Acquire(hosts.c_str(), reason)) << reason;
    const std::string content = ReadBytes(hosts);
    ASSERT_TRUE(content == before || content == after) << "round " << round << ": torn, " << content.size() << " bytes";
    ++(content == before ? endedOld : endedNew);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"hosts", "mounted"}));
  }
  std::printf("%d kills: %d with a committed journal, %d ended old, %d new\n", round, killedWithAJournal, endedOld,
              endedNew);
  EXPECT_GT(killedWithAJournal, 0) << "no kill came during the rewrite in place";
  EXPECT_EQ(umount2(hosts.c_str(), 0), 0);
}

}  // namespace
