// Which hosts file Windows reads: the folder that Tcpip\Parameters'
// DataBasePath names, set here in Wine's registry, followed only when it is
// a folder that only Administrators and the system can change. The hosts
// program sees the tests' files as Administrators' (file_trust_test.cpp's
// environment); a folder of another owner is shown through the file layer's
// look-up seam, since Wine keeps no owner but its one account.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/block_command.h"
#include "engine/running_programs.h"
#include "hosts/block_list.h"
#include "reasons/reason_text.h"
#include "resolver/hosts_path.h"
#include "resolver/resolver_check.h"
#include "tests/support/administrators_files.h"
#include "tests/support/recording_view.h"
#include "tests/support/run_cli.h"
#include "tests/support/scoped_registry_value.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::TempFolder;

constexpr char kParameters[] = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr char kAnotherAccount[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

std::string DefaultHostsPath() {
  char windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryA(windows, sizeof windows);
  return std::string(windows, length) + "\\system32\\drivers\\etc\\hosts";
}

// DataBasePath as a test sets it, of type REG_EXPAND_SZ unless told; none
// for a null value.
class ScopedDataBasePath {
 public:
  explicit ScopedDataBasePath(const std::string* value, DWORD type = REG_EXPAND_SZ)
      : bytes_(!value              ? ""
               : type == REG_DWORD ? ScopedRegistryValue::Dword(static_cast<DWORD>(std::stoul(*value)))
                                   : ScopedRegistryValue::String(*value)),
        value_(HKEY_LOCAL_MACHINE, kParameters, "DataBasePath", type, value ? &bytes_ : nullptr) {}
  bool IsSet() const { return value_.IsSet(); }

 private:
  std::string bytes_;
  ScopedRegistryValue value_;
};

// The folder under test shown as another account's, everything else as Administrators'.
std::string g_foreignFolder;
std::string ForeignFolderLookup(const std::string& path, const std::string& sddl) {
  const std::string seen = testing_files::AsAdministrators(path, sddl);
  if (_stricmp(std::filesystem::path(path).lexically_normal().string().c_str(), g_foreignFolder.c_str()) != 0) {
    return seen;
  }
  return std::string("O:") + kAnotherAccount + seen.substr(seen.find("D:"));
}

TEST(HostsLocation, FollowsDataBasePathOnlyToAFolderOfAdministrators) {
  TempFolder folder;
  const std::string moved = folder.path().string();
  testing_files::WriteBytes(folder.File("a-file"), "");
  ASSERT_TRUE(SetEnvironmentVariableA("NIMBREL_TEST_FOLDER", moved.c_str()));
  const std::string defaultPath = DefaultHostsPath();
  struct Case {
    const char* what;
    std::string value;  // "-" for no value
    DWORD type;
    std::string path;
    ReasonKind note;
    std::string noted;  // the note's %1
  } const cases[] = {
      {"no value: Windows' default", "-", REG_EXPAND_SZ, defaultPath, ReasonKind::None, ""},
      {"the default, spelt with its variable", "%SystemRoot%\\System32\\drivers\\etc", REG_EXPAND_SZ, defaultPath,
       ReasonKind::None, ""},
      {"another folder, through a variable and with a trailing backslash", "%NIMBREL_TEST_FOLDER%\\", REG_EXPAND_SZ,
       moved + "\\hosts", ReasonKind::HostsFolderMoved, moved + "\\hosts"},
      {"another folder, as plain text", moved, REG_SZ, moved + "\\hosts", ReasonKind::HostsFolderMoved,
       moved + "\\hosts"},
      {"a file", folder.File("a-file"), REG_EXPAND_SZ, defaultPath, ReasonKind::DataBaseNotFolder,
       folder.File("a-file")},
      {"a folder that does not exist", folder.File("none"), REG_EXPAND_SZ, defaultPath, ReasonKind::DataBaseNotFolder,
       folder.File("none")},
      {"no full path", "etc", REG_EXPAND_SZ, defaultPath, ReasonKind::DataBaseUnusable, "etc"},
      {"a number", "7", REG_DWORD, defaultPath, ReasonKind::DataBaseUnusable, "DataBasePath"},
      {"a path too long for the hosts path", "C:\\" + std::string(kHostsPathSize, 'x'), REG_EXPAND_SZ, defaultPath,
       ReasonKind::DataBaseUnusable, "C:\\" + std::string(kHostsPathSize, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedDataBasePath value(c.value == "-" ? nullptr : &c.value, c.type);
    ASSERT_TRUE(value.IsSet());
    const HostsLocation location = LocateHostsFile();
    EXPECT_EQ(location.path, c.path);
    EXPECT_EQ(location.note.kind, c.note) << WordReason(location.note);
    EXPECT_EQ(location.note.path, c.noted);
    char path[kHostsPathSize];
    GetHostsFilePath(path);
    EXPECT_EQ(std::string(path), c.path);
  }
  SetEnvironmentVariableA("NIMBREL_TEST_FOLDER", nullptr);
}

TEST(HostsLocation, AFolderAnotherAccountOwnsIsNotFollowed) {
  TempFolder folder;
  const std::string moved = folder.path().string();
  g_foreignFolder = std::filesystem::path(moved).lexically_normal().string();
  const hostfs::testing::ScopedSecurityLookup lookup(ForeignFolderLookup);
  const ScopedDataBasePath value(&moved);
  const HostsLocation location = LocateHostsFile();
  EXPECT_EQ(location.path, DefaultHostsPath());
  EXPECT_EQ(location.note.kind, ReasonKind::DataBaseNotAdministratorsOnly);
  EXPECT_EQ(location.note.path, moved);
  EXPECT_NE(location.note.detail.find(kAnotherAccount), std::string::npos) << location.note.detail;
}

// status says where the hosts file is when the setting moved it (standard
// output) or could not be followed (standard error), and block changes the
// file Windows reads.
TEST(HostsLocation, StatusTellsItAndBlockChangesTheFileThere) {
  TempFolder folder;
  const std::string moved = folder.path().string();
  {
    const ScopedDataBasePath value(&moved);
    auto result = testing_cli::RunCliWith({"block"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(testing_files::ReadBytes(folder.File("hosts")).find(BlockList[0]), std::string::npos);
    result = testing_cli::RunCliWith({"status"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "BLOCKED\nWindows reads its hosts file from another folder, as its DataBasePath setting "
              "says, so Nimbrel uses the hosts file there. (" +
                  moved + "\\hosts)\n");
    EXPECT_EQ(result.err, "");
    // --hosts names the file itself: no setting is looked at.
    result = testing_cli::RunCliWith({"status", "--hosts", folder.File("hosts").c_str()});
    EXPECT_EQ(result.out, "BLOCKED\n");
  }
  const std::string notAFolder = folder.File("hosts");
  const ScopedDataBasePath value(&notAFolder);
  const auto result = testing_cli::RunCliWith({"status"});
  EXPECT_EQ(result.out.find("DataBasePath"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.rfind("Windows' DataBasePath setting names no folder, or a link", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("(" + notAFolder + ")"), std::string::npos) << result.err;
}

std::vector<std::string> AnswersReal(const std::string&) { return {"192.0.2.1"}; }
std::vector<std::string> AnswersNull(const std::string&) { return {"0.0.0.0"}; }

// A change of the system's hosts file (here the one DataBasePath leads to)
// asks the resolver. The change stands whatever it answers: block and
// unblock exit with 0, a resolver that does not follow is a warning on
// standard error, and in the window a paragraph after the success words.
TEST(HostsLocation, AChangeOfTheSystemFileAsksTheResolver) {
  TempFolder folder;
  const std::string moved = folder.path().string();
  const ScopedDataBasePath value(&moved);
  const std::string firstName = std::string(BlockList[0]).substr(8);
  {
    const resolver_testing::ScopedResolverLookup stale(AnswersReal);
    const auto result = testing_cli::RunCliWith({"block"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, std::string(kBlockSucceededText) + "\n");
    EXPECT_EQ(result.err, FillSentence(kBlockNotFollowedText, firstName, "192.0.2.1") + "\n");
  }
  {
    const resolver_testing::ScopedResolverLookup stillNull(AnswersNull);
    RecordingView view;
    ASSERT_TRUE(RunBlockCommand((moved + "\\hosts").c_str(), BlockAction::Unblock, view));
    EXPECT_EQ(view.message, std::string(kUnblockSucceededText) + "\n\n" +
                                FillSentence(kUnblockNotFollowedText, firstName, "0.0.0.0"));
    EXPECT_EQ(view.events.back().rfind("warning: ", 0), 0u) << view.events.back();
    const auto result = testing_cli::RunCliWith({"block"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");  // the block is followed
  }
  // A change of another file asks nothing.
  const resolver_testing::ScopedResolverLookup stale(AnswersReal);
  const auto result = testing_cli::RunCliWith({"unblock", "--hosts", folder.File("hosts").c_str()});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
}

// A process named firefox.exe, held suspended while it lives: a copy of
// this test program.
class ScopedFirefox {
 public:
  explicit ScopedFirefox(const std::string& folder) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string copy = folder + "\\firefox.exe";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ =
        CopyFileA(self, copy.c_str(), FALSE) && CreateProcessA(copy.c_str(), nullptr, nullptr, nullptr, FALSE,
                                                               CREATE_SUSPENDED, nullptr, nullptr, &startup, &process_);
  }
  ~ScopedFirefox() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
  ScopedFirefox(const ScopedFirefox&) = delete;
  ScopedFirefox& operator=(const ScopedFirefox&) = delete;
  bool Started() const { return started_; }

 private:
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// While Firefox runs, the success message names it as the browser to restart.
TEST(HostsLocation, AChangeWhileFirefoxRunsNamesIt) {
  TempFolder folder;
  const std::string moved = folder.path().string();
  const ScopedDataBasePath value(&moved);
  const resolver_testing::ScopedResolverLookup follows(AnswersNull);
  {
    const ScopedFirefox firefox(moved);
    ASSERT_TRUE(firefox.Started());
    EXPECT_TRUE(FirefoxIsRunning());
    const auto result = testing_cli::RunCliWith({"block"});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.out, std::string(kBlockSucceededText) + "\n\n" + kRestartFirefoxText + "\n");
    EXPECT_EQ(result.err, "");
  }
  EXPECT_FALSE(FirefoxIsRunning());
}

}  // namespace
