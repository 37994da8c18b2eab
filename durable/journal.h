// Journals: how a change is made durable before the file it is for is
// touched, and how the next run finishes it.
//
// A journal is a file of ours (see internal.h for its name) that holds, in
// this order:
//
//   content   the file's new bytes from `offset` on (none for a read-only note)
//   path      the target's full path, as the run resolved it
//   footer    the magic "NIMBJRN2", then eight 64-bit little-endian words:
//               content length, path length, flags, the target's identity
//               (three words: volume, high, low), offset, prefix checksum
//             and last a checksum of everything before it: content, path and
//             the footer up to the checksum itself.
//
// The last checksum tells a committed journal from one cut short or damaged:
// a run writes the journal under a temporary name, flushes it, and only then
// gives it its final name (".journal"), so a journal under its final name
// whose checksum fails was never whole and is not a change. The prefix
// checksum covers the target's bytes before the offset as they were when the
// change was made: a redo writes the content only over the very file the
// journal names (same identity) holding the very bytes the change was worked
// out against; any other file, or other bytes, and the journal stays and the
// run says so. Flag 1 marks a read-only note: no content, only that the
// target was read-only before the change and is to be made so again.
//
// Earlier versions wrote "NIMBJRN1": the whole content, no offset, no
// prefix checksum (six words before the checksum); those are still redone.
#pragma once

#include <cstdint>
#include <string>

#include "durable/file.h"
#include "durable/folder.h"
#include "reasons/reason.h"

namespace hostfs {
namespace detail {

// The flag of a read-only note.
constexpr std::uint64_t kReadOnlyNote = 1;

struct Journal {
  std::uint64_t length = 0;  // of the content
  std::uint64_t flags = 0;
  std::string path;
  FileIdentity target;
  std::uint64_t offset = 0;     // where the content goes in the target
  std::uint64_t prefixSum = 0;  // of the target's bytes before it
  bool checksPrefix = false;    // false for the first format, which has no offset
};

// The checksum of a file's first `length` bytes; false when they cannot all be read.
bool PrefixSum(File& file, std::uint64_t length, std::uint64_t& value);

// Reads and checks a journal's footer and checksum through its handle.
bool ReadJournal(File& file, Journal& journal);

// Creates a journal for a file in `targetFolder`: in that folder when no
// other account can write it and this run can, else in the running
// account's own folder, which `folder` is then.
File CreateJournal(const std::string& targetFolder, Folder& folder, std::string& name, Reason& reason);

// The reason when a folder's entries could not be flushed to disk.
Reason FolderSyncReason(const Folder& folder);

// Appends the path and footer to a journal whose content (`journal.length`
// bytes) `file` holds, flushes it, commits it under its final name and
// flushes the folder. False, with the reason, when any of it fails;
// `committed` then tells whether the journal holds its final name, and so
// must stay for the next run, or is to be deleted.
bool CommitJournal(const Folder& folder, File& file, std::string& name, const Journal& journal, bool& committed,
                   Reason& reason);

// Commits a journal that `file` holds in `folder` under `name`, then carries
// it out over `target`. An uncommitted journal that fails goes; a committed
// one stays for the next run whenever the change is not whole. The journal is
// let go either way.
bool CommitAndCarryOut(const Folder& folder, std::string& name, File& file, const Journal& journal, File& target,
                       Reason& reason);

// Finishes the change a committed journal holds: redo, then delete. A journal
// whose target is gone is of no use, and goes too; one whose target is
// another file, or holds other bytes before the change, stays, and says so.
bool Redo(const Folder& folder, std::string name, File& file, const Journal& journal, Reason& reason);

}  // namespace detail
}  // namespace hostfs
