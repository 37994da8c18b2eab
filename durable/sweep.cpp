// What interrupted runs leave: committed journals, which the lock's new
// holder finishes, and files that were never committed, which it deletes.
#include "durable/sweep.h"

#include <vector>

#include "durable/file_attributes.h"
#include "durable/folder.h"
#include "durable/internal.h"
#include "durable/journal.h"

namespace hostfs {

using namespace detail;

namespace {

// The folders the file layer writes to, for a file in `targetFolder`: that
// folder, the running account's own and the temporary folder earlier
// versions used. Each once.
std::vector<Folder> FoldersWrittenFor(const std::string& targetFolder) {
  std::vector<Folder> folders;
  const auto add = [&folders](Folder folder) {
    if (!folder.IsOpen()) return;
    for (const Folder& known : folders) {
      if (SameFolder(known.path(), folder.path())) return;
    }
    folders.push_back(std::move(folder));
  };
  add(Folder::Open(targetFolder));
  add(Folder::Private(false));
  add(Folder::Open(TemporaryFolder()));
  return folders;
}

// Puts the old file back where ReplaceFileA left it under our backup name.
bool RestoreBackup(const std::string& target) {
  // ReplaceFileA moves the old file to its backup name before it moves the
  // new one in: an interruption between the two leaves no hosts file, and
  // the old content under our backup name. It goes back first.
  if (!IsMissing(target.c_str())) return true;
  const Folder folder = Folder::Open(FolderOf(target));
  if (!folder.IsOpen() || !folder.Trusted()) return true;
  for (const std::string& name : folder.Names()) {
    if (IsBackupFileName(name) && folder.Rename(name, NameOf(target))) return folder.Sync();
  }
  return true;
}

// Calls `found(folder, name)` for each name of ours in the folders that hold
// the changes of files in the folder of `target`, beside it and in the
// running account's own folder, until it answers true.
template <typename Found>
bool AnyOfOurs(const char* target, Found found) {
  if (!target || !*target) return false;
  const std::string folderPath = FolderOf(ResolveTarget(target));
  Folder folders[] = {Folder::Open(folderPath), Folder::Private(false)};
  for (const Folder& folder : folders) {
    if (!folder.IsOpen() || !folder.Trusted()) continue;
    for (const std::string& name : folder.Names()) {
      if (found(folder, name, folderPath)) return true;
    }
  }
  return false;
}

}  // namespace

namespace detail {

bool FinishInterruptedChanges(const std::string& target, const std::string& targetFolder, Reason& reason) {
  if (!RestoreBackup(target)) {
    reason = LastErrorReason(ReasonKind::CannotWrite, FolderOf(target));
    return false;
  }
  // While the hosts file is missing, nothing of ours goes: it may be the only
  // copy of its content.
  const bool targetMissing = IsMissing(target.c_str());
  for (const Folder& folder : FoldersWrittenFor(targetFolder)) {
    const std::vector<std::string> names = folder.Names();
    // Content first, then the read-only notes: a read-only file is made
    // read-only again once its content is whole.
    for (const bool notes : {false, true}) {
      for (const std::string& name : names) {
        if (!IsJournalFileName(name) || !folder.Trusted()) continue;
        bool busy = false;
        File file = folder.OpenOwn(name, busy);
        Journal journal;
        if (!file.IsOpen()) continue;
        if (!ReadJournal(file, journal)) {
          // Ours, and of no use: what the checksum does not vouch for is not a committed change.
          if (!notes) folder.Remove(file, name);
          continue;
        }
        if (((journal.flags & kReadOnlyNote) != 0) != notes || !SameFolder(FolderOf(journal.path), targetFolder)) {
          continue;
        }
        if (!notes) {
          if (!Redo(folder, name, file, journal, reason)) return false;
        } else if (IsMissing(journal.path.c_str()) ||
                   (SetFileReadOnly(journal.path.c_str(), true) && FlushAttributes(journal.path.c_str()))) {
          folder.Remove(file, name);
          folder.Sync();
        }
      }
    }
    if (targetMissing) continue;
    for (const std::string& name : names) {
      // What was never committed: the target was not touched yet. A backup
      // beside a hosts file that is there is an old copy.
      if (!IsReplacementFileName(name) && !IsBackupFileName(name)) continue;
      bool busy = false;
      File file = folder.OpenOwn(name, busy);
      if (file.IsOpen()) folder.Remove(file, name);
    }
  }
  return true;
}

}  // namespace detail

bool InterruptedChangePending(const char* target) {
  return AnyOfOurs(target, [](const Folder& folder, const std::string& name, const std::string& folderPath) {
    if (!IsJournalFileName(name)) return false;
    bool busy = false;
    File file = folder.OpenOwn(name, busy, false);
    Journal journal;
    if (busy) return false;  // a run under way
    // Another account's, beside the file: a change this run cannot see into.
    if (!file.IsOpen()) return SameFolder(folder.path(), folderPath);
    return ReadJournal(file, journal) && SameFolder(FolderOf(journal.path), folderPath);
  });
}

bool LeftoversPresent(const char* target) {
  return AnyOfOurs(target, [](const Folder&, const std::string& name, const std::string&) {
    return IsJournalFileName(name) || IsReplacementFileName(name) || IsBackupFileName(name);
  });
}

}  // namespace hostfs
