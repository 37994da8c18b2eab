// New content put in a file's place in one durable step: a new file that
// replaces it by name, or a journal that rewrites its tail.
#pragma once

#include <cstdint>
#include <string>

#include "durable/file.h"
#include "durable/folder.h"
#include "reasons/reason.h"

namespace hostfs {

// A new file that is to replace a target file, created exclusively under an
// unpredictable name: beside the target or, when the target's folder cannot
// be written, in the running account's own folder (Folder::Private). Until
// then the target is untouched; a new file that is not put in place is
// deleted.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool Create(const char* target, Reason& reason);
  File& file() { return file_; }
  // Flushes the new content to disk and puts it in the target's place by
  // name, in one step, with the target's owner, permissions, ACL, extended
  // attributes or Windows attributes and security: a crash at any moment
  // leaves the old or the new target. When the target cannot be replaced by
  // name (its folder is not writable, it is a mount point, it has more than
  // one link, another program holds it without delete sharing), it is
  // rewritten in place through a journal: the new content goes, flushed, into
  // a journal in a folder no other account can write, which is committed by
  // its final name; then the target is overwritten and the journal deleted.
  // Should that be interrupted or fail part-way, the next run to take the
  // lock finishes it from the journal.
  //
  // `target` is the target open for reading and writing, as the caller read
  // it: its owner and permissions are taken from it, not from the name, and a
  // rewrite in place goes through it. Windows lets it go before replacing the
  // target by name, which needs it closed, and opens the target again only
  // for a rewrite in place after that failed.
  bool ReplaceTarget(File& target, Reason& reason);

 private:
  // Per platform.
  bool TakeTargetMetadata(File& target);
  bool ReplaceByName(File& target);
  void Discard();

  bool RewriteTargetInPlace(File& target, Reason& reason);

  std::string target_;
  std::string name_;              // in folder_
  std::string keptAfterFailure_;  // the new content, when the target went missing
  Folder folder_;
  bool besideTarget_ = false;
  bool tookMetadata_ = false;  // the new file carries the target's owner and permissions
  File file_;
};

// A change of a target file's bytes from `offset` on, the bytes before it
// kept, in one durable step through a journal: the new bytes go into the
// journal (beside the target when no other account can write that folder and
// this run can, else in the running account's own folder), which is flushed
// and committed under its final name with the offset, the new length and a
// checksum of the bytes before the offset; only then is the target written
// and flushed, and the journal deleted. Should that be interrupted, the next
// run to take the lock finishes it from the journal, provided the target is
// still the same file with the same bytes before the offset. Cheap when the
// change lies at the end of a large file.
class TailRewrite {
 public:
  TailRewrite() = default;
  ~TailRewrite();
  TailRewrite(const TailRewrite&) = delete;
  TailRewrite& operator=(const TailRewrite&) = delete;

  // Takes `targetFile`, the target at `target` open for rewriting, and
  // creates a new journal for its bytes from `offset` on.
  bool Begin(const char* target, File targetFile, std::uint64_t offset, Reason& reason);
  // The target, to read its old bytes from.
  File& target() { return targetFile_; }
  // Where the new bytes from the offset on go.
  File& content() { return journal_; }
  // Commits the journal and carries the change out.
  bool Finish(Reason& reason);

 private:
  void Discard();

  std::string target_;
  std::uint64_t offset_ = 0;
  File targetFile_;
  Folder folder_;
  std::string name_;  // the journal's, in folder_
  File journal_;
};

}  // namespace hostfs
