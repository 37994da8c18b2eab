#include "engine/hosts_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "durable/path_check.h"
#include "hosts/block_list.h"
#include "hosts/section_stream.h"

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(hostfs::File& file) : file_(file) {}
  long long Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  hostfs::File& file_;
};

// Writes to a file and remembers the last byte written.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(hostfs::File& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override {
    if (size > 0) last_ = std::string(1, data[size - 1]);
    return file_.WriteAll(data, size);
  }
  // Empty until something is written.
  const std::string& last() const { return last_; }

 private:
  hostfs::File& file_;
  std::string last_;
};

bool Fail(Reason* whyNot, const Reason& reason) {
  if (whyNot) *whyNot = reason;
  return false;
}

Reason ReadOnlyReason(const char* hostsPath) { return {ReasonKind::ReadOnly, hostsPath, "", {}}; }

// The block section would mix a second encoding into the file.
Reason Utf16Reason(const char* hostsPath) { return {ReasonKind::Utf16, hostsPath, "", {}}; }

Reason ChangedWhileReadReason(const char* hostsPath) { return {ReasonKind::ChangedWhileRead, hostsPath, "", {}}; }

// A read that the system refused: reading needs no administrator rights, so
// the reason must not send anyone to get them.
Reason ReadFailure(Reason reason) {
  if (reason.kind == ReasonKind::AccessDenied) reason.kind = ReasonKind::ReadDenied;
  return reason;
}

// The first failure of either file.
Reason FailureOf(const hostfs::File& first, const hostfs::File& second) {
  return !first.failure().empty() ? first.failure() : second.failure();
}

// The last byte of the scan's unchanged prefix, which decides whether a
// section opens with a line end; empty for an empty prefix. False when it
// cannot be read.
bool ReadByteBeforeChange(hostfs::File& hosts, const SectionScan& scan, std::string& before) {
  before.clear();
  if (scan.unchangedPrefix == 0) return true;
  char byte = 0;
  if (!hosts.Seek(scan.unchangedPrefix - 1) || hosts.Read(&byte, 1) != 1) return false;
  before.assign(1, byte);
  return true;
}

// Writes to `out` what follows the unchanged prefix of `hosts` in its new
// content: the rest of the file without its block sections, then, for a
// block (`block` its rows), the section, which opens with a line end only
// when what comes before it ends without one.
bool WriteChangedTail(const char* hostsPath, hostfs::File& hosts, const SectionScan& scan, const SectionList* block,
                      hostfs::File& out, Reason& reason) {
  std::string before;
  if (!ReadByteBeforeChange(hosts, scan, before)) {
    reason = hosts.failure().empty() ? ChangedWhileReadReason(hostsPath) : hosts.failure();
    return false;
  }
  if (scan.unchangedPrefix == 0 && !hosts.Seek(0)) {
    reason = hosts.failure();
    return false;
  }
  FileSource source(hosts);
  FileSink sink(out);
  if (!CopyWithoutBlockSections(source, sink, kHostsLineEnds, scan)) {
    reason = FailureOf(hosts, out);
    return false;
  }
  if (!block) return true;
  const std::string section = BlockSectionText(kHostsLineEnds, sink.last().empty() ? before : sink.last(), *block);
  if (!out.WriteAll(section.data(), section.size())) {
    reason = out.failure();
    return false;
  }
  return true;
}

// Whether the bytes from the scan's unchanged prefix on are exactly the
// section a block would put there, so that a block would change nothing:
// one read of the section's length. False also when they cannot be read; the
// change then finds out why.
bool EndsWithThisSection(hostfs::File& hosts, const SectionScan& scan, const SectionList& rows) {
  std::string before;
  if (!ReadByteBeforeChange(hosts, scan, before)) return false;
  const std::string section = BlockSectionText(kHostsLineEnds, before, rows);
  if (scan.size - scan.unchangedPrefix != section.size() || !hosts.Seek(scan.unchangedPrefix)) return false;
  std::string stored(section.size(), '\0');
  for (std::size_t done = 0; done < stored.size();) {
    const long long count = hosts.Read(&stored[done], stored.size() - done);
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return stored == section;
}

}  // namespace

bool HostsFile::Read(Open open, Reason& reason) {
  // Windows refuses to open a read-only file for writing even for
  // administrators; POSIX lets root write one, so read it alike on both.
  readOnly_ = open != Open::ForReading && IsFileReadOnly(path_.c_str());
  if (open != Open::ForReading && !readOnly_) {
    file_ = open == Open::ForBlock ? hostfs::File::CreateOrOpenForRewriting(path_.c_str())
                                   : hostfs::File::OpenForRewriting(path_.c_str());
    writable_ = file_.IsOpen();
    if (!writable_) openFailure_ = file_.failure();
  }
  if (!writable_) {
    if (open != Open::ForBlock && hostfs::IsMissing(path_.c_str())) {
      missing_ = true;
      scan_ = SectionScan{};
      return CheckHostsFolderExists(path_.c_str(), reason);
    }
    // What needs no right to write (a status, an unblock that finds nothing
    // to remove) still gets its answer.
    file_ = hostfs::File::OpenForReading(path_.c_str());
    if (!file_.IsOpen()) {
      reason = !openFailure_.empty() ? openFailure_ : ReadFailure(file_.failure());
      return false;
    }
  }
  FileSource source(file_);
  if (!ScanHostsText(source, kHostsLineEnds, scan_)) {
    reason = writable_ ? file_.failure() : ReadFailure(file_.failure());
    return false;
  }
  if (scan_.utf16) {
    reason = Utf16Reason(path_.c_str());
    return false;
  }
  return true;
}

bool HostsFile::CompareRows(const SectionList& expected, SectionRows& rows, Reason& reason) {
  if (missing_) {
    rows = SectionRows{};
    rows.missing = expected.size();
    return true;
  }
  FileSource source(file_);
  if (file_.Seek(0) && ::CompareSectionRows(source, kHostsLineEnds, rows, expected)) return true;
  reason = ReadFailure(file_.failure());
  return false;
}

bool HostsFile::ReadText(std::string& text, Reason& reason) {
  text.clear();
  if (missing_) return true;
  if (!file_.Seek(0)) {
    reason = ReadFailure(file_.failure());
    return false;
  }
  char buffer[16 * 1024];
  for (;;) {
    const long long count = file_.Read(buffer, sizeof buffer);
    if (count == 0) return true;
    if (count < 0) {
      reason = ReadFailure(file_.failure());
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

bool HostsFile::MakeWritable(hostfs::ChangeLock* lock, Reason& reason) {
  if (writable_) return true;
  if (!readOnly_) {
    // Opened for reading only, because writing was refused.
    reason = openFailure_;
    return false;
  }
  if (!lock) {
    reason = ReadOnlyReason(path_.c_str());
    return false;
  }
  hostfs::FileIdentity read, now;
  if (!file_.Identity(read)) {
    reason = ReadFailure(file_.failure());
    return false;
  }
  if (!lock->SetReadOnlyAside(path_.c_str(), reason)) return false;
  hostfs::File writable = hostfs::File::OpenForRewriting(path_.c_str());
  if (!writable.IsOpen() || !writable.Identity(now)) {
    reason = writable.failure();
    return false;
  }
  if (now != read) {
    reason = ChangedWhileReadReason(path_.c_str());
    return false;
  }
  file_ = std::move(writable);
  writable_ = true;
  return true;
}

// Blocks (the file then holds exactly one block section of `block`'s rows, at
// its end) or, where `block` is null, unblocks (none), in one durable step:
// the new content is worked out of what was read, and put in place by the
// file layer, so that an interruption at any moment leaves the old or the new
// file once the next run has taken the lock. Where at most half of the file
// changes (the section mostly lies at its end), only the changed tail is
// written, through a journal; otherwise a whole new file replaces the old one.
bool HostsFile::Write(const SectionList* block, hostfs::ChangeLock* lock, bool& changed, Reason& reason) {
  changed = false;
  // A read-only file is made writable first, whatever the change comes to,
  // and a file this run may not write fails a block at once.
  if (readOnly_ || (block && !writable_)) {
    if (!MakeWritable(lock, reason)) return false;
  }
  if (!writable_) {
    // An unblock that finds nothing to remove needs no right to write.
    if (!missing_ && (!scan_.blocked || !scan_.RemovalChangesBytes())) return true;
    reason = openFailure_;
    return false;
  }
  // A file without a section, or with exactly the one a block would write,
  // stays as it is: not even its line ends are touched.
  if (!block && (!scan_.blocked || !scan_.RemovalChangesBytes())) return true;
  if (block && scan_.blocked && EndsWithThisSection(file_, scan_, *block)) return true;
  changed = true;
  const char* hostsPath = path_.c_str();
  const std::uint64_t changedTail = scan_.size - scan_.unchangedPrefix;
  if (2 * changedTail <= scan_.size) {
    hostfs::TailRewrite change;
    return change.Begin(hostsPath, std::move(file_), scan_.unchangedPrefix, reason) &&
           WriteChangedTail(hostsPath, change.target(), scan_, block, change.content(), reason) &&
           change.Finish(reason);
  }
  hostfs::ReplacementFile replacement;
  if (!replacement.Create(hostsPath, reason)) return false;
  hostfs::File& copy = replacement.file();
  // The bytes before the first section go over as they are, without being cut into lines.
  if (!file_.Seek(0)) {
    reason = file_.failure();
    return false;
  }
  const long long prefix = hostfs::CopyBytes(file_, copy, scan_.unchangedPrefix);
  if (prefix < 0) {
    reason = FailureOf(file_, copy);
    return false;
  }
  if (static_cast<std::uint64_t>(prefix) != scan_.unchangedPrefix) {
    reason = ChangedWhileReadReason(hostsPath);
    return false;
  }
  return WriteChangedTail(hostsPath, file_, scan_, block, copy, reason) && replacement.ReplaceTarget(file_, reason);
}

namespace {

// One change outside any command: the file opened once, read once, changed.
bool ChangeHostsFile(const char* hostsPath, const SectionList* block, Reason* whyNot, bool* changed) {
  bool ignored = false;
  bool& changedBytes = changed ? *changed : ignored;
  changedBytes = false;
  // Without a lock nothing sets a read-only attribute aside.
  if (IsFileReadOnly(hostsPath)) return Fail(whyNot, ReadOnlyReason(hostsPath));
  HostsFile change(hostsPath);
  Reason reason;
  if (!change.Read(block ? HostsFile::Open::ForBlock : HostsFile::Open::ForChange, reason) ||
      !change.Write(block, nullptr, changedBytes, reason)) {
    return Fail(whyNot, reason);
  }
  return true;
}

}  // namespace

bool AddDnsToFile(const char* hostsPath, Reason* whyNot, bool* changed, const SectionList& rows) {
  return ChangeHostsFile(hostsPath, &rows, whyNot, changed);
}

bool RemoveDNSFromFile(const char* hostsPath, Reason* whyNot, bool* changed) {
  return ChangeHostsFile(hostsPath, nullptr, whyNot, changed);
}

namespace {

// The state of the file, read through one open; with `rows`, where it is
// blocked, how its sections' rows compare with `expected`.
BlockStatus ReadState(const char* hostsPath, Reason* whyNot, SectionRows* rows, const SectionList* expected) {
  HostsFile file(hostsPath);
  Reason reason;
  // A change refuses UTF-16 text, so its state is not the one its bytes would
  // suggest: a section in UTF-16 text never matches the markers.
  if (!file.Read(HostsFile::Open::ForReading, reason) ||
      (rows && file.blocked() && !file.CompareRows(*expected, *rows, reason))) {
    Fail(whyNot, reason);
    return BlockStatus::Unreadable;
  }
  return file.blocked() ? BlockStatus::Blocked : BlockStatus::Unblocked;
}

}  // namespace

BlockStatus ReadBlockStatus(const char* hostsPath, Reason* whyNot) {
  return ReadState(hostsPath, whyNot, nullptr, nullptr);
}

BlockStatus ReadBlockStatus(const char* hostsPath, SectionRows& rows, Reason* whyNot, const SectionList& expected) {
  return ReadState(hostsPath, whyNot, &rows, &expected);
}

bool CheckDNSInFile(const char* hostsPath) { return ReadBlockStatus(hostsPath) == BlockStatus::Blocked; }

bool CompareSectionRows(const char* hostsPath, SectionRows& rows, Reason* whyNot, const SectionList& expected) {
  if (hostfs::IsMissing(hostsPath)) {
    rows = SectionRows{};
    rows.missing = expected.size();
    return true;
  }
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  FileSource source(hosts);
  return (hosts.IsOpen() && CompareSectionRows(source, kHostsLineEnds, rows, expected)) ||
         Fail(whyNot, ReadFailure(hosts.failure()));
}
