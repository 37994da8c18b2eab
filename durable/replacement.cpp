// Putting new content in a file's place: by name, or through a journal.
#include "durable/replacement.h"

#include "durable/internal.h"
#include "durable/journal.h"

namespace hostfs {

using namespace detail;

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const char* target, Reason& reason) {
  Discard();
  target_ = ResolveTarget(target);
  folder_ = Folder::Open(FolderOf(target_));
  besideTarget_ = true;
  tookMetadata_ = false;
  if (!folder_.IsOpen()) {
    reason = LastErrorReason(ReasonKind::CannotRead, FolderOf(target_));
    return false;
  }
  file_ = CreateRandom(folder_, name_, reason);
  if (!file_.IsOpen() && FolderRefused()) {
    // The target can then only be rewritten in place: the new content goes
    // straight into a journal in the running account's own folder.
    folder_ = Folder::Private(true);
    besideTarget_ = false;
    if (!folder_.IsOpen()) {
      reason =
          !folder_.failure().empty() ? folder_.failure() : Reason{ReasonKind::NoOwnFolder, FolderOf(target_), "", {}};
      return false;
    }
    file_ = CreateRandom(folder_, name_, reason);
  }
  if (!file_.IsOpen()) {
    name_.clear();
    return false;
  }
  return true;
}

bool ReplacementFile::ReplaceTarget(File& target, Reason& reason) {
  if (name_.empty()) {
    reason = {ReasonKind::CannotWrite, target_, "", {}};
    return false;
  }
  tookMetadata_ = besideTarget_ && TakeTargetMetadata(target);
  if (!file_.Sync()) {
    reason = file_.failure();
    Discard();
    return false;
  }
  if (tookMetadata_ && ReplaceByName(target)) {
    file_.Close();
    name_.clear();
    // The rename reaches the disk with the folder's entry.
    if (folder_.Sync()) return true;
    reason = FolderSyncReason(folder_);
    return false;
  }
  if (!keptAfterFailure_.empty()) {
    reason = {ReasonKind::TargetVanished, target_, keptAfterFailure_, {}};
    return false;
  }
  return RewriteTargetInPlace(target, reason);
}

bool ReplacementFile::RewriteTargetInPlace(File& openTarget, Reason& reason) {
  std::uint64_t length = 0;
  if (!file_.IsOpen() || !file_.Size(length)) {
    reason = !file_.failure().empty() ? file_.failure() : Reason{ReasonKind::CannotRead, target_, "", {}};
    Discard();
    return false;
  }
  if (!folder_.Trusted() || tookMetadata_) {
    // A journal is a file of this run's own, in a folder no other account
    // can write: the new file carries the target's owner, or lies where
    // another account could swap it. Its content goes into a new one.
    Folder folder;
    std::string name;
    File journal = CreateJournal(FolderOf(target_), folder, name, reason);
    if (!journal.IsOpen()) {
      Discard();
      return false;
    }
    if (!file_.Seek(0) || CopyBytes(file_, journal, length) != static_cast<long long>(length)) {
      reason = !file_.failure().empty() ? file_.failure() : journal.failure();
      folder.Remove(journal, name);
      Discard();
      return false;
    }
    Discard();
    folder_ = std::move(folder);
    file_ = std::move(journal);
    name_ = name;
  }
  // Nothing is written over the target until the journal is committed; a
  // target that cannot be opened stays as it was.
  File target = openTarget.IsOpen() ? std::move(openTarget) : File::OpenForRewriting(target_.c_str());
  Journal journal;
  journal.length = length;
  journal.path = target_;
  // The whole file is rewritten: no bytes are kept before the change.
  if (!target.IsOpen() || !target.Identity(journal.target) || !PrefixSum(target, 0, journal.prefixSum)) {
    reason = target.failure();
    Discard();
    return false;
  }
  return CommitAndCarryOut(folder_, name_, file_, journal, target, reason);
}

TailRewrite::~TailRewrite() { Discard(); }

void TailRewrite::Discard() {
  // A run the seam stopped leaves everything as a kill would; a committed
  // journal is the next run's to finish.
  if (!name_.empty() && !Stopped()) folder_.Remove(journal_, name_);
  journal_.Close();
  name_.clear();
}

bool TailRewrite::Begin(const char* target, File targetFile, std::uint64_t offset, Reason& reason) {
  Discard();
  target_ = ResolveTarget(target);
  offset_ = offset;
  targetFile_ = std::move(targetFile);
  journal_ = CreateJournal(FolderOf(target_), folder_, name_, reason);
  if (!journal_.IsOpen()) name_.clear();
  return journal_.IsOpen();
}

bool TailRewrite::Finish(Reason& reason) {
  Journal journal;
  journal.path = target_;
  journal.offset = offset_;
  journal.checksPrefix = true;
  std::uint64_t size = 0;
  if (name_.empty() || !journal_.Size(journal.length) || !targetFile_.Identity(journal.target) ||
      !targetFile_.Size(size)) {
    reason = !journal_.failure().empty() ? journal_.failure() : targetFile_.failure();
    Discard();
    return false;
  }
  if (size < offset_ || !PrefixSum(targetFile_, offset_, journal.prefixSum)) {
    reason =
        !targetFile_.failure().empty() ? targetFile_.failure() : Reason{ReasonKind::ChangedWhileRead, target_, "", {}};
    Discard();
    return false;
  }
  return CommitAndCarryOut(folder_, name_, journal_, journal, targetFile_, reason);
}

}  // namespace hostfs
