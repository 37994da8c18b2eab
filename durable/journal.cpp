// Journals: writing, committing, carrying out and redoing them. The format
// is described in journal.h.
#include "durable/journal.h"

#include <algorithm>
#include <vector>

#include "durable/file_attributes.h"
#include "durable/internal.h"
#include "durable/testing.h"

namespace hostfs {
namespace detail {

namespace {

constexpr char kJournalMagic[8] = {'N', 'I', 'M', 'B', 'J', 'R', 'N', '2'};
constexpr char kFirstJournalMagic[8] = {'N', 'I', 'M', 'B', 'J', 'R', 'N', '1'};
constexpr std::size_t kFooterWords = 8;  // length, path length, flags, identity (3), offset, prefix sum
constexpr std::size_t kFirstFooterWords = 6;
constexpr std::size_t kFooterSize = sizeof kJournalMagic + 8 * kFooterWords + 8;
constexpr std::size_t kFirstFooterSize = sizeof kJournalMagic + 8 * kFirstFooterWords + 8;

// A fast 64-bit checksum, fed in pieces of any size.
class Checksum {
 public:
  void Add(const char* data, std::size_t size) {
    std::size_t i = 0;
    if (filled_ == 0) {
      // Whole words at a time: the same as byte by byte, little-endian.
      for (; i + 8 <= size; i += 8) {
        for (int b = 0; b < 8; ++b)
          word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i + b])) << (8 * b);
        filled_ = 8;
        Mix();
      }
    }
    for (; i < size; ++i) {
      word_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * filled_);
      if (++filled_ == 8) Mix();
    }
  }
  std::uint64_t Value() {
    if (filled_ > 0) Mix();
    std::uint64_t h = state_ ^ count_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
  }

 private:
  void Mix() {
    state_ = (state_ ^ word_) * 0x9e3779b97f4a7c15ull;
    state_ ^= state_ >> 29;
    count_ += filled_;
    word_ = 0;
    filled_ = 0;
  }
  std::uint64_t state_ = 0x6a09e667f3bcc908ull, word_ = 0, count_ = 0;
  unsigned filled_ = 0;
};

void PutWord(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t GetWord(const char* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

// Feeds `length` bytes of `file`, from its start, to `sum`.
bool SumContent(File& file, std::uint64_t length, Checksum& sum) {
  if (!file.Seek(0)) return false;
  std::vector<char> buffer(kCopyBufferSize);
  while (length > 0) {
    const long long count =
        file.Read(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), length)));
    if (count <= 0) return false;
    sum.Add(buffer.data(), static_cast<std::size_t>(count));
    length -= static_cast<std::uint64_t>(count);
  }
  return true;
}

std::string Footer(const Journal& journal, Checksum sum) {
  std::string footer(kJournalMagic, sizeof kJournalMagic);
  for (const std::uint64_t word :
       {journal.length, static_cast<std::uint64_t>(journal.path.size()), journal.flags, journal.target.volume,
        journal.target.high, journal.target.low, journal.offset, journal.prefixSum}) {
    PutWord(footer, word);
  }
  sum.Add(journal.path.data(), journal.path.size());
  sum.Add(footer.data(), footer.size());
  PutWord(footer, sum.Value());
  return footer;
}

std::string FirstFormatFooter(const Journal& journal, Checksum sum) {
  std::string footer(kFirstJournalMagic, sizeof kFirstJournalMagic);
  for (const std::uint64_t word : {journal.length, static_cast<std::uint64_t>(journal.path.size()), journal.flags,
                                   journal.target.volume, journal.target.high, journal.target.low}) {
    PutWord(footer, word);
  }
  sum.Add(journal.path.data(), journal.path.size());
  sum.Add(footer.data(), footer.size());
  PutWord(footer, sum.Value());
  return footer;
}

}  // namespace

// The checksum of a file's first `length` bytes; false when they cannot all be read.
bool PrefixSum(File& file, std::uint64_t length, std::uint64_t& value) {
  Checksum sum;
  if (!SumContent(file, length, sum)) return false;
  value = sum.Value();
  return true;
}

// Reads and checks a journal's footer and checksum through its handle.
bool ReadJournal(File& file, Journal& journal) {
  std::uint64_t size = 0;
  char tail[kFooterSize];
  if (!file.Size(size) || size < kFirstFooterSize) return false;
  const std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(size, kFooterSize));
  if (!file.Seek(size - read) || file.Read(tail, read) != static_cast<long long>(read)) return false;
  const auto magicAt = [&tail](std::size_t at, const char(&magic)[8]) {
    return std::string_view(tail + at, sizeof magic) == std::string_view(magic, sizeof magic);
  };
  std::size_t footerSize = 0;
  if (read == kFooterSize && magicAt(0, kJournalMagic)) {
    footerSize = kFooterSize;
  } else if (magicAt(read - kFirstFooterSize, kFirstJournalMagic)) {
    footerSize = kFirstFooterSize;
  } else {
    return false;
  }
  const char* footer = tail + read - footerSize;
  const char* words = footer + sizeof kJournalMagic;
  journal.length = GetWord(words);
  const std::uint64_t pathLength = GetWord(words + 8);
  journal.flags = GetWord(words + 16);
  journal.target = {GetWord(words + 24), GetWord(words + 32), GetWord(words + 40)};
  journal.checksPrefix = footerSize == kFooterSize;
  journal.offset = journal.checksPrefix ? GetWord(words + 48) : 0;
  journal.prefixSum = journal.checksPrefix ? GetWord(words + 56) : 0;
  if (journal.length > size || pathLength > 4096 || journal.length + pathLength + footerSize != size) return false;
  journal.path.resize(static_cast<std::size_t>(pathLength));
  Checksum sum;
  if (!SumContent(file, journal.length, sum) ||
      file.Read(journal.path.data(), journal.path.size()) != static_cast<long long>(journal.path.size())) {
    return false;
  }
  const std::string expected = journal.checksPrefix ? Footer(journal, sum) : FirstFormatFooter(journal, sum);
  return expected == std::string(footer, footerSize);
}

// Writes the journal's `length` bytes of content over `to` from `offset` on
// and cuts `to` there, stopping half-way at the seam's PartWay point when
// `folder` is given.
bool WriteOver(File& from, File& to, std::uint64_t offset, std::uint64_t length, const Folder* folder,
               const std::string& name) {
  if (!from.Seek(0) || !to.Seek(offset)) return false;
  const std::uint64_t half = length / 2;
  if (CopyBytes(from, to, half) != static_cast<long long>(half)) return false;
  if (folder && StopAt(testing::Point::PartWay, *folder, name)) return false;
  const std::uint64_t rest = length - half;
  return CopyBytes(from, to, rest) == static_cast<long long>(rest) && to.Truncate(offset + length) && to.Sync();
}

// Creates a journal for a file in `targetFolder`: in that folder when no
// other account can write it and this run can, else in the running
// account's own folder, which `folder` is then.
File CreateJournal(const std::string& targetFolder, Folder& folder, std::string& name, Reason& reason) {
  Folder beside = Folder::Open(targetFolder);
  if (beside.IsOpen() && beside.Trusted()) {
    File file = CreateRandom(beside, name, reason);
    if (file.IsOpen() || !FolderRefused()) {
      folder = std::move(beside);
      return file;
    }
  }
  folder = Folder::Private(true);
  if (!folder.IsOpen()) {
    reason = !folder.failure().empty() ? folder.failure() : Reason{ReasonKind::NoOwnFolder, targetFolder, "", {}};
    return File();
  }
  return CreateRandom(folder, name, reason);
}

// The reason when a folder's entries could not be flushed to disk.
Reason FolderSyncReason(const Folder& folder) { return LastErrorReason(ReasonKind::CannotWrite, folder.path()); }

// Appends the path and footer to a journal whose content (`journal.length`
// bytes) `file` holds, flushes it, commits it under its final name and
// flushes the folder. False, with the reason, when any of it fails;
// `committed` then tells whether the journal holds its final name, and so
// must stay for the next run, or is to be deleted.
bool CommitJournal(const Folder& folder, File& file, std::string& name, const Journal& journal, bool& committed,
                   Reason& reason) {
  committed = false;
  // The seam's points are those of a rewrite, not of a read-only note.
  const bool rewrite = (journal.flags & kReadOnlyNote) == 0;
  Checksum sum;
  if (!SumContent(file, journal.length, sum) || !file.Seek(journal.length)) {
    reason = file.failure();
    return false;
  }
  const std::string footer = Footer(journal, sum);
  if (!file.WriteAll(journal.path.data(), journal.path.size()) || !file.WriteAll(footer.data(), footer.size()) ||
      !file.Sync()) {
    reason = file.failure();
    return false;
  }
  if (rewrite && StopAt(testing::Point::BeforeCommit, folder, name)) return false;
  const std::string final = CommittedName(name);
  if (!folder.Rename(name, final)) {
    reason = LastErrorReason(ReasonKind::CannotWrite, JoinPath(folder.path(), final));
    return false;
  }
  name = final;
  committed = true;
  if (!folder.Sync()) {
    // Whether the commit reached the disk is unknown: the target stays as
    // it is, and the journal for the next run, which finishes the change.
    reason = FolderSyncReason(folder);
    reason.then.push_back({ReasonKind::ChangeKept, JoinPath(folder.path(), name), "", {}});
    return false;
  }
  return !(rewrite && StopAt(testing::Point::AfterCommit, folder, name));
}

// Writes a committed journal's content over `target` and deletes the journal.
// False, with the reason, when any of it fails; the journal then stays for
// the next run when the target may hold part of the change.
bool CarryOut(const Folder& folder, std::string& name, File& journalFile, const Journal& journal, File& target,
              Reason& reason) {
  if (!WriteOver(journalFile, target, journal.offset, journal.length, &folder, name) || !target.Close()) {
    if (Stopped()) return false;
    reason = !target.failure().empty() ? target.failure() : journalFile.failure();
    reason.then.push_back({ReasonKind::ChangeKept, JoinPath(folder.path(), name), "", {}});
    journalFile.Close();
    return false;
  }
  if (StopAt(testing::Point::AfterWrite, folder, name)) return false;
  folder.Remove(journalFile, name);
  if (!folder.Sync()) {
    // The change is whole on disk; the journal may come back, and would be redone.
    reason = FolderSyncReason(folder);
    return false;
  }
  return true;
}

// Commits a journal that `file` holds in `folder` under `name`, then carries
// it out over `target`. An uncommitted journal that fails goes; a committed
// one stays for the next run whenever the change is not whole. The journal is
// let go either way.
bool CommitAndCarryOut(const Folder& folder, std::string& name, File& file, const Journal& journal, File& target,
                       Reason& reason) {
  bool committed = false;
  bool done = CommitJournal(folder, file, name, journal, committed, reason);
  if (done) {
    done = CarryOut(folder, name, file, journal, target, reason);
  } else if (!committed && !Stopped()) {
    folder.Remove(file, name);
  }
  file.Close();
  name.clear();
  return done;
}

// Opens the target of a journal for rewriting, when it is the very file the
// journal names, with the bytes before the offset that the change was made
// for; a read-only one is made writable for it. `gone` tells that nothing is
// at its path; `unmatched` that something else is, or other bytes.
File OpenJournalTarget(const Journal& journal, bool& gone, bool& unmatched, bool& madeWritable, Reason& reason) {
  gone = unmatched = madeWritable = false;
  File target = File::OpenForRewriting(journal.path.c_str());
  if (!target.IsOpen() && IsFileReadOnly(journal.path.c_str()) && SetFileReadOnly(journal.path.c_str(), false)) {
    madeWritable = true;
    target = File::OpenForRewriting(journal.path.c_str());
  }
  FileIdentity identity;
  std::uint64_t size = 0, prefixSum = 0;
  if (!target.IsOpen()) {
    gone = IsMissing(journal.path.c_str());
    reason = target.failure();
  } else if (!target.Identity(identity) || !target.Size(size)) {
    reason = target.failure();
    target.Close();
  } else if (!SameFile(journal.target, identity) || size < journal.offset ||
             (journal.checksPrefix &&
              (!PrefixSum(target, journal.offset, prefixSum) || prefixSum != journal.prefixSum))) {
    unmatched = target.failure().empty();
    reason = target.failure();
    target.Close();
  }
  if (!target.IsOpen() && madeWritable) SetFileReadOnly(journal.path.c_str(), true);
  return target;
}

// Finishes the change a committed journal holds: redo, then delete. A journal
// whose target is gone is of no use, and goes too; one whose target is
// another file, or holds other bytes before the change, stays, and says so.
bool Redo(const Folder& folder, std::string name, File& file, const Journal& journal, Reason& reason) {
  bool gone = false, unmatched = false, madeWritable = false;
  Reason why;
  File target = OpenJournalTarget(journal, gone, unmatched, madeWritable, why);
  if (target.IsOpen()) {
    const bool done = CarryOut(folder, name, file, journal, target, why);
    if (madeWritable) SetFileReadOnly(journal.path.c_str(), true);
    if (!done) reason = {ReasonKind::UnfinishedChange, journal.path, "", {why}};
    return done;
  }
  if (unmatched) {
    reason = {ReasonKind::JournalUnmatched, journal.path, JoinPath(folder.path(), name), {}};
    return false;
  }
  if (!gone) {
    reason = {ReasonKind::UnfinishedChange, journal.path, "", {why}};
    return false;
  }
  folder.Remove(file, name);
  if (!folder.Sync()) {
    reason = FolderSyncReason(folder);
    return false;
  }
  return true;
}

}  // namespace detail
}  // namespace hostfs
