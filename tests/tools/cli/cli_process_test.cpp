// nimbrel-cli as a process of its own: the exit code when nobody reads the
// output, and what a signal in the middle of a change leaves behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "durable/durable.h"
#include "engine/hosts_file.h"
#include "tests/support/reason_print.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// Starts nimbrel-cli with `output` as its standard output.
pid_t StartCli(const std::string& hosts, const char* command, int output) {
  const pid_t child = fork();
  if (child == 0) {
    dup2(output, STDOUT_FILENO);
    execl(NIMBREL_CLI, NIMBREL_CLI, "--hosts", hosts.c_str(), command, static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

TEST(CliProcess, ExitCodeTellsTheChangeNotTheOutput) {
  for (const char* output : {"/dev/full", "a pipe nobody reads"}) {
    SCOPED_TRACE(output);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, "127.0.0.1 localhost\n");
    int ends[2] = {-1, -1};
    int sink = -1;
    if (output[0] == '/') {
      sink = open(output, O_WRONLY | O_CLOEXEC);
    } else {
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      close(ends[0]);
      sink = ends[1];
    }
    ASSERT_GE(sink, 0);
    const pid_t child = StartCli(hosts, "block", sink);
    close(sink);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_TRUE(CheckDNSInFile(hosts.c_str()));
  }
}

// Whether process `pid` holds back SIGINT, SIGTERM and SIGHUP (its signal
// mask, as /proc shows it).
bool HoldsStopSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP}) {
      if (!(mask & (1ull << (stop - 1)))) return false;
    }
    return true;
  }
  return false;
}

// A signal that comes while a change is under way waits for the change to
// end: the file is unblocked, nothing is left beside it, and the program then
// ends by that signal. The test holds the hosts file's lock, so the run is
// certain to be in its command, waiting, when the signal comes.
TEST(CliProcess, SignalInTheMiddleOfAChangeWaitsForItsEnd) {
  std::string lines;
  while (lines.size() < 100'000) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\n";
  const std::string blocked = lines + "\nNimbrel Start\nrow\nNimbrel End\n";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, blocked);
    auto lock = std::make_unique<hostfs::ChangeLock>();
    Reason reason;
    ASSERT_TRUE(lock->Acquire(hosts.c_str(), reason)) << reason;
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t child = StartCli(hosts, "unblock", quiet);
    close(quiet);
    // Wait until the run holds the signals back, that is, has started its command.
    bool holding = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!holding && std::chrono::steady_clock::now() < deadline && waitpid(child, nullptr, WNOHANG) == 0) {
      holding = HoldsStopSignals(child);
    }
    ASSERT_TRUE(holding) << "the run ended or never held the signals back";
    kill(child, signal);
    lock.reset();  // now the run gets the lock and makes its change
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_TRUE(ReadBytes(hosts) == lines + "\n") << "the section is gone, the rest kept";
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

}  // namespace
