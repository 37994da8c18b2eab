// Every kind of change (a block of an unblocked file, a block of a blocked
// file, a refresh, an unblock, an allow, a deny and a pause on a blocked file,
// the end of a pause) on each way of putting it in place (the
// changed tail through a journal, a new file by name, the whole file in place
// through a journal) is stopped before each of its writes, renames, deletions
// and flushes, through the file layer's seam. At each point the test takes
// what a kill leaves, and what a power loss would leave: writes since the
// file's last flush dropped or kept in part, and renames and deletions since
// the folder's last flush undone or kept. One more run must then leave
// exactly the old or the new file, and nothing of ours; and the list of
// choices old or new, never old beside a hosts file that is new.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "durable/durable.h"
#include "durable/testing.h"
#include "engine/pause.h"
#include "tests/support/run_cli.h"
#include "tests/support/scoped_private_folder.h"
#include "tests/support/test_files.h"
#include "tools/cli/cli.h"

namespace {

using hostfs::testing::Change;
using hostfs::testing::Operation;
using hostfs::testing::Verdict;
using testing_files::ReadBytes;
using testing_files::ScopedPrivateFolder;
using testing_files::TempFolder;
using testing_files::WriteBytes;

// The files of some folders as the file layer's changes leave them: what
// each name holds now, and what of it, and of each folder's names, was
// flushed to disk.
class Disk {
 public:
  // Takes in every file of `folders` as flushed.
  explicit Disk(const std::vector<std::string>& folders) : folders_(folders) {
    std::map<ino_t, int> seen;
    for (const std::string& folder : folders_) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat st {};
        const std::string path = entry.path().string();
        EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
        auto known = seen.find(st.st_ino);
        if (known == seen.end()) {
          known = seen.emplace(st.st_ino, static_cast<int>(files_.size())).first;
          const std::string bytes = ReadBytes(path);
          files_.push_back({bytes, bytes});
        }
        names_[path] = durableNames_[path] = known->second;
      }
    }
  }

  void Apply(const Change& change) {
    const std::string folder = change.operation == Operation::SyncFolder ? change.path : FolderOf(change.path);
    if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) return;
    switch (change.operation) {
      case Operation::Create:
        names_[change.path] = static_cast<int>(files_.size());
        files_.push_back({});
        break;
      case Operation::Write: {
        std::string& now = files_[Named(change.path)].now;
        const std::size_t end = static_cast<std::size_t>(change.offset) + change.data.size();
        if (now.size() < end) now.resize(end);
        now.replace(static_cast<std::size_t>(change.offset), change.data.size(), change.data);
        break;
      }
      case Operation::Truncate:
        files_[Named(change.path)].now.resize(static_cast<std::size_t>(change.offset));
        break;
      case Operation::Sync:
        files_[Named(change.path)].flushed = files_[Named(change.path)].now;
        break;
      case Operation::Rename:
        names_[change.to] = Named(change.path);
        names_.erase(change.path);
        break;
      case Operation::Remove:
        names_.erase(change.path);
        break;
      case Operation::SyncFolder:
        for (auto at = durableNames_.begin(); at != durableNames_.end();) {
          at = FolderOf(at->first) == change.path ? durableNames_.erase(at) : std::next(at);
        }
        for (const auto& [path, file] : names_) {
          if (FolderOf(path) == change.path) durableNames_[path] = file;
        }
        break;
    }
  }

  // Makes the folders hold what a power loss leaves: the names as they are
  // now (`namesKept`) or as last flushed; each file's bytes as last flushed
  // or, `partKept`, with half of what was written since.
  void PowerLoss(bool namesKept, bool partKept) {
    const std::map<std::string, int> wanted = namesKept ? names_ : durableNames_;
    // A name that keeps its file is rewritten in place, so that the file
    // stays the one a journal names; the others go, and come back as copies.
    for (const auto& [path, file] : names_) {
      const auto kept = wanted.find(path);
      if (kept == wanted.end() || kept->second != file) {
        ASSERT_EQ(unlink(path.c_str()), 0) << path;
      }
    }
    for (const auto& [path, file] : wanted)
      WriteBytes(path, partKept ? files_[file].PartlyFlushed() : files_[file].flushed);
  }

 private:
  struct FileBytes {
    std::string flushed, now;
    // Part of what was written since the last flush: the flushed bytes,
    // with the new ones over them up to half-way through the difference.
    std::string PartlyFlushed() const {
      std::size_t same = 0;
      while (same < flushed.size() && same < now.size() && flushed[same] == now[same]) ++same;
      if (now.size() <= same) return flushed;
      const std::size_t cut = same + (now.size() - same) / 2;
      return now.substr(0, cut) + (flushed.size() > cut ? flushed.substr(cut) : "");
    }
  };

  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
  int Named(const std::string& path) {
    const auto at = names_.find(path);
    EXPECT_NE(at, names_.end()) << "the file layer changed " << path << ", which is not there";
    if (at != names_.end()) return at->second;
    names_[path] = static_cast<int>(files_.size());
    files_.push_back({});
    return names_[path];
  }

  std::vector<std::string> folders_;
  std::vector<FileBytes> files_;
  std::map<std::string, int> names_, durableNames_;
};

// Counts the changes of a run and stops it before the `stopBefore`th (from
// 0), telling the disk model of each change that is made.
struct Recorder {
  Disk* disk = nullptr;
  int stopBefore = -1;
  int count = 0;
};

Verdict Record(const Change& change, void* context) {
  auto& recorder = *static_cast<Recorder*>(context);
  if (recorder.count++ == recorder.stopBefore) return Verdict::Stop;
  if (recorder.disk) recorder.disk->Apply(change);
  return Verdict::Make;
}

std::string Lines(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "10.0.0." + std::to_string(lines.size() % 250) + " host.example\n";
  return lines;
}

// A section of another version's list, as `refresh` renews it.
const std::string kOlderSection =
    "#        Nimbrel Start        #\n0.0.0.0 old.example\n#        Nimbrel End          #\n";

struct Case {
  const char* name;
  std::vector<const char*> command;
  std::string before;
  bool secondLink;
  std::string pause = "";  // what the choices' folder holds in its file pause before the command
};

// One time for every run, so that a pause's end is the same in each, and
// the run after an interruption sees the pause as the interrupted run did.
std::int64_t FixedNow() { return 1766071800; }

// The case's command on `hosts`, with its choices in `settings`.
testing_cli::CliResult RunCase(const Case& c, const std::string& hosts, const std::string& settings) {
  std::vector<const char*> args = {"--hosts", hosts.c_str(), "--settings", settings.c_str()};
  args.insert(args.end(), c.command.begin(), c.command.end());
  return testing_cli::RunCliWith(args);
}

// The choices' folder as the case starts with it.
void Prepare(const Case& c, const TempFolder& settings) {
  if (!c.pause.empty()) WriteBytes(settings.File("pause"), c.pause);
}

// What the choices' folder holds: each list's bytes by name, a save's
// leftover new file aside (the next save deletes it; nothing reads it).
std::map<std::string, std::string> Lists(const TempFolder& settings) {
  std::map<std::string, std::string> lists;
  for (const std::string& name : settings.Names()) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".new") lists[name] = ReadBytes(settings.File(name));
  }
  return lists;
}

// The section first, so that a change rewrites the whole file; or at the end
// of a file three times its size, so that only the end is rewritten.
std::string BlockedWith(const std::string& section, bool sectionFirst) {
  return sectionFirst ? section + Lines(3000) : Lines(3 * section.size()) + section;
}

// The file, and the lists, after an uninterrupted run of the case's command.
std::string After(const Case& c, std::map<std::string, std::string>* lists = nullptr) {
  TempFolder scratch, settings;
  ScopedPrivateFolder own;
  Prepare(c, settings);
  WriteBytes(scratch.File("hosts"), c.before);
  const auto result = RunCase(c, scratch.File("hosts"), settings.path().string());
  EXPECT_EQ(result.code, kCliSuccess) << result.err;
  if (lists) *lists = Lists(settings);
  return ReadBytes(scratch.File("hosts"));
}

std::string Section() {
  TempFolder scratch;
  WriteBytes(scratch.File("hosts"), "");
  EXPECT_EQ(testing_cli::RunCliWith({"--hosts", scratch.File("hosts").c_str(), "block"}).code, kCliSuccess);
  return ReadBytes(scratch.File("hosts"));
}

std::vector<Case> Cases() {
  const std::string section = Section();
  return {
      {"block of an unblocked file", {"block"}, Lines(6000), false},
      {"block of an unblocked file with a second link", {"block"}, Lines(6000), true},
      // A line added after the section: the block puts the section after it.
      {"block of a file blocked near its end",
       {"block"},
       BlockedWith(section, false) + "10.0.0.9 printer.lan\n",
       false},
      {"block of a file blocked at its start", {"block"}, BlockedWith(section, true), false},
      {"block of a file blocked at its start, with a second link", {"block"}, BlockedWith(section, true), true},
      {"refresh of an older list at the end", {"refresh"}, BlockedWith(kOlderSection, false), false},
      {"refresh of an older list at the start", {"refresh"}, BlockedWith(kOlderSection, true), false},
      {"unblock of a file blocked at its end", {"unblock"}, BlockedWith(section, false), false},
      {"unblock of a file blocked at its start", {"unblock"}, BlockedWith(section, true), false},
      {"unblock of a file blocked at its start, with a second link", {"unblock"}, BlockedWith(section, true), true},
      {"allow on a file blocked at its end", {"allow", "doubleclick.net"}, BlockedWith(section, false), false},
      {"allow on a file blocked at its start", {"allow", "doubleclick.net"}, BlockedWith(section, true), false},
      {"deny on a file blocked at its end", {"deny", "tracker.example"}, BlockedWith(section, false), false},
      {"pause of a file blocked at its end", {"pause", "1h"}, BlockedWith(section, false), false},
      {"resume at the end of a pause", {"resume", "--after-pause", "1766071800"}, Lines(6000), false, "1766071800\n"},
  };
}

enum class Loss { Kill, NamesAndPartDropped, NamesUndonePartKept, NamesKeptWritesDropped, NamesAndPartKept };
constexpr Loss kLosses[] = {Loss::Kill, Loss::NamesAndPartDropped, Loss::NamesUndonePartKept,
                            Loss::NamesKeptWritesDropped, Loss::NamesAndPartKept};
const char* NameOf(Loss loss) {
  switch (loss) {
    case Loss::Kill:
      return "killed";
    case Loss::NamesAndPartDropped:
      return "power lost: unflushed writes, renames and deletions undone";
    case Loss::NamesUndonePartKept:
      return "power lost: unflushed renames and deletions undone, writes kept in part";
    case Loss::NamesKeptWritesDropped:
      return "power lost: unflushed renames and deletions kept, writes dropped";
    case Loss::NamesAndPartKept:
      return "power lost: unflushed renames and deletions kept, writes kept in part";
  }
  return "";
}

TEST(CrashPoints, EveryChangeLeavesTheOldOrTheNewFileAfterOneMoreRun) {
  const ScopedClock clock(&FixedNow);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> listsAfter;
    const std::string after = After(c, &listsAfter);
    ASSERT_NE(after, c.before);
    // How many changes an uninterrupted run makes.
    int changes = 0;
    {
      TempFolder folder, links, settings;
      ScopedPrivateFolder own;
      Prepare(c, settings);
      WriteBytes(folder.File("hosts"), c.before);
      if (c.secondLink) {
        ASSERT_EQ(link(folder.File("hosts").c_str(), links.File("link").c_str()), 0);
      }
      Recorder recorder;
      hostfs::testing::ScopedChangeHook hook(Record, &recorder);
      ASSERT_EQ(RunCase(c, folder.File("hosts"), settings.path().string()).code, kCliSuccess);
      changes = recorder.count;
    }
    ASSERT_GT(changes, 3);
    RecordProperty(c.name, changes);
    for (int stop = 0; stop <= changes; ++stop) {
      for (const Loss loss : kLosses) {
        SCOPED_TRACE("stopped before change " + std::to_string(stop) + ", " + NameOf(loss));
        TempFolder folder, links, settings;
        ScopedPrivateFolder own;
        Prepare(c, settings);
        const std::string hosts = folder.File("hosts");
        WriteBytes(hosts, c.before);
        if (c.secondLink) {
          ASSERT_EQ(link(hosts.c_str(), links.File("link").c_str()), 0);
        }
        Disk disk({folder.path().string(), own.folder().path().string(), settings.path().string()});
        {
          Recorder recorder{&disk, stop, 0};
          hostfs::testing::ScopedChangeHook hook(Record, &recorder);
          RunCase(c, hosts, settings.path().string());
        }
        if (loss != Loss::Kill) {
          const bool namesKept = loss == Loss::NamesKeptWritesDropped || loss == Loss::NamesAndPartKept;
          const bool partKept = loss == Loss::NamesUndonePartKept || loss == Loss::NamesAndPartKept;
          disk.PowerLoss(namesKept, partKept);
        }

        const auto next = testing_cli::RunCliWith(
            {"--hosts", hosts.c_str(), "--settings", settings.path().string().c_str(), "status"});
        const std::string now = ReadBytes(hosts);
        EXPECT_TRUE(now == c.before || now == after)
            << "neither the old nor the new file; status said " << next.out << next.err;
        EXPECT_NE(next.code, kCliFailure) << next.err;
        const std::map<std::string, std::string> lists = Lists(settings);
        EXPECT_TRUE(lists.empty() || lists == listsAfter) << "a list neither old nor new";
        EXPECT_FALSE(now == after && lists != listsAfter) << "the hosts file follows a choice that was lost";
        EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
        EXPECT_EQ(own.Names(), std::set<std::string>{});
        if (c.secondLink) {
          EXPECT_TRUE(ReadBytes(links.File("link")) == now) << "the second link shows other bytes";
        }
        if (HasFailure()) return;
      }
    }
  }
}

// Fails the `failing`th flush of a folder (from 1); every other change is made.
struct FolderFlushFailure {
  int failing;
  int seen = 0;
};

Verdict FailFolderFlush(const Change& change, void* context) {
  auto& failure = *static_cast<FolderFlushFailure*>(context);
  return change.operation == Operation::SyncFolder && ++failure.seen == failure.failing ? Verdict::Fail : Verdict::Make;
}

// A failed flush of the journal's folder stops the change before the file is
// touched, and the journal stays for the next run; one after the change (the
// journal deleted, or the new file renamed into place) is reported, never
// taken for success.
TEST(FolderFlush, FailureIsNeverSuccess) {
  const std::string section = Section();
  const struct {
    const char* name;
    std::string before;
    int failing;
    bool changed;
  } cases[] = {
      {"the journal's commit", Lines(20000) + section, 1, false},
      {"after the journal is deleted", Lines(20000) + section, 2, true},
      {"after the new file is renamed into place", section + Lines(3000), 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ScopedPrivateFolder own;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.before);
    const std::string after = After({c.name, {"unblock"}, c.before, false});
    testing_cli::CliResult result;
    {
      FolderFlushFailure failure{c.failing};
      hostfs::testing::ScopedChangeHook hook(FailFolderFlush, &failure);
      result = testing_cli::RunCliWith({"--hosts", hosts.c_str(), "unblock"});
    }
    EXPECT_EQ(result.code, kCliFailure);
    EXPECT_NE(result.err.find("Cannot write " + folder.path().string()), std::string::npos) << result.err;
    EXPECT_TRUE(ReadBytes(hosts) == (c.changed ? after : c.before));
    if (!c.changed) {
      EXPECT_NE(result.err.find("The next run of Nimbrel finishes this change"), std::string::npos) << result.err;
    }
    EXPECT_EQ(testing_cli::RunCliWith({"--hosts", hosts.c_str(), "status"}).code, kCliUnblocked);
    EXPECT_TRUE(ReadBytes(hosts) == after);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"hosts"});
  }
}

}  // namespace
