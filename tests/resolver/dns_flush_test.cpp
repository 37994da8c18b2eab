// The resolver-cache flush: loaded from System32, called once after each
// successful change and never after a failure; whether it works or not changes
// nothing the user sees. The loader calls are replaced, so the flush is a double.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "resolver/dns_flush.h"
#include "resolver/dns_flush_win32.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// OldLoader: Vista or 7 without KB2533623, whose loader refuses the
// LOAD_LIBRARY_SEARCH_* flags as an invalid parameter.
enum class Dnsapi { Missing, WithoutExport, FlushFails, FlushSucceeds, OldLoader, OldLoaderWithoutSystemDirectory };

// One recorded library load. The name is copied into a string, so the record outlives the caller's
// buffer, and equality takes in all three arguments: a load with the right name but another flag
// counts as a different load.
struct Load {
  std::string name;
  HANDLE reserved;
  DWORD flags;
  bool operator==(const Load& other) const {
    return name == other.name && reserved == other.reserved && flags == other.flags;
  }
};

// What the doubles answer and what they were asked. Every call lands in
// `events`, beside what the command shows, to see the order.
struct Recorder {
  Dnsapi dnsapi = Dnsapi::FlushSucceeds;
  std::vector<std::string> events;
  std::vector<Load> loads;
  // The last name asked of the export lookup. The lookup adds nothing to `events`, so the expected
  // sequences go straight from "load" to "flush" or "free".
  std::string function;
  std::vector<HMODULE> freed;
};
// The doubles have the signatures of system calls, with no parameter for a context, so they reach
// the current test's recorder through this pointer. It is set only while a DnsFlushTest exists; a
// double called outside one would dereference null.
Recorder* g_rec = nullptr;

// A made-up, non-null handle. It is only compared and recorded, so it must never reach a real
// loader call.
const HMODULE kDnsapi = reinterpret_cast<HMODULE>(0x7a30000);

BOOL WINAPI FakeFlush() {
  g_rec->events.push_back("flush");
  return g_rec->dnsapi != Dnsapi::FlushFails;
}

bool IsOldLoader() {
  return g_rec->dnsapi == Dnsapi::OldLoader || g_rec->dnsapi == Dnsapi::OldLoaderWithoutSystemDirectory;
}

// The last error is all that tells the two failures apart: a missing module fails whatever the
// flags, while an old loader refuses only the search flag. A second load without that flag
// therefore succeeds on the old loader.
HMODULE WINAPI FakeLoadLibraryEx(LPCSTR name, HANDLE reserved, DWORD flags) {
  g_rec->events.push_back("load");
  g_rec->loads.push_back({name, reserved, flags});
  if (g_rec->dnsapi == Dnsapi::Missing) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (IsOldLoader() && (flags & LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return kDnsapi;
}

const char kSystemDirectory[] = "C:\\Windows\\system32";

// Follows the system call's convention: the size passed in must have room for the terminator, the
// length returned leaves it out. Here that is 20 bytes needed and 19 returned; 0 means failure.
UINT WINAPI FakeGetSystemDirectory(LPSTR buffer, UINT size) {
  g_rec->events.push_back("system directory");
  if (g_rec->dnsapi == Dnsapi::OldLoaderWithoutSystemDirectory || size < sizeof kSystemDirectory) return 0;
  std::memcpy(buffer, kSystemDirectory, sizeof kSystemDirectory);
  return sizeof kSystemDirectory - 1;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE module, LPCSTR name) {
  g_rec->function = name;
  if (module != kDnsapi || g_rec->dnsapi == Dnsapi::WithoutExport) return nullptr;
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&FakeFlush));
}

BOOL WINAPI FakeFreeLibrary(HMODULE module) {
  g_rec->events.push_back("free");
  g_rec->freed.push_back(module);
  return TRUE;
}

// Installs the four doubles for each test and points them at this fixture's recorder. Tests reset
// `rec` by assigning to it, which keeps its address, so `g_rec` and a view holding `rec.events`
// stay valid across cases.
class DnsFlushTest : public ::testing::Test {
 protected:
  DnsFlushTest() { g_rec = &rec; }
  ~DnsFlushTest() override { g_rec = nullptr; }
  Recorder rec;
  ScopedDnsFlushCalls doubles{
      DnsFlushCalls{&FakeLoadLibraryEx, &FakeGetProcAddress, &FakeFreeLibrary, &FakeGetSystemDirectory}};
};

TEST_F(DnsFlushTest, LoadsFromSystem32CallsOnceAndFreesOnEveryPath) {
  const Load bySearchFlag{"dnsapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32};
  // With a full path, this flag makes the loader look for the DLL's own dependencies beside that
  // DLL instead of beside the program.
  const Load byFullPath{std::string(kSystemDirectory) + "\\dnsapi.dll", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH};
  const struct {
    const char* name;
    Dnsapi dnsapi;
    bool flushed;
    std::vector<std::string> events;
    std::vector<Load> loads;
  } cases[] = {
      {"flush succeeds", Dnsapi::FlushSucceeds, true, {"load", "flush", "free"}, {bySearchFlag}},
      {"flush fails", Dnsapi::FlushFails, false, {"load", "flush", "free"}, {bySearchFlag}},
      {"no export", Dnsapi::WithoutExport, false, {"load", "free"}, {bySearchFlag}},
      // Not found is not a refused flag: no second try.
      {"no library", Dnsapi::Missing, false, {"load"}, {bySearchFlag}},
      {"flag refused: by the full System32 path",
       Dnsapi::OldLoader,
       true,
       {"load", "system directory", "load", "flush", "free"},
       {bySearchFlag, byFullPath}},
      {"flag refused, no System32 path",
       Dnsapi::OldLoaderWithoutSystemDirectory,
       false,
       {"load", "system directory"},
       {bySearchFlag}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rec = Recorder{};
    rec.dnsapi = c.dnsapi;
    EXPECT_EQ(FlushDnsResolverCache(), c.flushed);
    EXPECT_EQ(rec.events, c.events);
    EXPECT_TRUE(rec.loads == c.loads) << rec.loads.size() << " loads, the last of " << rec.loads.back().name;
    // These are the cases that got a handle; the old loader comes in through `flushed`. Its
    // refused first load returned null, so even after two loads there is exactly one handle to
    // free.
    if (c.flushed || c.dnsapi == Dnsapi::WithoutExport || c.dnsapi == Dnsapi::FlushFails) {
      EXPECT_EQ(rec.function, "DnsFlushResolverCache");
      EXPECT_EQ(rec.freed, std::vector<HMODULE>{kDnsapi});
    }
  }
}

const std::string kBlocked = std::string("information: ") + kBlockSucceededText;
const std::string kUnblocked = std::string("information: ") + kUnblockSucceededText;
const std::vector<std::string> kFlush = {"load", "flush", "free"};

// `first` is taken by value, so the shared constants stay unchanged: Joined(kFlush, kFlush) gives
// six events and leaves kFlush at three.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

TEST_F(DnsFlushTest, CommandFlushesOnceAfterEachSuccessAndTheOutcomeStaysTheSame) {
  const struct {
    const char* name;
    BlockAction action;
    Dnsapi dnsapi;
    std::vector<std::string> flushEvents;
  } cases[] = {
      {"block, flushed", BlockAction::Block, Dnsapi::FlushSucceeds, kFlush},
      {"block, flush fails", BlockAction::Block, Dnsapi::FlushFails, kFlush},
      {"block, no flush export", BlockAction::Block, Dnsapi::WithoutExport, {"load", "free"}},
      {"block, no dnsapi", BlockAction::Block, Dnsapi::Missing, {"load"}},
      {"unblock, flushed", BlockAction::Unblock, Dnsapi::FlushSucceeds, kFlush},
      {"unblock, flush fails", BlockAction::Unblock, Dnsapi::FlushFails, kFlush},
      {"unblock, no dnsapi", BlockAction::Unblock, Dnsapi::Missing, {"load"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool block = c.action == BlockAction::Block;
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, Stored("127.0.0.1 localhost\n"));
    // Unblocking needs entries to remove, so the file is blocked first. This comes before the
    // recorder is reset, so that nothing from the setup can count among the case's events.
    if (!block) {
      ASSERT_TRUE(AddDnsToFile(hosts.c_str()));
    }
    rec = Recorder{};
    rec.dnsapi = c.dnsapi;
    RecordingView view(g_rec->events);

    // Success is expected in every case, including those where the flush fails: the result speaks
    // for the hosts file, not for the resolver cache.
    EXPECT_TRUE(RunBlockCommand(hosts.c_str(), c.action, view));

    // Flushed before the outcome is shown, so it has taken effect by the time the user reads it.
    EXPECT_EQ(rec.events, Joined(c.flushEvents, block ? std::vector<std::string>{"BLOCKED", kBlocked}
                                                      : std::vector<std::string>{"UNBLOCKED", kUnblocked}));
    EXPECT_EQ(CheckDNSInFile(hosts.c_str()), block);
  }
}

TEST_F(DnsFlushTest, NoFlushAfterAFailure) {
  TempFolder folder;
  // The folder "missing" is never created, so both actions fail on the path itself.
  const std::string inMissingFolder = folder.File("missing\\hosts");
  RecordingView view(g_rec->events);

  EXPECT_FALSE(RunBlockCommand(inMissingFolder.c_str(), BlockAction::Block, view));
  EXPECT_FALSE(RunBlockCommand(inMissingFolder.c_str(), BlockAction::Unblock, view));
  // Only the two failure messages (each followed by its reason): no flush.
  ASSERT_EQ(rec.events.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // reason after the prefix is left unchecked.
  EXPECT_EQ(rec.events[0].rfind(std::string("error: ") + kBlockFailedText, 0), 0u) << rec.events[0];
  EXPECT_EQ(rec.events[1].rfind(std::string("error: ") + kUnblockFailedText, 0), 0u) << rec.events[1];
}

// The recorder is not reset between commands, so the events add up: three after "block", still
// three after "status", which changes nothing, six after "unblock", and still six after the
// unblock that fails.
TEST_F(DnsFlushTest, ConsoleCompanionFlushesAfterSuccessOnly) {
  TempFolder folder;
  const std::string hosts = folder.File("hosts");
  WriteBytes(hosts, "");
  const auto run = [&](const char* command) {
    // The --hosts option points the command at the temporary file. The count given to RunCli must
    // match the four entries here.
    const char* argv[] = {"nimbrel-cli", "--hosts", hosts.c_str(), command};
    CliOutput output;
    return RunCli(4, argv, output);
  };

  EXPECT_EQ(run("block"), kCliSuccess);
  EXPECT_EQ(rec.events, kFlush);
  EXPECT_EQ(run("status"), kCliSuccess);
  EXPECT_EQ(rec.events, kFlush);
  EXPECT_EQ(run("unblock"), kCliSuccess);
  EXPECT_EQ(rec.events, Joined(kFlush, kFlush));

  // With the hosts file gone, the next unblock has nothing to open and must fail.
  ASSERT_TRUE(DeleteFileA(hosts.c_str()));
  EXPECT_EQ(run("unblock"), kCliFailure);
  EXPECT_EQ(rec.events, Joined(kFlush, kFlush));
}

// The real call: the system's dnsapi.dll answers, and is let go of again.
TEST(DnsFlush, RealFlushReleasesTheLibrary) {
  // Something else in the process may already hold dnsapi.dll, and it would then rightly stay
  // loaded after the flush. Only when it was absent before does its absence afterwards prove the
  // release.
  const bool loadedBefore = GetModuleHandleA("dnsapi.dll") != nullptr;
  EXPECT_TRUE(FlushDnsResolverCache());
  if (!loadedBefore) {
    EXPECT_EQ(GetModuleHandleA("dnsapi.dll"), nullptr);
  }
}

}  // namespace
