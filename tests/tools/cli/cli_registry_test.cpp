// The choices in the registry, through the store and nimbrel-cli: the
// machine's own as the program writes them, and an administrator's policy as
// the Group Policy templates write it (a key for each list with one string
// value an entry, and the switches beside them). Every test starts and ends
// with neither key there.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/pause.h"
#include "hosts/section_stream.h"
#include "platform/win32_handles.h"
#include "reasons/reason_text.h"
#include "settings/choice_store.h"
#include "settings/policy_names.h"
#include "tests/support/run_cli.h"
#include "tests/support/scoped_registry_value.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using testing_cli::CliResult;
using testing_cli::RunCliWith;
using testing_files::ReadBytes;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// A list's entry or a switch, as the templates write them, for the life of the object.
ScopedRegistryValue Entry(const char* listKey, const char* number, const std::string& name) {
  return ScopedRegistryValue(HKEY_LOCAL_MACHINE, listKey, number, REG_SZ, ScopedRegistryValue::String(name));
}
ScopedRegistryValue Switch(const char* name, DWORD value) {
  return ScopedRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKey, name, REG_DWORD, ScopedRegistryValue::Dword(value));
}

// A value's type and bytes, read in the 64-bit view.
bool ReadRawValue(const char* key, const char* name, DWORD& type, std::string& bytes) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) {
    return false;
  }
  const platform::RegistryKey opened(handle);
  char data[1024];
  DWORD size = sizeof data;
  if (RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
    return false;
  }
  bytes.assign(data, size);
  return true;
}

// The Task Scheduler's task as the program would register it, kept here:
// Wine's Task Scheduler cannot register tasks.
class RecordingTasks final : public TaskSchedulerPauses {
 public:
  std::string registered;  // the task's definition, empty when there is none
  int deletions = 0;

 protected:
  bool Register(const std::string& xml, Reason&) override {
    registered = xml;
    return true;
  }
  void Delete() override {
    registered.clear();
    ++deletions;
  }
};

class RegistryChoices : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(own_.Delete());
    ASSERT_TRUE(policy_.Delete());
    WriteBytes(hosts_, kLocalhost);
  }
  CliResult Run(std::vector<const char*> args) {
    args.insert(args.begin(), {"--hosts", hosts_.c_str()});
    return RunCliWith(args, &tasks_);
  }
  // The section the list and these choices make, as the file stores it.
  static std::string SectionWith(const StoredChoices& stored) {
    return Stored(BlockSectionText(LineEnds::Lf, "\n", ComposeSectionRows(stored.Effective())));
  }

  const std::string kLocalhost = Stored("127.0.0.1 localhost\n");
  const ScopedAbsentKey own_{kMachineChoicesKey};
  const ScopedAbsentKey policy_{kPolicyKey};
  TempFolder folder_;
  const std::string hosts_ = folder_.File("hosts");
  RegistryChoiceStore store_;
  RecordingTasks tasks_;
};

TEST_F(RegistryChoices, OwnChoicesAreAMultiStringValueForEachList) {
  StoredChoices loaded;
  Reason reason;
  ASSERT_TRUE(store_.Load(loaded, reason)) << WordReason(reason);
  EXPECT_TRUE(loaded.allowed.empty() && loaded.denied.empty() && loaded.policyAllowed.empty());
  EXPECT_TRUE(loaded.localChoicesCount);
  EXPECT_FALSE(loaded.keepBlocked);

  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  ASSERT_EQ(Run({"allow", "DoubleClick.net", "nowhere.example"}).code, kCliSuccess);
  ASSERT_EQ(Run({"deny", "tracker.example"}).code, kCliSuccess);
  DWORD type = REG_NONE;
  std::string bytes;
  ASSERT_TRUE(ReadRawValue(kMachineChoicesKey, kAllowValue, type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(bytes, std::string("doubleclick.net\0nowhere.example\0\0", 33));

  StoredChoices expected;
  expected.allowed = {"doubleclick.net", "nowhere.example"};
  expected.denied = {"tracker.example"};
  ASSERT_TRUE(store_.Load(loaded, reason)) << WordReason(reason);
  EXPECT_EQ(loaded.allowed, expected.allowed);
  EXPECT_EQ(loaded.denied, expected.denied);
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost + SectionWith(expected));
  EXPECT_EQ(Run({"status"}).code, kCliSuccess);

  // Emptied, the value stays an empty list.
  ASSERT_EQ(Run({"deny", "--remove", "tracker.example"}).code, kCliSuccess);
  ASSERT_TRUE(ReadRawValue(kMachineChoicesKey, kDenyValue, type, bytes));
  EXPECT_EQ(bytes, std::string(1, '\0'));
  EXPECT_EQ(Run({"deny", "--list"}).out, "");
}

// The policy's lists come before the machine's own and cannot be removed
// here; AllowLocalChoices = 0 leaves only them; KeepBlocked = 1 refuses an
// unblock with the policy's sentence alone.
TEST_F(RegistryChoices, ThePolicyAsTheTemplatesWriteIt) {
  ASSERT_EQ(Run({"allow", "doubleclick.net"}).code, kCliSuccess);
  const ScopedRegistryValue allowed1 = Entry(kPolicyAllowKey, "1", "C.Amazon-Adsystem.com");
  const ScopedRegistryValue allowed2 = Entry(kPolicyAllowKey, "2", " ads.example.org ");
  const ScopedRegistryValue denied1 = Entry(kPolicyDenyKey, "1", "policy-tracker.example");
  ASSERT_TRUE(allowed1.IsSet() && allowed2.IsSet() && denied1.IsSet());

  EXPECT_EQ(Run({"allow", "--list"}).out,
            "c.amazon-adsystem.com (set by policy)\nads.example.org (set by policy)\ndoubleclick.net\n");
  EXPECT_EQ(Run({"deny", "--list"}).out, "policy-tracker.example (set by policy)\n");
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  StoredChoices expected;
  expected.allowed = {"doubleclick.net"};
  expected.policyAllowed = {"c.amazon-adsystem.com", "ads.example.org"};
  expected.policyDenied = {"policy-tracker.example"};
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost + SectionWith(expected));
  EXPECT_EQ(Run({"status"}).code, kCliSuccess);

  const CliResult removed = Run({"allow", "--remove", "c.amazon-adsystem.com"});
  EXPECT_EQ(removed.code, kCliFailure);
  EXPECT_EQ(removed.err,
            WordReason(
                {ReasonKind::PolicySetsEntry, "c.amazon-adsystem.com", "HKLM\\SOFTWARE\\Policies\\Nimbrel", {}}) +
                "\n");

  {
    const ScopedRegistryValue onlyPolicy = Switch(kAllowLocalChoicesValue, 0);
    EXPECT_EQ(Run({"allow", "--list"}).out, "c.amazon-adsystem.com (set by policy)\nads.example.org (set by policy)\n");
    const CliResult refused = Run({"deny", "mine.example"});
    EXPECT_EQ(refused.code, kCliFailure);
    EXPECT_EQ(refused.err,
              WordReason({ReasonKind::LocalChoicesOff, "HKLM\\SOFTWARE\\Policies\\Nimbrel", "", {}}) + "\n");
    // doubleclick.net no longer counts: the section differs until a refresh.
    EXPECT_EQ(Run({"status"}).code, kCliOutdated);
    ASSERT_EQ(Run({"refresh"}).code, kCliSuccess);
    expected.localChoicesCount = false;
    EXPECT_EQ(ReadBytes(hosts_), kLocalhost + SectionWith(expected));
    EXPECT_EQ(Run({"status"}).code, kCliSuccess);
  }

  const ScopedRegistryValue keepBlocked = Switch(kKeepBlockedValue, 1);
  const std::string before = ReadBytes(hosts_);
  const CliResult unblock = Run({"unblock"});
  EXPECT_EQ(unblock.code, kCliFailure);
  EXPECT_EQ(unblock.err,
            "An administrator keeps ads blocked on this computer. Ask them to allow the name a site needs instead. "
            "(HKLM\\SOFTWARE\\Policies\\Nimbrel)\n");
  EXPECT_EQ(ReadBytes(hosts_), before);
  EXPECT_EQ(Run({"block"}).code, kCliSuccess);
  // The installer's removal still takes the section out.
  EXPECT_EQ(Run({"unblock", "--removing"}).code, kCliSuccess);
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
}

// What the registry holds that is no list of names fails the load, naming
// where it is; nothing is then taken as chosen.
TEST_F(RegistryChoices, WhatIsNoNameOrOfAnotherTypeIsNamed) {
  const struct {
    const char* what;
    const char* key;
    const char* value;
    DWORD type;
    std::string bytes;
    ReasonKind kind;
    std::string place, entry;
  } cases[] = {
      {"an own entry", kMachineChoicesKey, kAllowValue, REG_MULTI_SZ,
       ScopedRegistryValue::MultiString({"ok.example", "not a name"}), ReasonKind::ChoiceNotAName,
       "HKLM\\SOFTWARE\\Nimbrel\\Allow, entry 2", "not a name"},
      {"an own list of another type", kMachineChoicesKey, kDenyValue, REG_DWORD, ScopedRegistryValue::Dword(1),
       ReasonKind::RegistryFailed, "HKLM\\SOFTWARE\\Nimbrel\\Deny", ""},
      {"a policy's entry", kPolicyDenyKey, "1", REG_SZ, ScopedRegistryValue::String("*.example.com"),
       ReasonKind::ChoiceNotAName, "HKLM\\SOFTWARE\\Policies\\Nimbrel\\Deny, value 1", "*.example.com"},
      {"a switch of another type", kPolicyKey, kKeepBlockedValue, REG_SZ, ScopedRegistryValue::String("1"),
       ReasonKind::RegistryFailed, "HKLM\\SOFTWARE\\Policies\\Nimbrel\\KeepBlocked", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedRegistryValue value(HKEY_LOCAL_MACHINE, c.key, c.value, c.type, c.bytes);
    ASSERT_TRUE(value.IsSet());
    StoredChoices loaded;
    Reason reason;
    EXPECT_FALSE(store_.Load(loaded, reason));
    EXPECT_EQ(reason.kind, c.kind) << WordReason(reason);
    EXPECT_EQ(reason.path, c.place);
    if (c.kind == ReasonKind::ChoiceNotAName) {
      EXPECT_EQ(reason.detail, c.entry);
    }
    const CliResult status = Run({"status"});
    EXPECT_EQ(status.code, kCliFailure);
    EXPECT_EQ(status.err, WordReason(reason) + "\n");
  }
}

std::int64_t g_now = 0;
std::int64_t TestNow() { return g_now; }

// A pause registers the task that ends it, running this very program as
// SYSTEM with the pause's end; the end is kept beside the choices (REG_QWORD)
// until that task, a block or an unblock ends it. A policy that keeps ads
// blocked refuses a pause.
TEST_F(RegistryChoices, APauseRegistersTheTaskThatEndsIt) {
  const ScopedClock clock(&TestNow);
  g_now = 1766071800;
  ASSERT_EQ(Run({"block"}).code, kCliSuccess);
  const std::string blocked = ReadBytes(hosts_);
  const CliResult paused = Run({"pause", "15m"});
  ASSERT_EQ(paused.code, kCliSuccess) << paused.err;
  const std::string end = LocalTimeText(g_now + 900);
  EXPECT_EQ(paused.out, "Ads are unblocked until " + end + "; a scheduled task blocks them again then.\n");
  EXPECT_EQ(ReadBytes(hosts_), kLocalhost);
  char program[MAX_PATH] = "";
  ASSERT_NE(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  EXPECT_EQ(tasks_.registered, PauseTaskXml(PendingPause{1766072700}, program));
  DWORD type = REG_NONE;
  std::string bytes;
  ASSERT_TRUE(ReadRawValue(kMachineChoicesKey, kPauseValue, type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));
  std::int64_t storedEnd = 0;
  ASSERT_EQ(bytes.size(), sizeof storedEnd);
  std::memcpy(&storedEnd, bytes.data(), sizeof storedEnd);
  EXPECT_EQ(storedEnd, 1766072700);

  const CliResult status = Run({"status"});
  EXPECT_EQ(status.code, kCliUnblocked);
  EXPECT_EQ(status.out, "UNBLOCKED\nPaused until " + end + ".\n");
  // What the task runs, at the end.
  g_now += 900;
  const CliResult ended = Run({"resume", "--after-pause", "1766072700"});
  EXPECT_EQ(ended.code, kCliSuccess) << ended.err;
  EXPECT_EQ(ReadBytes(hosts_), blocked);
  EXPECT_FALSE(ReadRawValue(kMachineChoicesKey, kPauseValue, type, bytes));
  EXPECT_EQ(tasks_.registered, "") << "the task deletes itself";

  const ScopedRegistryValue keepBlocked = Switch(kKeepBlockedValue, 1);
  const CliResult refused = Run({"pause", "4h"});
  EXPECT_EQ(refused.code, kCliFailure);
  EXPECT_EQ(refused.err,
            "An administrator keeps ads blocked on this computer. Ask them to allow the name a site needs instead. "
            "(HKLM\\SOFTWARE\\Policies\\Nimbrel)\n");
  EXPECT_EQ(tasks_.registered, "");
  EXPECT_EQ(ReadBytes(hosts_), blocked);
}

// nimbrel-cli.exe itself, as a process, under the policy.
TEST_F(RegistryChoices, TheProgramKeepsBlockedByPolicy) {
  std::string program = "Z:" NIMBREL_CLI;
  for (char& c : program) c = c == '/' ? '\\' : c;
  const auto run = [&](const std::string& arguments, std::string& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
    platform::KernelHandle reader(readEnd), writer(writeEnd);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = writeEnd;
    std::string commandLine = "\"" + program + "\" --hosts \"" + hosts_ + "\" " + arguments;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process)) {
      return -1;
    }
    platform::KernelHandle running(process.hProcess), thread(process.hThread);
    writer = platform::KernelHandle();  // the child holds the only write end: reading ends when it does
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &count, nullptr) && count > 0) output.append(buffer, count);
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    return GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
  };
  const ScopedRegistryValue allowed = Entry(kPolicyAllowKey, "1", "doubleclick.net");
  const ScopedRegistryValue keepBlocked = Switch(kKeepBlockedValue, 1);
  std::string output;
  ASSERT_EQ(run("block", output), kCliSuccess) << output;
  output.clear();
  EXPECT_EQ(run("allow --list", output), kCliSuccess);
  EXPECT_EQ(output, "doubleclick.net (set by policy)\r\n");
  const std::string before = ReadBytes(hosts_);
  output.clear();
  EXPECT_EQ(run("unblock", output), kCliFailure);
  EXPECT_EQ(output,
            "An administrator keeps ads blocked on this computer. Ask them to allow the name a site needs instead. "
            "(HKLM\\SOFTWARE\\Policies\\Nimbrel)\r\n");
  EXPECT_EQ(ReadBytes(hosts_), before);
}

}  // namespace
