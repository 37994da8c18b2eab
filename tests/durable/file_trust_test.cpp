// Whose journals an elevated run trusts on Windows. Every Wine process is
// fully elevated, so these are the elevated rules: journals only in a folder
// that nobody but Administrators, SYSTEM and TrustedInstaller owns or may
// change, only journals of Administrators or SYSTEM, never anything in the
// temporary folder, which the same person's unelevated programs share. A
// journal planted anywhere else is neither redone nor deleted.
//
// Wine keeps no owner but its one account and, of a DACL, only what the Unix
// mode holds (the owner's, SYSTEM's and everybody's rights). So the program
// runs with the tests' files seen as Administrators' (administrators_files.h),
// and a case shows another owner, or an ACL Wine cannot keep, through the
// file layer's look-up seam.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "durable/durable.h"
#include "durable/testing.h"
#include "engine/hosts_file.h"
#include "tests/support/administrators_files.h"
#include "tests/support/reason_print.h"
#include "tests/support/test_files.h"

namespace {

using hostfs::testing::Point;
using testing_files::ReadBytes;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// For every test of this program: what Windows shows of an elevated
// administrator's files.
::testing::Environment* const kTestFilesAsAdministrators =
    ::testing::AddGlobalTestEnvironment(new testing_files::TestFilesAsAdministrators);

// An account of some other person.
constexpr char kAnotherAccount[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

bool SamePath(const std::string& a, const std::string& b) {
  return _stricmp(std::filesystem::path(a).lexically_normal().string().c_str(),
                  std::filesystem::path(b).lexically_normal().string().c_str()) == 0;
}

// What a case shows the file layer at one path: the whole SDDL, or another
// owner; nothing, for what Wine itself says there (the running account owns
// it). Everything else is seen as Administrators'.
struct Shown {
  std::string path;
  std::string sddl;
  std::string owner;
};
Shown g_shown;

std::string CaseLookup(const std::string& path, const std::string& sddl) {
  if (g_shown.path.empty() || !SamePath(path, g_shown.path)) return testing_files::AsAdministrators(path, sddl);
  if (!g_shown.sddl.empty()) return g_shown.sddl;
  if (!g_shown.owner.empty()) {
    const std::string seen = testing_files::AsAdministrators(path, sddl);
    return "O:" + g_shown.owner + seen.substr(seen.find("D:"));
  }
  return sddl;
}

class ScopedShown {
 public:
  explicit ScopedShown(const Shown& shown) : lookup_(CaseLookup) { g_shown = shown; }
  ~ScopedShown() { g_shown = {}; }
  ScopedShown(const ScopedShown&) = delete;
  ScopedShown& operator=(const ScopedShown&) = delete;

 private:
  hostfs::testing::ScopedSecurityLookup lookup_;
};

// Sets a folder's DACL. Wine keeps only the Everyone ACE's rights, as the
// Unix mode's bits for others.
void SetDacl(const std::string& folder, const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr));
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD error = SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl, nullptr);
  LocalFree(descriptor);
  ASSERT_EQ(error, DWORD{ERROR_SUCCESS});
}
constexpr char kEveryoneMayChange[] = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)";
constexpr char kEveryoneMayRead[] = "D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)";

// The run's own folder for journals, made by the run itself, for as long as
// it lives.
class ScopedOwnFolder {
 public:
  ScopedOwnFolder() { made_ = hostfs::Folder::Private(true).IsOpen(); }
  ScopedOwnFolder(const ScopedOwnFolder&) = delete;
  ScopedOwnFolder& operator=(const ScopedOwnFolder&) = delete;
  const std::string& path() const { return path_; }
  bool made() const { return made_; }

 private:
  TempFolder base_;
  const std::string path_ = base_.File("own");
  const hostfs::testing::ScopedPrivateFolderPath usePath_{path_};
  bool made_ = false;
};

std::string BlockedContent() {
  std::string lines;
  while (lines.size() < 100'000) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\r\n";
  return lines + "\r\nNimbrel Start\r\nrow\r\nNimbrel End\r\n";
}

// A hosts file with a second link, so that a change rewrites it in place
// through a journal.
struct LinkedHosts {
  TempFolder folder, links;
  const std::string path = folder.File("hosts");
  std::string before = BlockedContent(), after;
  bool linked = false;
  LinkedHosts() {
    WriteBytes(path, before);
    linked = CreateHardLinkA(links.File("link").c_str(), path.c_str(), nullptr) != FALSE;
    WriteBytes(links.File("scratch"), before);
    RemoveDNSFromFile(links.File("scratch").c_str());
    after = ReadBytes(links.File("scratch"));
  }
};

// Where a killed run left its committed journal.
struct Journal {
  std::string folder, name;
  std::string path() const { return (std::filesystem::path(folder) / name).string(); }
};

bool KeepJournalAfterCommit(Point point, const std::string& folder, const std::string& name, void* context) {
  if (point != Point::AfterCommit) return false;
  *static_cast<Journal*>(context) = {folder, name};
  return true;
}

// An unblock of `hosts` killed once its journal is committed: a journal with
// a valid checksum for the very file, as a planter would copy it.
Journal CommittedJournal(const std::string& hosts) {
  Journal journal;
  {
    const hostfs::testing::ScopedHook keep(KeepJournalAfterCommit, &journal);
    RemoveDNSFromFile(hosts.c_str());
  }
  return journal;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// What every run does first: takes the lock, finishing what interrupted runs left.
void NextRunTakesTheLock(const std::string& hosts) {
  Reason reason;
  EXPECT_TRUE(hostfs::ChangeLock().Acquire(hosts.c_str(), reason)) << reason;
}

TEST(FileTrust, JournalThatOnlyAdministratorsCouldHaveWrittenIsTheOnlyOneRedone) {
  enum class Distrust { FolderEveryoneMayChange, FolderOfAnotherAccount, JournalOfTheRunningAccount, JournalOfAnother };
  const struct {
    const char* name;
    bool besideHosts;  // else in the run's own folder
    Distrust distrust;
  } cases[] = {
      {"beside the file, a folder that everyone may change", true, Distrust::FolderEveryoneMayChange},
      {"own folder that everyone may change", false, Distrust::FolderEveryoneMayChange},
      {"own folder of another account", false, Distrust::FolderOfAnotherAccount},
      {"beside the file, the running account's journal, as an unelevated program's", true,
       Distrust::JournalOfTheRunningAccount},
      {"own folder, the running account's journal", false, Distrust::JournalOfTheRunningAccount},
      {"own folder, another account's journal", false, Distrust::JournalOfAnother},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedHosts hosts;
    ASSERT_TRUE(hosts.linked);
    ScopedOwnFolder own;
    ASSERT_TRUE(own.made());
    // Where the hosts file's folder is not to be trusted, the journal goes to the run's own.
    if (!c.besideHosts) SetDacl(hosts.folder.path().string(), kEveryoneMayChange);
    const Journal journal = CommittedJournal(hosts.path);
    ASSERT_TRUE(SamePath(journal.folder, c.besideHosts ? hosts.folder.path().string() : own.path()));
    ASSERT_TRUE(ReadBytes(hosts.path) == hosts.before);

    Shown shown;
    switch (c.distrust) {
      case Distrust::FolderEveryoneMayChange:
        SetDacl(journal.folder, kEveryoneMayChange);
        break;
      case Distrust::FolderOfAnotherAccount:
        shown = {journal.folder, "", kAnotherAccount};
        break;
      case Distrust::JournalOfTheRunningAccount:
        shown = {journal.path(), "", ""};
        break;
      case Distrust::JournalOfAnother:
        shown = {journal.path(), "", kAnotherAccount};
        break;
    }
    {
      ScopedShown distrusted(shown);
      if (c.distrust == Distrust::FolderEveryoneMayChange) {
        EXPECT_FALSE(hostfs::Folder::Open(journal.folder).Trusted()) << "Wine kept no write right for everyone";
      }
      NextRunTakesTheLock(hosts.path);
      EXPECT_TRUE(ReadBytes(hosts.path) == hosts.before) << "a journal it must not trust was redone";
      EXPECT_TRUE(Exists(journal.path())) << "not the run's to delete";
    }

    // Trusted, the same journal is redone and goes: it was whole.
    SetDacl(hosts.folder.path().string(), kEveryoneMayRead);
    SetDacl(journal.folder, kEveryoneMayRead);
    NextRunTakesTheLock(hosts.path);
    EXPECT_TRUE(ReadBytes(hosts.path) == hosts.after);
    EXPECT_FALSE(Exists(journal.path()));
  }
}

// A change whose journal must go to the run's own folder fails, saying which
// folder and why, when another account owns that folder or may change it.
TEST(FileTrust, OwnFolderThatAnotherAccountOwnsOrMayChangeIsNotUsed) {
  const std::string running = testing_files::RunningAccountSid();
  char user[256] = "";
  DWORD size = sizeof user;
  ASSERT_TRUE(GetUserNameA(user, &size));
  const struct {
    const char* name;
    std::string sddl;
    ReasonKind refused;  // None: used
    std::string who;     // the end of the account the reason names
  } cases[] = {
      {"Administrators', for them and SYSTEM only", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)", ReasonKind::None, ""},
      {"SYSTEM's, everyone may read", "O:SYD:(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;WD)", ReasonKind::None, ""},
      {"TrustedInstaller's",
       "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:(A;;FA;;;S-1-5-80-956008885-3418522649-"
       "1831038044-1853292631-2271478464)(A;;FA;;;SY)",
       ReasonKind::None, ""},
      {"rights only passed on to what is made inside", "O:BAD:(A;;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICIIO;GA;;;BU)",
       ReasonKind::None, ""},
      {"a denial", "O:BAD:(D;;FA;;;BU)(A;;FA;;;BA)", ReasonKind::None, ""},
      {"the running account's, as an unelevated program's", "O:" + running + "D:(A;;FA;;;BA)(A;;FA;;;SY)",
       ReasonKind::FolderOwnedByAnother, user},
      {"another account's", std::string("O:") + kAnotherAccount + "D:(A;;FA;;;BA)", ReasonKind::FolderOwnedByAnother,
       kAnotherAccount},
      {"Users may change it", "O:BAD:(A;;FA;;;BA)(A;;0x1301bf;;;BU)", ReasonKind::FolderChangeableByAnother, "Users"},
      {"Users may add folders to it", "O:BAD:(A;;FA;;;BA)(A;;0x1200ad;;;BU)", ReasonKind::FolderChangeableByAnother,
       "Users"},
      {"the running account may change its DACL", "O:BAD:(A;;FA;;;BA)(A;;0x60000;;;" + running + ")",
       ReasonKind::FolderChangeableByAnother, user},
      {"Authenticated Users may delete it", "O:BAD:(A;;FA;;;BA)(A;;SD;;;AU)", ReasonKind::FolderChangeableByAnother,
       "Authenticated Users"},
      {"Users may write, by a generic right", "O:BAD:(A;;FA;;;BA)(A;;GW;;;BU)", ReasonKind::FolderChangeableByAnother,
       "Users"},
      {"no DACL: everyone may do anything", "O:BA", ReasonKind::FolderChangeableByAnother, "Everyone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkedHosts hosts;
    ASSERT_TRUE(hosts.linked);
    ScopedOwnFolder own;
    SetDacl(hosts.folder.path().string(), kEveryoneMayChange);
    Reason reason;
    bool changed;
    {
      ScopedShown shown({own.path(), c.sddl, ""});
      changed = RemoveDNSFromFile(hosts.path.c_str(), &reason);
    }
    if (c.refused == ReasonKind::None) {
      EXPECT_TRUE(changed) << reason;
      EXPECT_TRUE(ReadBytes(hosts.path) == hosts.after);
      continue;
    }
    EXPECT_FALSE(changed);
    EXPECT_TRUE(ReadBytes(hosts.path) == hosts.before);
    EXPECT_EQ(reason.kind, c.refused) << reason;
    EXPECT_EQ(reason.path, own.path());
    EXPECT_GE(reason.detail.size(), c.who.size());
    EXPECT_EQ(reason.detail.substr(reason.detail.size() - std::min(c.who.size(), reason.detail.size())), c.who)
        << reason;
  }
}

// The temporary folder is the same person's unelevated programs' too: an
// elevated run neither redoes nor sweeps anything there, not even in the
// Nimbrel folder in it where a run that is not elevated keeps its journals.
TEST(FileTrust, ElevatedRunLeavesTheTemporaryFolderAlone) {
  TempFolder temporary;
  LinkedHosts hosts;
  ASSERT_TRUE(hosts.linked);
  ScopedOwnFolder own;
  const testing_files::ScopedTemporaryFolder useTemporary(temporary.path().string());
  const std::string unelevatedOwn = temporary.File("Nimbrel");
  SetDacl(hosts.folder.path().string(), kEveryoneMayChange);
  const Journal journal = [&] {
    const hostfs::testing::ScopedPrivateFolderPath unelevated(unelevatedOwn);
    return CommittedJournal(hosts.path);
  }();
  ASSERT_TRUE(SamePath(journal.folder, unelevatedOwn));
  ASSERT_TRUE(CopyFileA(journal.path().c_str(), temporary.File(journal.name).c_str(), TRUE));
  const std::string leftover = "~nimbrel-00112233445566778899aabb.tmp";
  WriteBytes(temporary.File(leftover), "half");

  EXPECT_FALSE(hostfs::InterruptedChangePending(hosts.path.c_str()));
  NextRunTakesTheLock(hosts.path);
  EXPECT_TRUE(ReadBytes(hosts.path) == hosts.before);
  EXPECT_TRUE(Exists(journal.path()));
  EXPECT_EQ(temporary.Names(), (std::set<std::string>{"Nimbrel", journal.name, leftover}));
}

// Under Wine a test reads back only what the Unix mode keeps.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Where the journals of an elevated run go when they cannot lie beside the
// hosts file: %ProgramData%\Nimbrel, made by the run for Administrators and
// SYSTEM only, Administrators its owner.
TEST(FileTrust, ElevatedRunMakesItsOwnFolderInProgramDataForAdministratorsOnly) {
  char common[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common), S_OK);
  const std::string path = std::string(common) + "\\Nimbrel";
  RemoveDirectoryA(path.c_str());  // what an earlier run left, when empty
  ASSERT_FALSE(Exists(path)) << path << " holds files: the test would not see it made";

  const hostfs::Folder folder = hostfs::Folder::Private(true);
  ASSERT_TRUE(folder.IsOpen()) << folder.failure();
  EXPECT_TRUE(SamePath(folder.path(), path));
  EXPECT_TRUE(hostfs::Folder::Private(false).IsOpen());

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PSID owner = nullptr;
  PACL dacl = nullptr;
  const HANDLE handle = CreateFileA(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_EQ(GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                            nullptr, &dacl, nullptr, &descriptor),
            DWORD{ERROR_SUCCESS});
  CloseHandle(handle);
  ASSERT_NE(dacl, nullptr);
  std::set<std::string> granted;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, index, reinterpret_cast<void**>(&ace)));
    ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    char* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
    granted.insert(sid);
    LocalFree(sid);
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  const bool administratorsOwn = IsWellKnownSid(owner, WinBuiltinAdministratorsSid);
  LocalFree(descriptor);
  RemoveDirectoryA(path.c_str());
  if (UnderWine()) {
    // Wine shows its one account as owner, with SYSTEM: nobody else may even read the folder.
    EXPECT_EQ(granted, (std::set<std::string>{"S-1-5-18", testing_files::RunningAccountSid()}));
    return;
  }
  EXPECT_TRUE(administratorsOwn);
  EXPECT_TRUE(control & SE_DACL_PROTECTED);
  EXPECT_EQ(granted, (std::set<std::string>{"S-1-5-18", "S-1-5-32-544"}));
}

}  // namespace
