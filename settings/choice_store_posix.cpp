/*
 * Keeps the two lists and the pause as text files in one folder. Loads go through ReadText, which
 * takes a missing file as empty; saves go through Replace, which writes a .new file beside the
 * target, flushes it, renames it over the target and flushes the folder. That order lets a reader
 * find the old text or the new one, not a part. Creating, writing, flushing, renaming and removing
 * each ask MayChange first, and a refusal skips the system call.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "durable/durable.h"
#include "durable/path_check.h"
#include "durable/paths.h"
#include "durable/testing.h"
#include "platform/posix_handles.h"
#include "settings/choice_store.h"

namespace {

using platform::Descriptor;

using hostfs::testing::Operation;

bool MayChange(Operation operation, const std::string& path, const std::string& to = "", std::uint64_t offset = 0,
               std::string_view data = {}) {
  return hostfs::detail::MayChange({operation, path, to, offset, data});
}

bool Fail(Reason& reason, ReasonKind kind, const std::string& path) {
  reason = hostfs::LastErrorReason(kind, path);
  return false;
}

// Root reads and writes a list only where no other account can put another file in its way.
bool CheckListPath(const std::string& path, Reason& reason) {
  if (CheckHostsPathFolders(path.c_str(), reason)) return true;
  // The folder check is the one for hosts paths; only this kind is changed, so that the reason
  // speaks of choices. Others pass through as they are.
  if (reason.kind == ReasonKind::RootRefusesPath) reason.kind = ReasonKind::RootRefusesChoices;
  return false;
}

}  // namespace

bool FileChoiceStore::ReadText(const std::string& path, std::string& text, Reason& reason) const {
  text.clear();
  // Checked before the file is looked for, so a refused path fails even where no file exists.
  if (!CheckListPath(path, reason)) return false;
  if (hostfs::IsMissing(path.c_str())) return true;
  hostfs::File file = hostfs::File::OpenForReading(path.c_str());
  char buffer[16 * 1024];
  long long count = 0;
  while (file.IsOpen() && (count = file.Read(buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!file.IsOpen() || count < 0) {
    reason = file.failure();
    if (reason.kind == ReasonKind::AccessDenied) reason.kind = ReasonKind::ReadDenied;
    return false;
  }
  return true;
}

namespace {

// Makes the folder when it is missing, and flushes its parent so that it stays.
bool MakeFolder(const std::string& folder, Reason& reason) {
  if (!hostfs::IsMissing(folder.c_str())) return true;
  const std::string parent = hostfs::FolderOf(folder);
  // mkdir makes only the last folder of the path; a missing parent ends as CannotCreate.
  if (!MayChange(Operation::Create, folder) || mkdir(folder.c_str(), 0755) != 0) {
    // Someone else made the folder since the test above, which serves as well.
    if (errno == EEXIST) return true;
    return Fail(reason, ReasonKind::CannotCreate, folder);
  }
  chmod(folder.c_str(), 0755);  // whatever the umask: status reads the lists as anyone
  Descriptor parentFd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd || !MayChange(Operation::SyncFolder, parent) || fsync(parentFd.Get()) != 0) {
    return Fail(reason, ReasonKind::CannotWrite, parent);
  }
  return true;
}

}  // namespace

std::string FileChoiceStore::PathOf(ChoiceList list) const {
  return hostfs::JoinPath(folder_, list == ChoiceList::Allow ? "allow.list" : "deny.list");
}

std::string FileChoiceStore::PausePath() const { return hostfs::JoinPath(folder_, "pause"); }

bool FileChoiceStore::Load(StoredChoices& choices, Reason& reason) {
  choices = StoredChoices{};
  std::string text;
  for (const ChoiceList list : {ChoiceList::Allow, ChoiceList::Deny}) {
    const std::string path = PathOf(list);
    if (!ReadText(path, text, reason) || !ParseChoiceList(text, path, choices.Local(list), reason)) return false;
  }
  return true;
}

bool FileChoiceStore::Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) {
  return Replace(PathOf(list), ChoiceListText(list, names), reason);
}

bool FileChoiceStore::LoadPause(PendingPause& pause, Reason& reason) {
  pause = PendingPause{};
  const std::string path = PausePath();
  std::string text;
  if (!ReadText(path, text, reason)) return false;
  // The first line that is neither empty nor a comment.
  std::size_t start = 0;
  // Skips whole lines; at an empty one, find returns `start` itself and the step is one character.
  while (start < text.size() && (text[start] == '#' || text[start] == '\n')) {
    const std::size_t end = text.find('\n', start);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::int64_t endsAt = 0;
  std::size_t at = start;
  // Eighteen digits at most, which fit in 64 bits without overflow. A nineteenth stops the loop
  // and is refused below, as are a sign or a blank.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 18; ++at) {
    endsAt = endsAt * 10 + (text[at] - '0');
  }
  if (at < text.size() && text[at] != '\n') {
    reason = {ReasonKind::CannotRead, path, "It holds something else than the end of a pause.", {}};
    return false;
  }
  pause.endsAt = endsAt;
  return true;
}

bool FileChoiceStore::SavePause(const PendingPause& pause, Reason& reason) {
  // Without a pause the file is not removed but holds this comment alone, which LoadPause reads as
  // 0.
  std::string text = "# When the pause of the block ends, in seconds since 1970 (UTC); none below: no pause.\n";
  if (pause.IsPending()) text += std::to_string(pause.endsAt) + "\n";
  return Replace(PausePath(), text, reason);
}

bool FileChoiceStore::Replace(const std::string& path, const std::string& text, Reason& reason) {
  const std::string next = path + ".new";
  // The path is checked first, so that a refused one makes no folder.
  if (!CheckListPath(path, reason) || !MakeFolder(folder_, reason)) return false;
  // The steps on the .new file and the rename work relative to this descriptor, so they stay in
  // one folder even if its path is changed meanwhile, and the last fsync flushes that same folder.
  Descriptor folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return Fail(reason, ReasonKind::CannotRead, folder_);
  const std::string nextName = hostfs::NameOf(next);
  // What an interrupted save left; the list itself is untouched by it.
  struct stat leftover;
  // A leftover has to go, or O_EXCL below would fail on it. A symbolic link is seen and removed
  // itself, not what it points to.
  if (fstatat(folder.Get(), nextName.c_str(), &leftover, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!MayChange(Operation::Remove, next) || unlinkat(folder.Get(), nextName.c_str(), 0) != 0)) {
    return Fail(reason, ReasonKind::CannotWrite, next);
  }
  Descriptor file(
      MayChange(Operation::Create, next)
          ? openat(folder.Get(), nextName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
          : -1);
  if (!file) return Fail(reason, ReasonKind::CannotCreate, next);
  // The umask may have cut the mode given to openat: 077 would leave 0600, which other accounts
  // cannot read.
  bool written = fchmod(file.Get(), 0644) == 0;
  // write may take less than asked: after 60 of 100 bytes the next call starts at 60. A count of 0
  // is a failure, so the loop cannot spin.
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t count = MayChange(Operation::Write, next, "", done, std::string_view(text).substr(done))
                              ? write(file.Get(), text.data() + done, text.size() - done)
                              : -1;
    written = count > 0;
    if (written) done += static_cast<std::size_t>(count);
  }
  written = written && MayChange(Operation::Sync, next) && fsync(file.Get()) == 0;
  // Close stands first so that it runs even after a failed write; its own failure fails the save
  // too.
  written = file.Close() && written;
  if (!written) {
    // The reason is taken before the .new file is removed, since unlinkat may change errno.
    const Reason failure = hostfs::LastErrorReason(ReasonKind::CannotWrite, next);
    if (MayChange(Operation::Remove, next)) unlinkat(folder.Get(), nextName.c_str(), 0);
    reason = failure;
    return false;
  }
  if (!MayChange(Operation::Rename, next, path) ||
      renameat(folder.Get(), nextName.c_str(), folder.Get(), hostfs::NameOf(path).c_str()) != 0) {
    const Reason failure = hostfs::LastErrorReason(ReasonKind::CannotWrite, path);
    if (MayChange(Operation::Remove, next)) unlinkat(folder.Get(), nextName.c_str(), 0);
    reason = failure;
    return false;
  }
  // The rename only counts once the folder is flushed: until then a power loss may undo it.
  if (!MayChange(Operation::SyncFolder, folder_) || fsync(folder.Get()) != 0) {
    return Fail(reason, ReasonKind::CannotWrite, folder_);
  }
  return true;
}
