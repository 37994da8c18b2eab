// The platform-independent half of the file layer.
#include "durable/file_system.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "durable/file_attributes.h"

namespace hostfs {

namespace {

constexpr std::string_view kReplacementPrefix = "~nimbrel-";
constexpr std::string_view kReplacementSuffix = ".tmp";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kBackupSuffix = ".old";
constexpr std::size_t kRandomNameBytes = 12;
constexpr std::size_t kCopyBufferSize = 64 * 1024;
#ifdef _WIN32
constexpr char kSeparators[] = "\\/";
constexpr char kSeparator = '\\';
#else
constexpr char kSeparators[] = "/";
constexpr char kSeparator = '/';
#endif

}  // namespace

namespace detail {

std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  if (separator == std::string::npos) return ".";
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string NameOf(const std::string& path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && std::string_view(kSeparators).find(folder.back()) != std::string_view::npos) {
    return folder + name;
  }
  return folder + kSeparator + name;
}

std::uint64_t NameHash(std::string_view text) {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
  return hash;
}

Reason LockBusyReason(const std::string& folder, unsigned waitMilliseconds) {
  // Whole seconds, rounded up: the run waited no longer than it says.
  return {ReasonKind::LockBusy, folder, std::to_string((waitMilliseconds + 999) / 1000), {}};
}

}  // namespace detail

namespace {

bool HasOurNameWith(std::string_view name, std::string_view suffix) {
  if (name.size() != kReplacementPrefix.size() + 2 * kRandomNameBytes + suffix.size() ||
      name.substr(0, kReplacementPrefix.size()) != kReplacementPrefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return false;
  }
  for (const char c : name.substr(kReplacementPrefix.size(), 2 * kRandomNameBytes)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool IsReplacementFileName(std::string_view name) { return HasOurNameWith(name, kReplacementSuffix); }
bool IsJournalFileName(std::string_view name) { return HasOurNameWith(name, kJournalSuffix); }
bool IsBackupFileName(std::string_view name) { return HasOurNameWith(name, kBackupSuffix); }

File::~File() { Close(); }

File File::OpenForReading(const char* path) { return Open(path, Mode::Read); }
File File::OpenForRewriting(const char* path) { return Open(path, Mode::Rewrite); }
File File::CreateOrOpenForRewriting(const char* path) { return Open(path, Mode::CreateOrRewrite); }

File::File(File&& other) noexcept = default;
File& File::operator=(File&& other) noexcept = default;

bool File::Close() {
  if (handle_.Close()) return true;
  Fail(ReasonKind::CannotWrite);
  return false;
}

void File::Fail(ReasonKind otherwise) {
  // The first failure is the cause; what fails after it follows from it.
  if (failure_.empty()) failure_ = LastErrorReason(otherwise, path_);
}

void File::FailNotRegular() { failure_ = {ReasonKind::NotRegularFile, path_, "", {}}; }

long long CopyBytes(File& from, File& to, std::uint64_t limit) {
  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t copied = 0;
  while (copied < limit) {
    const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), limit - copied);
    const long long count = from.Read(buffer.data(), static_cast<std::size_t>(wanted));
    if (count < 0) return -1;
    if (count == 0) break;
    if (!to.WriteAll(buffer.data(), static_cast<std::size_t>(count))) return -1;
    copied += static_cast<std::uint64_t>(count);
  }
  return static_cast<long long>(copied);
}

namespace {

// The seam's state: one hook for the process, set by tests only.
testing::Hook g_hook = nullptr;
void* g_hookContext = nullptr;
testing::ChangeHook g_changeHook = nullptr;
void* g_changeHookContext = nullptr;
bool g_stopped = false;
std::string g_privateFolder;

// A journal is the target's new bytes from an offset on, then the target's
// path, then a footer: the magic, the content's length, the path's length,
// flags, the target's identity (three words), the offset, a checksum of the
// target's bytes before the offset, and last a checksum of all that comes
// before it. A journal cut short or damaged fails its checksum and is told
// from a committed one; a target whose bytes before the offset are not those
// the change was made for fails the second. Every word is 64-bit little-endian.
// Earlier versions wrote the first format: the whole content, no offset, no
// prefix checksum; those are still redone.
constexpr char kJournalMagic[8] = {'N', 'I', 'M', 'B', 'J', 'R', 'N', '2'};
constexpr char kFirstJournalMagic[8] = {'N', 'I', 'M', 'B', 'J', 'R', 'N', '1'};
constexpr std::uint64_t kReadOnlyNote = 1;  // no content: the file was read-only before the change
constexpr std::size_t kFooterWords = 8;     // length, path length, flags, identity (3), offset, prefix sum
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

// The checksum of a file's first `length` bytes; false when they cannot all be read.
bool PrefixSum(File& file, std::uint64_t length, std::uint64_t& value) {
  Checksum sum;
  if (!SumContent(file, length, sum)) return false;
  value = sum.Value();
  return true;
}

struct Journal {
  std::uint64_t length = 0;  // of the content
  std::uint64_t flags = 0;
  std::string path;
  FileIdentity target;
  std::uint64_t offset = 0;     // where the content goes in the target
  std::uint64_t prefixSum = 0;  // of the target's bytes before it
  bool checksPrefix = false;    // false for the first format, which has no offset
};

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
  if (folder && detail::StopAt(testing::Point::PartWay, *folder, name)) return false;
  const std::uint64_t rest = length - half;
  return CopyBytes(from, to, rest) == static_cast<long long>(rest) && to.Truncate(offset + length) && to.Sync();
}

std::string RandomName(std::string_view suffix, const std::string& folder, Reason& reason) {
  // An unpredictable name, so that nobody can lay anything in its way in advance.
  unsigned char bytes[kRandomNameBytes];
  if (!detail::RandomBytes(bytes, sizeof bytes)) {
    reason = {ReasonKind::NoTemporaryName, folder, LastErrorText(), {}};
    return "";
  }
  std::string name(kReplacementPrefix);
  for (const unsigned char b : bytes) {
    name += "0123456789abcdef"[b >> 4];
    name += "0123456789abcdef"[b & 15];
  }
  return name += suffix;
}

std::string CommittedName(const std::string& name) {
  return name.substr(0, name.size() - kReplacementSuffix.size()) + std::string(kJournalSuffix);
}

// Creates a file under a new random name in `folder`.
File CreateRandom(const Folder& folder, std::string& name, Reason& reason) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = RandomName(kReplacementSuffix, folder.path(), reason);
    if (name.empty()) return File();
    File file = folder.CreateNew(name);
    if (file.IsOpen() || !detail::NameWasTaken()) {
      if (!file.IsOpen()) reason = file.failure();
      return file;
    }
  }
  // The system's text of the last attempt says the name exists.
  reason = {ReasonKind::NoTemporaryName, folder.path(), LastErrorText(), {}};
  return File();
}

// Creates a journal for a file in `targetFolder`: in that folder when no
// other account can write it and this run can, else in the running
// account's own folder, which `folder` is then.
File CreateJournal(const std::string& targetFolder, Folder& folder, std::string& name, Reason& reason) {
  Folder beside = Folder::Open(targetFolder);
  if (beside.IsOpen() && beside.Trusted()) {
    File file = CreateRandom(beside, name, reason);
    if (file.IsOpen() || !detail::FolderRefused()) {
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
  if (rewrite && detail::StopAt(testing::Point::BeforeCommit, folder, name)) return false;
  const std::string final = CommittedName(name);
  if (!folder.Rename(name, final)) {
    reason = LastErrorReason(ReasonKind::CannotWrite, detail::JoinPath(folder.path(), final));
    return false;
  }
  name = final;
  committed = true;
  if (!folder.Sync()) {
    // Whether the commit reached the disk is unknown: the target stays as
    // it is, and the journal for the next run, which finishes the change.
    reason = FolderSyncReason(folder);
    reason.then.push_back({ReasonKind::ChangeKept, detail::JoinPath(folder.path(), name), "", {}});
    return false;
  }
  return !(rewrite && detail::StopAt(testing::Point::AfterCommit, folder, name));
}

// Writes a committed journal's content over `target` and deletes the journal.
// False, with the reason, when any of it fails; the journal then stays for
// the next run when the target may hold part of the change.
bool CarryOut(const Folder& folder, std::string& name, File& journalFile, const Journal& journal, File& target,
              Reason& reason) {
  if (!WriteOver(journalFile, target, journal.offset, journal.length, &folder, name) || !target.Close()) {
    if (detail::Stopped()) return false;
    reason = !target.failure().empty() ? target.failure() : journalFile.failure();
    reason.then.push_back({ReasonKind::ChangeKept, detail::JoinPath(folder.path(), name), "", {}});
    journalFile.Close();
    return false;
  }
  if (detail::StopAt(testing::Point::AfterWrite, folder, name)) return false;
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
  } else if (!committed && !detail::Stopped()) {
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
  } else if (!detail::SameFile(journal.target, identity) || size < journal.offset ||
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
    reason = {ReasonKind::JournalUnmatched, journal.path, detail::JoinPath(folder.path(), name), {}};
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

// The folders the file layer writes to, for a file in `targetFolder`: that
// folder, the running account's own and the temporary folder earlier
// versions used. Each once.
std::vector<Folder> FoldersWrittenFor(const std::string& targetFolder) {
  std::vector<Folder> folders;
  const auto add = [&folders](Folder folder) {
    if (!folder.IsOpen()) return;
    for (const Folder& known : folders) {
      if (detail::SameFolder(known.path(), folder.path())) return;
    }
    folders.push_back(std::move(folder));
  };
  add(Folder::Open(targetFolder));
  add(Folder::Private(false));
  add(Folder::Open(detail::TemporaryFolder()));
  return folders;
}

}  // namespace

namespace testing {
void SetHook(Hook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
  g_stopped = false;
}
void SetPrivateFolder(const std::string& path) { g_privateFolder = path; }
ScopedChangeHook::ScopedChangeHook(ChangeHook hook, void* context) {
  g_changeHook = hook;
  g_changeHookContext = context;
  g_stopped = false;
}
ScopedChangeHook::~ScopedChangeHook() {
  g_changeHook = nullptr;
  g_changeHookContext = nullptr;
  g_stopped = false;
}
}  // namespace testing

namespace detail {
bool StopAt(testing::Point point, const Folder& folder, const std::string& name) {
  if (!g_stopped && g_hook && g_hook(point, folder.path(), name, g_hookContext)) g_stopped = true;
  return g_stopped;
}
bool Stopped() { return g_stopped; }
bool MayChange(const testing::Change& change) {
  testing::Verdict verdict = testing::Verdict::Make;
  if (!g_stopped && g_changeHook) verdict = g_changeHook(change, g_changeHookContext);
  if (verdict == testing::Verdict::Stop) g_stopped = true;
  if (!g_stopped && verdict == testing::Verdict::Make) return true;
  errno = EIO;
  return false;
}
std::string PrivateFolderForTesting() { return g_privateFolder; }
}  // namespace detail

ReplacementFile::~ReplacementFile() { Discard(); }

ChangeLock::~ChangeLock() {
  RestoreReadOnly();
  Release();
}

bool ReplacementFile::Create(const char* target, Reason& reason) {
  Discard();
  target_ = detail::ResolveTarget(target);
  folder_ = Folder::Open(detail::FolderOf(target_));
  besideTarget_ = true;
  tookMetadata_ = false;
  if (!folder_.IsOpen()) {
    reason = LastErrorReason(ReasonKind::CannotRead, detail::FolderOf(target_));
    return false;
  }
  file_ = CreateRandom(folder_, name_, reason);
  if (!file_.IsOpen() && detail::FolderRefused()) {
    // The target can then only be rewritten in place: the new content goes
    // straight into a journal in the running account's own folder.
    folder_ = Folder::Private(true);
    besideTarget_ = false;
    if (!folder_.IsOpen()) {
      reason = !folder_.failure().empty() ? folder_.failure()
                                          : Reason{ReasonKind::NoOwnFolder, detail::FolderOf(target_), "", {}};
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

bool ReplacementFile::ReplaceTarget(Reason& reason) {
  if (name_.empty()) {
    reason = {ReasonKind::CannotWrite, target_, "", {}};
    return false;
  }
  tookMetadata_ = besideTarget_ && TakeTargetMetadata();
  if (!file_.Sync()) {
    reason = file_.failure();
    Discard();
    return false;
  }
  if (tookMetadata_ && ReplaceByName()) {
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
  return RewriteTargetInPlace(reason);
}

bool ReplacementFile::RewriteTargetInPlace(Reason& reason) {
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
    File journal = CreateJournal(detail::FolderOf(target_), folder, name, reason);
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
  File target = File::OpenForRewriting(target_.c_str());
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
  if (!name_.empty() && !detail::Stopped()) folder_.Remove(journal_, name_);
  journal_.Close();
  name_.clear();
}

bool TailRewrite::Begin(const char* target, File targetFile, std::uint64_t offset, Reason& reason) {
  Discard();
  target_ = detail::ResolveTarget(target);
  offset_ = offset;
  targetFile_ = std::move(targetFile);
  journal_ = CreateJournal(detail::FolderOf(target_), folder_, name_, reason);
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

bool ChangeLock::RestoreBackup() {
  // ReplaceFileA moves the old file to its backup name before it moves the
  // new one in: an interruption between the two leaves no hosts file, and
  // the old content under our backup name. It goes back first.
  if (!IsMissing(target_.c_str())) return true;
  const Folder folder = Folder::Open(detail::FolderOf(target_));
  if (!folder.IsOpen() || !folder.Trusted()) return true;
  for (const std::string& name : folder.Names()) {
    if (IsBackupFileName(name) && folder.Rename(name, detail::NameOf(target_))) return folder.Sync();
  }
  return true;
}

bool ChangeLock::RemoveLeftovers(Reason& reason) {
  if (!RestoreBackup()) {
    reason = LastErrorReason(ReasonKind::CannotWrite, detail::FolderOf(target_));
    return false;
  }
  // While the hosts file is missing, nothing of ours goes: it may be the only
  // copy of its content.
  const bool targetMissing = IsMissing(target_.c_str());
  for (const Folder& folder : FoldersWrittenFor(folder_)) {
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
        if (((journal.flags & kReadOnlyNote) != 0) != notes ||
            !detail::SameFolder(detail::FolderOf(journal.path), folder_)) {
          continue;
        }
        if (!notes) {
          if (!Redo(folder, name, file, journal, reason)) return false;
        } else if (IsMissing(journal.path.c_str()) ||
                   (SetFileReadOnly(journal.path.c_str(), true) && detail::FlushAttributes(journal.path.c_str()))) {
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

bool ChangeLock::SetReadOnlyAside(const char* target, Reason& reason) {
  if (!IsFileReadOnly(target)) return true;
  Journal note;
  note.path = detail::ResolveTarget(target);
  note.flags = kReadOnlyNote;
  Folder folder;
  std::string name;
  File file = CreateJournal(detail::FolderOf(note.path), folder, name, reason);
  if (!file.IsOpen()) return false;
  bool committed = false;
  if (!CommitJournal(folder, file, name, note, committed, reason)) {
    // A committed note only makes the next run set the attribute again.
    if (!detail::Stopped()) folder.Remove(file, name);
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
  if (readOnlyTarget_.empty() || detail::Stopped()) return;
  // The note goes only once the attribute is back on disk; else the next run
  // sets it again.
  if (SetFileReadOnly(readOnlyTarget_.c_str(), true) && detail::FlushAttributes(readOnlyTarget_.c_str())) {
    readOnlyFolder_.Remove(readOnlyNoteFile_, readOnlyNote_);
    readOnlyFolder_.Sync();
  }
  readOnlyNoteFile_.Close();
  readOnlyTarget_.clear();
}

namespace {

// Calls `found(folder, name)` for each name of ours in the folders that hold
// the changes of files in the folder of `target`, beside it and in the
// running account's own folder, until it answers true.
template <typename Found>
bool AnyOfOurs(const char* target, Found found) {
  if (!target || !*target) return false;
  const std::string folderPath = detail::FolderOf(detail::ResolveTarget(target));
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

bool InterruptedChangePending(const char* target) {
  return AnyOfOurs(target, [](const Folder& folder, const std::string& name, const std::string& folderPath) {
    if (!IsJournalFileName(name)) return false;
    bool busy = false;
    File file = folder.OpenOwn(name, busy, false);
    Journal journal;
    if (busy) return false;  // a run under way
    // Another account's, beside the file: a change this run cannot see into.
    if (!file.IsOpen()) return detail::SameFolder(folder.path(), folderPath);
    return ReadJournal(file, journal) && detail::SameFolder(detail::FolderOf(journal.path), folderPath);
  });
}

bool LeftoversPresent(const char* target) {
  return AnyOfOurs(target, [](const Folder&, const std::string& name, const std::string&) {
    return IsJournalFileName(name) || IsReplacementFileName(name) || IsBackupFileName(name);
  });
}

}  // namespace hostfs
