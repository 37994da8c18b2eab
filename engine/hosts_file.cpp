#include "engine/hosts_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/block_list.h"
#include "durable/file_attributes.h"
#include "durable/durable.h"
#include "durable/path_check.h"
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

// Writes to `out` what follows the unchanged prefix of `hosts` in its new
// content: the rest of the file without its block sections, then, for a
// block (`block` its rows), the section, which opens with a line end only
// when what comes before it ends without one.
bool WriteChangedTail(const char* hostsPath, hostfs::File& hosts, const SectionScan& scan, const SectionList* block,
                      hostfs::File& out, Reason& reason) {
  std::string before;  // the last byte of the prefix
  if (scan.unchangedPrefix > 0) {
    char byte = 0;
    if (!hosts.Seek(scan.unchangedPrefix - 1) || hosts.Read(&byte, 1) != 1) {
      reason = hosts.failure().empty() ? ChangedWhileReadReason(hostsPath) : hosts.failure();
      return false;
    }
    before.assign(1, byte);
  } else if (!hosts.Seek(0)) {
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
  if (scan.unchangedPrefix > 0) {
    char byte = 0;
    if (!hosts.Seek(scan.unchangedPrefix - 1) || hosts.Read(&byte, 1) != 1) return false;
    before.assign(1, byte);
  }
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

// Blocks (the file then holds exactly one block section of `block`'s rows, at
// its end) or, where `block` is null, unblocks (none), in one durable step: the new content is worked out in one
// pass after the first read, and put in place by the file layer, so that an
// interruption at any moment leaves the old or the new file once the next run
// has taken the lock. Where at most half of the file changes (the section
// mostly lies at its end), only the changed tail is written, through a
// journal; otherwise a whole new file replaces the old one.
bool ChangeHostsFile(const char* hostsPath, const SectionList* block, Reason* whyNot, bool* changed) {
  bool ignored = false;
  bool& changedBytes = changed ? *changed : ignored;
  changedBytes = false;
  // Windows refuses to write a read-only file even for administrators; POSIX
  // lets root write one, so ask alike on both.
  if (IsFileReadOnly(hostsPath)) return Fail(whyNot, ReadOnlyReason(hostsPath));
  // Opened once for the whole change; a block creates a missing file, which
  // an interruption can then leave empty.
  hostfs::File hosts =
      block ? hostfs::File::CreateOrOpenForRewriting(hostsPath) : hostfs::File::OpenForRewriting(hostsPath);
  SectionScan scan;
  if (!hosts.IsOpen()) {
    // An unblock that finds nothing to remove needs no right to write.
    hostfs::File readOnly = hostfs::File::OpenForReading(hostsPath);
    FileSource source(readOnly);
    const bool unchanged = !block && readOnly.IsOpen() && ScanHostsText(source, kHostsLineEnds, scan) && !scan.utf16 &&
                           (!scan.blocked || !scan.RemovalChangesBytes());
    return unchanged || Fail(whyNot, hosts.failure());
  }
  FileSource source(hosts);
  if (!ScanHostsText(source, kHostsLineEnds, scan)) return Fail(whyNot, hosts.failure());
  if (scan.utf16) return Fail(whyNot, Utf16Reason(hostsPath));
  // A file without a section, or with exactly the one a block would write,
  // stays as it is: not even its line ends are touched.
  if (!block && (!scan.blocked || !scan.RemovalChangesBytes())) return true;
  if (block && scan.blocked && EndsWithThisSection(hosts, scan, *block)) return true;
  changedBytes = true;

  Reason reason;
  const std::uint64_t changedTail = scan.size - scan.unchangedPrefix;
  if (2 * changedTail <= scan.size) {
    hostfs::TailRewrite change;
    if (!change.Begin(hostsPath, std::move(hosts), scan.unchangedPrefix, reason)) return Fail(whyNot, reason);
    return (WriteChangedTail(hostsPath, change.target(), scan, block, change.content(), reason) &&
            change.Finish(reason)) ||
           Fail(whyNot, reason);
  }
  hostfs::ReplacementFile replacement;
  if (!replacement.Create(hostsPath, reason)) return Fail(whyNot, reason);
  hostfs::File& copy = replacement.file();
  // The bytes before the first section go over as they are, without being cut into lines.
  if (!hosts.Seek(0)) return Fail(whyNot, hosts.failure());
  const long long prefix = hostfs::CopyBytes(hosts, copy, scan.unchangedPrefix);
  if (prefix < 0) return Fail(whyNot, FailureOf(hosts, copy));
  if (static_cast<std::uint64_t>(prefix) != scan.unchangedPrefix) {
    return Fail(whyNot, ChangedWhileReadReason(hostsPath));
  }
  if (!WriteChangedTail(hostsPath, hosts, scan, block, copy, reason)) return Fail(whyNot, reason);
  // Replacing the file by name needs it let go.
  hosts.Close();
  return replacement.ReplaceTarget(reason) || Fail(whyNot, reason);
}

}  // namespace

bool AddDnsToFile(const char* hostsPath, Reason* whyNot, bool* changed, const SectionList& rows) {
  return ChangeHostsFile(hostsPath, &rows, whyNot, changed);
}

bool RemoveDNSFromFile(const char* hostsPath, Reason* whyNot, bool* changed) {
  return ChangeHostsFile(hostsPath, nullptr, whyNot, changed);
}

BlockStatus ReadBlockStatus(const char* hostsPath, Reason* whyNot) {
  if (hostfs::IsMissing(hostsPath)) {
    Reason folderMissing;
    if (CheckHostsFolderExists(hostsPath, folderMissing)) return BlockStatus::Unblocked;
    Fail(whyNot, folderMissing);
    return BlockStatus::Unreadable;
  }
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  FileSource source(hosts);
  SectionScan scan;
  if (!hosts.IsOpen() || !ScanHostsText(source, kHostsLineEnds, scan)) {
    Fail(whyNot, ReadFailure(hosts.failure()));
    return BlockStatus::Unreadable;
  }
  // A change refuses such a file, so its state is not the one its bytes
  // would suggest: a section in UTF-16 text never matches the markers.
  if (scan.utf16) {
    Fail(whyNot, Utf16Reason(hostsPath));
    return BlockStatus::Unreadable;
  }
  return scan.blocked ? BlockStatus::Blocked : BlockStatus::Unblocked;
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
