// The platform-independent half of the file layer.
#include "hosts/file_system.h"

#include <algorithm>
#include <vector>

#include "hosts/file_attributes.h"

namespace hostfs {

namespace {

constexpr std::string_view kReplacementPrefix = "~nimbrel-";
constexpr std::string_view kReplacementSuffix = ".tmp";
constexpr std::string_view kJournalSuffix = ".journal";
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

File::~File() { Close(); }

File File::OpenForReading(const char* path) { return Open(path, Mode::Read); }
File File::OpenForAppending(const char* path) { return Open(path, Mode::Append); }
File File::OpenForRewriting(const char* path) { return Open(path, Mode::Rewrite); }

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
bool g_stopped = false;
std::string g_privateFolder;

// A journal is the complete new content of a file, then the file's path,
// then this footer. Its checksum covers all of that but itself, so that a
// journal cut short or damaged is told from a committed one.
constexpr char kJournalMagic[8] = {'N', 'I', 'M', 'B', 'J', 'R', 'N', '1'};
constexpr std::uint64_t kReadOnlyNote = 1;  // no content: the file was read-only before the change
constexpr std::size_t kFooterWords = 6;     // length, path length, flags, identity (3)
constexpr std::size_t kFooterSize = sizeof kJournalMagic + 8 * kFooterWords + 8;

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

std::string Footer(std::uint64_t length, const std::string& path, std::uint64_t flags, const FileIdentity& id,
                   Checksum sum) {
  std::string footer(kJournalMagic, sizeof kJournalMagic);
  for (const std::uint64_t word :
       {length, static_cast<std::uint64_t>(path.size()), flags, id.volume, id.high, id.low}) {
    PutWord(footer, word);
  }
  sum.Add(path.data(), path.size());
  sum.Add(footer.data(), footer.size());
  PutWord(footer, sum.Value());
  return footer;
}

struct Journal {
  std::uint64_t length = 0;
  std::uint64_t flags = 0;
  std::string path;
  FileIdentity target;
};

// Reads and checks a journal's footer and checksum through its handle.
bool ReadJournal(File& file, Journal& journal) {
  std::uint64_t size = 0;
  char footer[kFooterSize];
  if (!file.Size(size) || size < kFooterSize || !file.Seek(size - kFooterSize) ||
      file.Read(footer, sizeof footer) != static_cast<long long>(sizeof footer) ||
      std::string_view(footer, sizeof kJournalMagic) != std::string_view(kJournalMagic, sizeof kJournalMagic)) {
    return false;
  }
  const char* words = footer + sizeof kJournalMagic;
  journal.length = GetWord(words);
  const std::uint64_t pathLength = GetWord(words + 8);
  journal.flags = GetWord(words + 16);
  journal.target = {GetWord(words + 24), GetWord(words + 32), GetWord(words + 40)};
  if (journal.length > size || pathLength > 4096 || journal.length + pathLength + kFooterSize != size) return false;
  journal.path.resize(static_cast<std::size_t>(pathLength));
  Checksum sum;
  if (!SumContent(file, journal.length, sum) ||
      file.Read(journal.path.data(), journal.path.size()) != static_cast<long long>(journal.path.size())) {
    return false;
  }
  return Footer(journal.length, journal.path, journal.flags, journal.target, sum) == std::string(footer, sizeof footer);
}

// Writes `length` bytes of `from`, from its start, over the content of `to`,
// stopping half-way at the seam's PartWay point when `folder` is given.
bool WriteOver(File& from, File& to, std::uint64_t length, const Folder* folder, const std::string& name) {
  if (!from.Seek(0) || !to.Seek(0)) return false;
  const std::uint64_t half = length / 2;
  if (CopyBytes(from, to, half) != static_cast<long long>(half)) return false;
  if (folder && detail::StopAt(testing::Point::PartWay, *folder, name)) return false;
  const std::uint64_t rest = length - half;
  return CopyBytes(from, to, rest) == static_cast<long long>(rest) && to.Truncate(length) && to.Sync();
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

// Appends the footer to a journal whose content `file` holds, flushes it and
// commits it under its final name. False, with the reason, when any of it
// fails; the journal is then deleted, or left to the next run's sweep.
bool CommitJournal(const Folder& folder, File& file, std::string& name, std::uint64_t length, const std::string& target,
                   std::uint64_t flags, const FileIdentity& identity, Reason& reason) {
  // The seam's points are those of a rewrite, not of a read-only note.
  const bool rewrite = (flags & kReadOnlyNote) == 0;
  Checksum sum;
  if (!SumContent(file, length, sum) || !file.Seek(length)) {
    reason = file.failure();
    return false;
  }
  const std::string footer = Footer(length, target, flags, identity, sum);
  if (!file.WriteAll(target.data(), target.size()) || !file.WriteAll(footer.data(), footer.size()) || !file.Sync()) {
    reason = file.failure();
    return false;
  }
  if (rewrite && detail::StopAt(testing::Point::BeforeCommit, folder, name)) return false;
  const std::string committed = CommittedName(name);
  if (!folder.Rename(file, name, committed)) {
    reason = LastErrorReason(ReasonKind::CannotWrite, detail::JoinPath(folder.path(), committed));
    return false;
  }
  name = committed;
  folder.Sync();
  return !(rewrite && detail::StopAt(testing::Point::AfterCommit, folder, name));
}

// Opens the target of a journal for rewriting, when it is the very file the
// journal names; a read-only one is made writable for it. `gone` tells that
// it is not there, or is another file now.
File OpenJournalTarget(const Journal& journal, bool& gone, bool& madeWritable, Reason& reason) {
  gone = false;
  madeWritable = false;
  File target = File::OpenForRewriting(journal.path.c_str());
  if (!target.IsOpen() && IsFileReadOnly(journal.path.c_str()) && SetFileReadOnly(journal.path.c_str(), false)) {
    madeWritable = true;
    target = File::OpenForRewriting(journal.path.c_str());
  }
  FileIdentity identity;
  if (!target.IsOpen()) {
    gone = IsMissing(journal.path.c_str());
    reason = target.failure();
  } else if (!target.Identity(identity) || identity != journal.target) {
    gone = true;
    target.Close();
  }
  if (!target.IsOpen() && madeWritable) SetFileReadOnly(journal.path.c_str(), true);
  return target;
}

// Finishes the change a committed journal holds: redo, then delete. A journal
// whose target is gone or another file is of no use, and goes too.
bool Redo(const Folder& folder, const std::string& name, File& file, const Journal& journal, Reason& reason) {
  bool gone = false, madeWritable = false;
  Reason why;
  File target = OpenJournalTarget(journal, gone, madeWritable, why);
  if (target.IsOpen()) {
    const bool written = WriteOver(file, target, journal.length, nullptr, name) && target.Close();
    if (madeWritable) SetFileReadOnly(journal.path.c_str(), true);
    if (!written) {
      reason = {ReasonKind::UnfinishedChange,
                journal.path,
                "",
                {!target.failure().empty() ? target.failure() : file.failure()}};
      return false;
    }
  } else if (!gone) {
    reason = {ReasonKind::UnfinishedChange, journal.path, "", {why}};
    return false;
  }
  folder.Remove(file, name);
  folder.Sync();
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
}  // namespace testing

namespace detail {
bool StopAt(testing::Point point, const Folder& folder, const std::string& name) {
  if (!g_stopped && g_hook && g_hook(point, folder.path(), name, g_hookContext)) g_stopped = true;
  return g_stopped;
}
bool Stopped() { return g_stopped; }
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
  const bool carriesMetadata = besideTarget_ && TakeTargetMetadata();
  if (!file_.Sync()) {
    reason = file_.failure();
    Discard();
    return false;
  }
  if (carriesMetadata && ReplaceByName()) {
    file_.Close();
    name_.clear();
    return true;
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
  if (!folder_.Trusted()) {
    // Another account could swap a file here: the journal goes where none can.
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
  FileIdentity identity;
  if (!target.IsOpen() || !target.Identity(identity)) {
    reason = target.failure();
    Discard();
    return false;
  }
  if (!CommitJournal(folder_, file_, name_, length, target_, 0, identity, reason)) {
    if (!detail::Stopped()) Discard();
    return false;
  }
  if (!WriteOver(file_, target, length, &folder_, name_) || !target.Close()) {
    if (detail::Stopped()) return false;
    // The target may hold part of the new content: the committed journal
    // stays, and the next run finishes the change from it.
    reason = !target.failure().empty() ? target.failure() : file_.failure();
    reason.then.push_back({ReasonKind::ChangeKept, detail::JoinPath(folder_.path(), name_), "", {}});
    file_.Close();
    name_.clear();
    return false;
  }
  if (detail::StopAt(testing::Point::AfterWrite, folder_, name_)) return false;
  folder_.Remove(file_, name_);
  folder_.Sync();
  name_.clear();
  return true;
}

bool ChangeLock::RemoveLeftovers(Reason& reason) {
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
        if (notes) {
          if (!IsMissing(journal.path.c_str())) SetFileReadOnly(journal.path.c_str(), true);
          folder.Remove(file, name);
          folder.Sync();
        } else if (!Redo(folder, name, file, journal, reason)) {
          return false;
        }
      }
    }
    // What was never committed: the target was not touched yet.
    for (const std::string& name : names) {
      if (!IsReplacementFileName(name)) continue;
      bool busy = false;
      File file = folder.OpenOwn(name, busy);
      if (file.IsOpen()) folder.Remove(file, name);
    }
  }
  return true;
}

bool ChangeLock::SetReadOnlyAside(const char* target, Reason& reason) {
  if (!IsFileReadOnly(target)) return true;
  const std::string resolved = detail::ResolveTarget(target);
  Folder folder;
  std::string name;
  File note = CreateJournal(detail::FolderOf(resolved), folder, name, reason);
  if (!note.IsOpen()) return false;
  if (!CommitJournal(folder, note, name, 0, resolved, kReadOnlyNote, FileIdentity{}, reason)) {
    if (!detail::Stopped()) folder.Remove(note, name);
    return false;
  }
  readOnlyTarget_ = target;
  readOnlyNote_ = name;
  readOnlyNoteFile_ = std::move(note);
  readOnlyFolder_ = std::move(folder);
  SetFileReadOnly(target, false);
  return true;
}

void ChangeLock::RestoreReadOnly() {
  if (readOnlyTarget_.empty() || detail::Stopped()) return;
  SetFileReadOnly(readOnlyTarget_.c_str(), true);
  readOnlyFolder_.Remove(readOnlyNoteFile_, readOnlyNote_);
  readOnlyFolder_.Sync();
  readOnlyTarget_.clear();
}

bool InterruptedChangePending(const char* target) {
  if (!target || !*target) return false;
  const std::string folderPath = detail::FolderOf(detail::ResolveTarget(target));
  Folder folders[] = {Folder::Open(folderPath), Folder::Private(false)};
  for (const Folder& folder : folders) {
    if (!folder.IsOpen() || !folder.Trusted()) continue;
    for (const std::string& name : folder.Names()) {
      if (!IsJournalFileName(name)) continue;
      bool busy = false;
      File file = folder.OpenOwn(name, busy, false);
      Journal journal;
      if (busy) continue;  // a run under way
      if (!file.IsOpen()) {
        // Another account's, beside the file: a change this run cannot see into.
        if (detail::SameFolder(folder.path(), folderPath)) return true;
        continue;
      }
      if (ReadJournal(file, journal) && detail::SameFolder(detail::FolderOf(journal.path), folderPath)) return true;
    }
  }
  return false;
}

}  // namespace hostfs
