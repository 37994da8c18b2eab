// The block section operations on real files, with the platform's line ends,
// attributes and failure modes.
#include <gtest/gtest.h>

#include <string>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "durable/testing.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "hosts/block_list.h"
#include "resolver/hosts_path.h"
#include "tests/support/reason_print.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

using namespace std::string_literals;
using testing_files::ReadBytes;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// The section as a block appends it to a file that ends with a line end,
// written out by hand, with LF line ends.
std::string SectionLf() {
  std::string text = "#        Nimbrel Start        #\n";
  for (std::size_t row = 0; row < kBlockListRows; ++row) text += "\n"s + BlockList[row];
  return text + "\n\n#        Nimbrel End          #\n";
}

class HostsFileTest : public testing::Test {
 protected:
  TempFolder folder_;
  const std::string hosts_ = folder_.File("hosts");
  const std::set<std::string> onlyHosts_ = {"hosts"};
};

// The section opens with a line end only where the file's last line has none.
// A file that ends with a line end, or is empty, comes back byte for byte from
// any number of blocks and unblocks, and a block of a blocked file changes no
// byte; a file without a final line end gets one, and a missing one is left
// empty. Text mode stores a lone LF as CR LF once a change reaches it.
TEST_F(HostsFileTest, BlockAndUnblockGiveTheFileBack) {
  const struct {
    const char* name;
    bool exists;
    std::string input, afterBlock, afterUnblock;
  } cases[] = {
      {"final line end", true, Stored("127.0.0.1 localhost\n"), Stored("127.0.0.1 localhost\n" + SectionLf()),
       Stored("127.0.0.1 localhost\n")},
      {"CR LF line ends", true, "a\r\nb\r\n", "a\r\nb\r\n" + Stored(SectionLf()), "a\r\nb\r\n"},
      {"LF-only lines", true, "a\nb\n", Stored("a\nb\n" + SectionLf()), Stored("a\nb\n")},
      {"no final line end", true, "127.0.0.1 localhost", "127.0.0.1 localhost" + Stored("\n" + SectionLf()),
       Stored("127.0.0.1 localhost\n")},
      {"empty file", true, "", Stored(SectionLf()), ""},
      {"no file", false, "", Stored(SectionLf()), ""},
      {"empty lines that earlier blocks left", true, Stored("a\n\n\n"), Stored("a\n\n\n" + SectionLf()),
       Stored("a\n\n\n")},
      {"NUL and 0x1A", true, "a\0b\n\x1a\nc"s, Stored("a\0b\n\x1a\nc\n"s + SectionLf()), Stored("a\0b\n\x1a\nc\n"s)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(hosts_);
    if (c.exists) WriteBytes(hosts_, c.input);

    EXPECT_FALSE(CheckDNSInFile(hosts_.c_str()));
    ASSERT_TRUE(AddDnsToFile(hosts_.c_str()));
    EXPECT_EQ(ReadBytes(hosts_), c.afterBlock);
    EXPECT_TRUE(CheckDNSInFile(hosts_.c_str()));
    ASSERT_TRUE(RemoveDNSFromFile(hosts_.c_str()));
    EXPECT_EQ(ReadBytes(hosts_), c.afterUnblock);
    EXPECT_FALSE(CheckDNSInFile(hosts_.c_str()));

    const std::string blocked = c.afterUnblock + Stored(SectionLf());
    RecordingView silent;
    for (int round = 1; round <= 3; ++round) {
      for (const char* step : {"block", "block of a blocked file"}) {
        ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), BlockAction::Block, silent));
        EXPECT_EQ(ReadBytes(hosts_), blocked) << step << ", round " << round;
      }
      ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), BlockAction::Unblock, silent));
      EXPECT_EQ(ReadBytes(hosts_), c.afterUnblock) << "round " << round;
    }
    EXPECT_EQ(folder_.Names(), onlyHosts_);
  }
}

TEST_F(HostsFileTest, MissingFileOrFolderIsNeitherBlockedNorRemovable) {
  EXPECT_FALSE(CheckDNSInFile(hosts_.c_str()));
  EXPECT_FALSE(RemoveDNSFromFile(hosts_.c_str()));
  EXPECT_TRUE(folder_.Names().empty()) << "nothing created, nothing left behind";

  const std::string inMissingFolder = folder_.File("missing/hosts");
  EXPECT_FALSE(AddDnsToFile(inMissingFolder.c_str()));
  EXPECT_FALSE(RemoveDNSFromFile(inMissingFolder.c_str()));

  const std::string aFolder = folder_.path().string();
  EXPECT_FALSE(CheckDNSInFile(aFolder.c_str()));
  EXPECT_FALSE(AddDnsToFile(aFolder.c_str()));
  EXPECT_FALSE(RemoveDNSFromFile(aFolder.c_str()));
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(HostsFileTest, ReadOnlyFileIsLeftAlone) {
  const std::string content = Stored("a\nnimbrel start\nrow\n");
  WriteBytes(hosts_, content);
  ASSERT_TRUE(SetFileReadOnly(hosts_.c_str(), true));

  EXPECT_FALSE(RemoveDNSFromFile(hosts_.c_str()));
  EXPECT_FALSE(AddDnsToFile(hosts_.c_str()));
  EXPECT_EQ(ReadBytes(hosts_), content);
  EXPECT_TRUE(IsFileReadOnly(hosts_.c_str()));
  EXPECT_EQ(folder_.Names(), onlyHosts_);
  SetFileReadOnly(hosts_.c_str(), false);
}

TEST_F(HostsFileTest, ReadOnlyAttributeOnlyForExistingFiles) {
  const std::string missing = folder_.File("missing");
  const std::string aFolder = folder_.path().string();
  EXPECT_FALSE(IsFileReadOnly(missing.c_str()));
  EXPECT_FALSE(SetFileReadOnly(missing.c_str(), true));
  EXPECT_FALSE(IsFileReadOnly(aFolder.c_str()));
  EXPECT_FALSE(SetFileReadOnly(aFolder.c_str(), true));
  EXPECT_FALSE(SetFileReadOnly(aFolder.c_str(), false));

  WriteBytes(hosts_, "a\n");
  EXPECT_FALSE(IsFileReadOnly(hosts_.c_str()));
  EXPECT_TRUE(SetFileReadOnly(hosts_.c_str(), true));
  EXPECT_TRUE(IsFileReadOnly(hosts_.c_str()));
  EXPECT_TRUE(SetFileReadOnly(hosts_.c_str(), true)) << "setting it again is still a success";
  EXPECT_TRUE(SetFileReadOnly(hosts_.c_str(), false));
  EXPECT_FALSE(IsFileReadOnly(hosts_.c_str()));
}

// The temporary file is created exclusively: a link planted where it is to go
// is never followed, whether it leads to a file or nowhere.
TEST_F(HostsFileTest, NewFileNeverFollowsWhatIsInItsPlace) {
  const std::string victim = folder_.File("victim");
  WriteBytes(victim, "precious");
  const std::string planted = folder_.File("planted");
#ifdef _WIN32
  WriteBytes(planted, "planted");
#else
  ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
  const std::string dangling = folder_.File("dangling");
  ASSERT_EQ(symlink(folder_.File("nowhere").c_str(), dangling.c_str()), 0);
  EXPECT_FALSE(hostfs::File::CreateNew(dangling.c_str()).IsOpen());
  EXPECT_FALSE(std::filesystem::exists(folder_.File("nowhere")));
#endif
  EXPECT_FALSE(hostfs::File::CreateNew(planted.c_str()).IsOpen());
  EXPECT_EQ(ReadBytes(victim), "precious");
}

// A line appended after a block is a line of its own and stays; a section
// whose end marker is gone loses only what the block wrote; a section written
// without the end marker's line end, as blocks used to write it, still goes
// whole, and a line appended to it, glued to the end marker, stays.
TEST_F(HostsFileTest, LinesAroundTheSectionAreKept) {
  const std::string rows = [] {
    std::string text;
    for (std::size_t row = 0; row < kBlockListRows; ++row) text += "\n"s + BlockList[row];
    return text;
  }();
  const std::string withoutEndMarker = "\n#        Nimbrel Start        #\n" + rows + "\n\n";
  const struct {
    const char* name;
    std::string beforeUnblock, afterUnblock;  // with LF line ends
  } cases[] = {
      {"line appended after a block", "127.0.0.1 localhost\n" + SectionLf() + "1.2.3.4 myhost\n",
       "127.0.0.1 localhost\n1.2.3.4 myhost\n"},
      {"end marker deleted, lines added after", "127.0.0.1 localhost\n" + withoutEndMarker + "1.2.3.4 myhost\n# mine\n",
       "127.0.0.1 localhost\n\n1.2.3.4 myhost\n# mine\n"},
      {"end marker without its line end",
       "127.0.0.1 localhost\n" + withoutEndMarker + "#        Nimbrel End          #", "127.0.0.1 localhost\n\n"},
      {"line glued to the end marker",
       "127.0.0.1 localhost\n" + withoutEndMarker + "#        Nimbrel End          #10.0.0.9 printer.lan\n",
       "127.0.0.1 localhost\n\n10.0.0.9 printer.lan\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(hosts_, Stored(c.beforeUnblock));
    EXPECT_TRUE(CheckDNSInFile(hosts_.c_str()));
    ASSERT_TRUE(RemoveDNSFromFile(hosts_.c_str()));
    EXPECT_EQ(ReadBytes(hosts_), Stored(c.afterUnblock));
  }
}

// A UTF-16 file is refused for block and unblock with the reason, and left as
// it was; a UTF-8 byte-order mark is fine and stays.
TEST_F(HostsFileTest, Utf16FilesAreRefusedAndLeftAlone) {
  const struct {
    const char* name;
    std::string content;
    bool changed;
  } cases[] = {
      {"UTF-16 LE", "\xFF\xFE#\0 \0N\0i\0m\0b\0r\0e\0l\0 \0S\0t\0a\0r\0t\0\r\0\n\0"s, false},
      {"UTF-16 BE",
       "\xFE\xFF\0"
       "1\0.\0"
       "2\0\r\0\n"s,
       false},
      {"UTF-8",
       Stored("\xEF\xBB\xBF"
              "127.0.0.1 localhost\n"),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(hosts_, c.content);
    Reason whyNot;
    EXPECT_EQ(AddDnsToFile(hosts_.c_str(), &whyNot), c.changed);
    if (c.changed) {
      EXPECT_EQ(ReadBytes(hosts_), c.content + Stored(SectionLf()));
      WriteBytes(hosts_, c.content + Stored("nimbrel start\n"));
    } else {
      EXPECT_EQ(whyNot.kind, ReasonKind::Utf16) << whyNot;
      EXPECT_EQ(whyNot.path, hosts_);
      whyNot = {};
    }
    EXPECT_EQ(RemoveDNSFromFile(hosts_.c_str(), &whyNot), c.changed);
    EXPECT_EQ(ReadBytes(hosts_), c.content);
    if (!c.changed) {
      EXPECT_EQ(whyNot.kind, ReasonKind::Utf16) << whyNot;
      EXPECT_EQ(whyNot.path, hosts_);
    }
    EXPECT_EQ(folder_.Names(), onlyHosts_);
  }
}

// A block writes only what changes at the end of the file, in place, where
// that is at most half of it; where more changes (a section near the start),
// a new file replaces it. Text mode changes a bare LF, so with CR LF line ends
// the change starts there.
TEST_F(HostsFileTest, OnlyAFileWithSomethingToRemoveIsRewritten) {
  const bool crLf = kHostsLineEnds == LineEnds::CrLf;
  std::string manyLines;
  while (manyLines.size() < 3 * SectionLf().size()) manyLines += "10.0.0.1 host.example\n";
  const struct {
    const char* name;
    std::string content;
    bool rewritten;
    std::string afterBlock;
  } cases[] = {
      {"no section", Stored("127.0.0.1 localhost\n"), false, Stored("127.0.0.1 localhost\n" + SectionLf())},
      {"a section", Stored("a\nnimbrel start\nnimbrel end\n"), true, Stored("a\n" + SectionLf())},
      {"a section at the end of a longer file", Stored(manyLines + SectionLf()), false,
       Stored(manyLines + SectionLf())},
      {"a bare line feed at the end", "a\r\nb\n", false,
       crLf ? Stored("a\nb\n" + SectionLf()) : "a\r\nb\n" + SectionLf()},
      {"a bare line feed at the start", "a\nb\r\nc\r\n", crLf,
       crLf ? Stored("a\nb\nc\n" + SectionLf()) : "a\nb\r\nc\r\n" + SectionLf()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(hosts_, c.content);
    const auto identity = testing_files::FileIdentity(hosts_);
    RecordingView silent;
    ASSERT_TRUE(RunBlockCommand(hosts_.c_str(), BlockAction::Block, silent));
    EXPECT_EQ(ReadBytes(hosts_), c.afterBlock);
    EXPECT_EQ(testing_files::FileIdentity(hosts_) != identity, c.rewritten);
    std::filesystem::remove(hosts_);
  }
}

#ifdef _WIN32

TEST(HostsPath, IsInTheSystemsWindowsFolder) {
  char windowsFolder[MAX_PATH];
  ASSERT_NE(GetSystemWindowsDirectoryA(windowsFolder, MAX_PATH), 0u);
  char path[kHostsPathSize] = "stale";
  GetHostsFilePath(path);
  EXPECT_EQ(std::string(path), std::string(windowsFolder) + "\\system32\\drivers\\etc\\hosts");
}

TEST_F(HostsFileTest, RewriteKeepsTheFileAttributes) {
  WriteBytes(hosts_, "a\r\nNimbrel Start\r\nrow\r\nNimbrel End\r\nb\r\n");
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesA(hosts_.c_str(), attributes));

  ASSERT_TRUE(RemoveDNSFromFile(hosts_.c_str()));
  EXPECT_EQ(ReadBytes(hosts_), "a\r\nb\r\n");
  EXPECT_EQ(GetFileAttributesA(hosts_.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));

  // Clearing and setting the read-only bit keeps the hidden one.
  ASSERT_TRUE(SetFileReadOnly(hosts_.c_str(), true));
  EXPECT_EQ(GetFileAttributesA(hosts_.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileReadOnly(hosts_.c_str(), false));
  EXPECT_EQ(GetFileAttributesA(hosts_.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  SetFileAttributesA(hosts_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

#else

using testing_files::FileSizeLimit;

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(HostsPath, IsEtcHosts) {
  char path[kHostsPathSize] = "stale";
  GetHostsFilePath(path);
  EXPECT_STREQ(path, "/etc/hosts");
}

TEST_F(HostsFileTest, ReadOnlyIsTheAbsenceOfWriteBits) {
  WriteBytes(hosts_, "a\n");
  const struct {
    mode_t before;
    bool readOnly;
    mode_t after;
  } cases[] = {
      {0664, true, 0444}, {0642, true, 0440}, {0444, false, 0644}, {0400, false, 0600}, {0440, true, 0440},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(hosts_.c_str(), c.before), 0);
    EXPECT_TRUE(SetFileReadOnly(hosts_.c_str(), c.readOnly));
    EXPECT_EQ(ModeOf(hosts_), c.after) << std::oct << c.before;
    EXPECT_EQ(IsFileReadOnly(hosts_.c_str()), c.readOnly);
  }
  ASSERT_EQ(chmod(hosts_.c_str(), 0420), 0);
  EXPECT_FALSE(IsFileReadOnly(hosts_.c_str())) << "any write bit makes it writable";
}

TEST_F(HostsFileTest, RewriteKeepsPermissionsAndLinks) {
  const std::string real = folder_.File("real-hosts");
  WriteBytes(real, "a\nNimbrel Start\nrow\nNimbrel End\nb\n");
  ASSERT_EQ(chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(symlink("real-hosts", hosts_.c_str()), 0);

  ASSERT_TRUE(RemoveDNSFromFile(hosts_.c_str()));
  EXPECT_EQ(ReadBytes(real), "a\nb\n");
  EXPECT_EQ(ModeOf(real), 0604u);
  EXPECT_TRUE(std::filesystem::is_symlink(hosts_));
  EXPECT_EQ(folder_.Names(), (std::set<std::string>{"hosts", "real-hosts"}));
}

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Where no new file can be made beside it, the hosts file is rewritten in
// place from a journal in the account's own folder, which goes afterwards;
// the temporary folder is not used.
TEST_F(HostsFileTest, FolderWithoutWriteRightsGetsItsFileRewrittenInPlace) {
  TempFolder temporary, own;
  testing_files::ScopedTemporaryFolder useTemporary(temporary.path().string());
  std::filesystem::permissions(own.path(), std::filesystem::perms::owner_all);
  const hostfs::testing::ScopedPrivateFolderPath useOwn(own.path().string());
  WriteBytes(hosts_, "a\nNimbrel Start\nrow\nNimbrel End\nb\n");
  ASSERT_EQ(chmod(hosts_.c_str(), 0640), 0);
  const ino_t inode = InodeOf(hosts_);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);

  Reason reason;
  EXPECT_TRUE(RemoveDNSFromFile(hosts_.c_str(), &reason)) << reason;
  EXPECT_EQ(ReadBytes(hosts_), "a\nb\n");
  EXPECT_EQ(InodeOf(hosts_), inode);
  EXPECT_EQ(ModeOf(hosts_), 0640u);
  ASSERT_EQ(chmod(folder_.path().c_str(), 0755), 0);
  EXPECT_EQ(folder_.Names(), onlyHosts_);
  EXPECT_TRUE(temporary.Names().empty());
  EXPECT_TRUE(own.Names().empty());
}

TEST_F(HostsFileTest, WritesThatFailPartWayLeaveTheFileAsItWas) {
  // The section first: the unblock rewrites the whole file, not only its end.
  std::string content = "Nimbrel Start\nrow\nNimbrel End\n";
  while (content.size() < 200000) content += "10.0.0." + std::to_string(content.size() % 250) + " some.host.example\n";
  WriteBytes(hosts_, content);
  {
    FileSizeLimit limit(100000);
    EXPECT_FALSE(RemoveDNSFromFile(hosts_.c_str()));
  }
  EXPECT_EQ(ReadBytes(hosts_), content);
  EXPECT_EQ(folder_.Names(), onlyHosts_);

  const std::string small = "127.0.0.1 localhost\n";
  WriteBytes(hosts_, small);
  {
    FileSizeLimit limit(small.size() + 1000);  // room for part of the section only
    EXPECT_FALSE(AddDnsToFile(hosts_.c_str()));
  }
  EXPECT_EQ(ReadBytes(hosts_), small);
  EXPECT_FALSE(CheckDNSInFile(hosts_.c_str()));
}

#endif

}  // namespace
