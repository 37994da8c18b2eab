// Another program holding the hosts file open: the change shares the file as
// the C runtime does, waits out a short hold, and rewrites in place what it
// may write but not replace. The other program is a second handle here.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "tests/support/recording_view.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::ReadBytes;
using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

const std::string kPlain = "127.0.0.1 localhost\r\n";

// The blocked form of kPlain, made by a real block in a folder of its own, so that the unblock
// cases start from the bytes a block leaves.
std::string Blocked() {
  TempFolder folder;
  WriteBytes(folder.File("hosts"), kPlain);
  AddDnsToFile(folder.File("hosts").c_str());
  return ReadBytes(folder.File("hosts"));
}

// What another program reads through its own handle.
std::string ReadThrough(HANDLE file) {
  // The handle keeps its position between reads, so it goes back to the start first. Content past
  // 65536 bytes would be cut off.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  std::string content(1 << 16, '\0');
  DWORD count = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &count, nullptr);
  content.resize(count);
  return content;
}

TEST(Sharing, ChangeGetsPastAnotherProgramsHandleWhereItMay) {
  // FILE_SHARE_DELETE is left out, so while such a handle is open the file can be written but not
  // renamed, deleted or replaced.
  constexpr DWORD kReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
  const std::string blocked = Blocked();
  const struct {
    const char* name;
    BlockAction action;
    DWORD access, share;
    DWORD holdMilliseconds;  // 0: held until the change is over
    bool succeeds;
  } cases[] = {
      {"block beside a writer that shares reading and writing", BlockAction::Block, GENERIC_READ | GENERIC_WRITE,
       kReadWrite, 0, true},
      {"block beside a reader that lets nobody write", BlockAction::Block, GENERIC_READ, FILE_SHARE_READ, 0, false},
      {"block while the file is held unshared for a moment", BlockAction::Block, GENERIC_READ, 0, 700, true},
      {"unblock while the file is held unshared for a moment", BlockAction::Unblock, GENERIC_READ, 0, 700, true},
      {"unblock beside a reader without delete sharing: in place", BlockAction::Unblock, GENERIC_READ, kReadWrite, 0,
       true},
      {"unblock beside a reader that lets nobody write", BlockAction::Unblock, GENERIC_READ, FILE_SHARE_READ, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    const bool block = c.action == BlockAction::Block;
    const std::string before = block ? kPlain : blocked;
    // A block puts the section after the plain text, and an unblock has to give back kPlain to the
    // byte.
    const std::string after = block ? kPlain + Stored(BlockSectionText(LineEnds::Lf)) : kPlain;
    WriteBytes(hosts, before);
    HANDLE other =
        CreateFileA(hosts.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    std::thread letGo;
    if (c.holdMilliseconds > 0) {
      // The command waits on the test's own thread, so the handle has to be closed from another
      // one.
      letGo = std::thread([&] {
        Sleep(c.holdMilliseconds);
        CloseHandle(other);
      });
    }

    RecordingView view;
    EXPECT_EQ(RunBlockCommand(hosts.c_str(), c.action, view), c.succeeds) << view.failure;
    // Joining first makes sure that the unshared handle is closed before ReadBytes opens the file
    // below; a thread destroyed while joinable would also end the program.
    if (letGo.joinable()) {
      letGo.join();
    } else {
      // An open handle stays with its file. Had a new file taken the name, this handle would still
      // show the old bytes, so seeing the new ones proves a rewrite in place.
      EXPECT_EQ(ReadThrough(other), c.succeeds ? after : before) << "what the other program reads";
      CloseHandle(other);
    }
    EXPECT_EQ(ReadBytes(hosts), c.succeeds ? after : before);
    if (!c.succeeds) {
      EXPECT_NE(view.failure.find("\n\nAnother program is using the hosts file. Close it, or wait a moment, then try "
                                  "again. (" +
                                  hosts + ": "),
                std::string::npos)
          << view.failure;
    }
    // Neither outcome may leave a temporary file beside the hosts file.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

}  // namespace
