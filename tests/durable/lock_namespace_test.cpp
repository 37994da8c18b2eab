// The lock's mutex lies where only administrators can create or hold it: a
// mutex of the name that earlier versions used in the Global\ namespace,
// which any account can create and keep, holds up no change.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "engine/block_command.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// The Global\ name that earlier versions gave the lock of a hosts folder:
// the FNV-1a hash of its full path in lower case.
std::string EarlierGlobalName(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
  std::string path(full, length);
  while (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
  CharLowerBuffA(path.data(), static_cast<DWORD>(path.size()));
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : path) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  char name[64];
  std::snprintf(name, sizeof name, "Global\\nimbrel-hosts-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// A squatter (here a thread: a mutex belongs to the thread that holds it)
// creates the earlier name first and keeps it. Before, every change then
// waited its 5 seconds and failed; now both changes go through.
TEST(LockNamespace, SquatterOnTheEarlierGlobalNameHoldsUpNoChange) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
  std::promise<void> held, done;
  std::thread squatter([&] {
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, EarlierGlobalName(folder.path().string()).c_str());
    EXPECT_NE(mutex, nullptr);
    held.set_value();
    done.get_future().wait();
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
  });
  held.get_future().wait();

  RecordingView view;
  const bool blocked = RunBlockCommand(hosts.c_str(), BlockAction::Block, view);
  const std::string blockMessage = view.message;
  const bool unblocked = RunBlockCommand(hosts.c_str(), BlockAction::Unblock, view);
  done.set_value();
  squatter.join();
  EXPECT_TRUE(blocked) << blockMessage;
  EXPECT_TRUE(unblocked) << view.message;
}

}  // namespace
