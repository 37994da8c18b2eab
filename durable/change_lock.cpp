// The platform-independent half of the change lock: its release and the
// read-only attribute a change sets aside.
#include "durable/change_lock.h"

#include "durable/file_attributes.h"
#include "durable/internal.h"
#include "durable/journal.h"

namespace hostfs {

using namespace detail;

ChangeLock::~ChangeLock() {
  RestoreReadOnly();
  Release();
}

bool ChangeLock::SetReadOnlyAside(const char* target, Reason& reason) {
  if (!IsFileReadOnly(target)) return true;
  Journal note;
  note.path = ResolveTarget(target);
  note.flags = kReadOnlyNote;
  Folder folder;
  std::string name;
  File file = CreateJournal(FolderOf(note.path), folder, name, reason);
  if (!file.IsOpen()) return false;
  bool committed = false;
  if (!CommitJournal(folder, file, name, note, committed, reason)) {
    // A committed note only makes the next run set the attribute again.
    if (!Stopped()) folder.Remove(file, name);
    return false;
  }
  readOnlyTarget_ = target;
  readOnlyNote_ = name;
  readOnlyNoteFile_ = std::move(file);
  readOnlyFolder_ = std::move(folder);
  SetFileReadOnly(target, false);
  return true;
}

void ChangeLock::RestoreReadOnly() {
  if (readOnlyTarget_.empty() || Stopped()) return;
  // The note goes only once the attribute is back on disk; else the next run
  // sets it again.
  if (SetFileReadOnly(readOnlyTarget_.c_str(), true) && FlushAttributes(readOnlyTarget_.c_str())) {
    readOnlyFolder_.Remove(readOnlyNoteFile_, readOnlyNote_);
    readOnlyFolder_.Sync();
  }
  readOnlyNoteFile_.Close();
  readOnlyTarget_.clear();
}

}  // namespace hostfs
