#include "hosts/hosts_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/block_list.h"
#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/section_stream.h"

namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(hostfs::File& file) : file_(file) {}
  long long Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  hostfs::File& file_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(hostfs::File& file) : file_(file) {}
  bool Write(const char* data, std::size_t size) override { return file_.WriteAll(data, size); }

 private:
  hostfs::File& file_;
};

bool Fail(Reason* whyNot, const Reason& reason) {
  if (whyNot) *whyNot = reason;
  return false;
}

Reason ReadOnlyReason(const char* hostsPath) { return {ReasonKind::ReadOnly, hostsPath, "", {}}; }

// The block section would mix a second encoding into the file.
Reason Utf16Reason(const char* hostsPath) { return {ReasonKind::Utf16, hostsPath, "", {}}; }

Reason ChangedWhileReadReason(const char* hostsPath) { return {ReasonKind::ChangedWhileRead, hostsPath, "", {}}; }

}  // namespace

bool AddDnsToFile(const char* hostsPath, Reason* whyNot) {
  // Windows refuses to write a read-only file even for administrators; POSIX
  // lets root write one, so ask alike on both.
  if (IsFileReadOnly(hostsPath)) return Fail(whyNot, ReadOnlyReason(hostsPath));
  hostfs::File hosts = hostfs::File::OpenForAppending(hostsPath);
  std::uint64_t originalSize = 0;
  char head[2];
  const long long headSize = hosts.IsOpen() && hosts.Size(originalSize) ? hosts.Read(head, sizeof head) : -1;
  if (headSize < 0) return Fail(whyNot, hosts.failure());
  if (StartsWithUtf16ByteOrderMark(std::string_view(head, static_cast<std::size_t>(headSize)))) {
    return Fail(whyNot, Utf16Reason(hostsPath));
  }
  // The section opens with a line end only when the file's last line has none.
  char lastByte = '\n';
  if (originalSize > 0 && (!hosts.Seek(originalSize - 1) || hosts.Read(&lastByte, 1) != 1)) {
    return Fail(whyNot, hosts.failure().empty() ? ChangedWhileReadReason(hostsPath) : hosts.failure());
  }
  const std::string section =
      BlockSectionText(kHostsLineEnds, originalSize > 0 ? std::string_view(&lastByte, 1) : std::string_view());
  if (!hosts.SeekToEnd() || !hosts.WriteAll(section.data(), section.size()) || !hosts.Sync()) {
    // Half a section would read as blocked and hide the rest of the file.
    hosts.Truncate(originalSize);
    return Fail(whyNot, hosts.failure());
  }
  return hosts.Close() || Fail(whyNot, hosts.failure());
}

BlockStatus ReadBlockStatus(const char* hostsPath, Reason* whyNot) {
  if (hostfs::IsMissing(hostsPath)) return BlockStatus::Unblocked;
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  FileSource source(hosts);
  SectionScan scan;
  if (!hosts.IsOpen() || !ScanHostsText(source, kHostsLineEnds, scan)) {
    Fail(whyNot, hosts.failure());
    return BlockStatus::Unreadable;
  }
  return scan.blocked ? BlockStatus::Blocked : BlockStatus::Unblocked;
}

bool CheckDNSInFile(const char* hostsPath) { return ReadBlockStatus(hostsPath) == BlockStatus::Blocked; }

bool CompareSectionRows(const char* hostsPath, SectionRows& rows, Reason* whyNot) {
  if (hostfs::IsMissing(hostsPath)) {
    rows = SectionRows{};
    rows.missing = kBlockListRows;
    return true;
  }
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  FileSource source(hosts);
  return (hosts.IsOpen() && CompareSectionRows(source, kHostsLineEnds, rows)) || Fail(whyNot, hosts.failure());
}

bool RemoveDNSFromFile(const char* hostsPath, Reason* whyNot) {
  // Replacing the file by name would pass over its read-only attribute.
  if (IsFileReadOnly(hostsPath)) return Fail(whyNot, ReadOnlyReason(hostsPath));
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  FileSource source(hosts);
  SectionScan scan;
  // A read-only pass first: most files need no change, and a section that is
  // never closed needs to be known before its first line is reached.
  if (!hosts.IsOpen() || !ScanHostsText(source, kHostsLineEnds, scan)) return Fail(whyNot, hosts.failure());
  if (scan.utf16) return Fail(whyNot, Utf16Reason(hostsPath));
  if (!scan.RemovalChangesBytes()) return true;

  Reason reason;
  hostfs::ReplacementFile replacement;
  if (!replacement.Create(hostsPath, reason)) return Fail(whyNot, reason);
  hostfs::File& copy = replacement.file();
  // The bytes before the first section go over as they are, without being cut into lines.
  if (!hosts.Seek(0)) return Fail(whyNot, hosts.failure());
  const long long prefix = hostfs::CopyBytes(hosts, copy, scan.unchangedPrefix);
  if (prefix < 0) return Fail(whyNot, !hosts.failure().empty() ? hosts.failure() : copy.failure());
  if (static_cast<std::uint64_t>(prefix) != scan.unchangedPrefix) {
    return Fail(whyNot, ChangedWhileReadReason(hostsPath));
  }
  FileSink sink(copy);
  if (!CopyWithoutBlockSections(source, sink, kHostsLineEnds, scan)) {
    return Fail(whyNot, !hosts.failure().empty() ? hosts.failure() : copy.failure());
  }
  hosts.Close();
  return replacement.ReplaceTarget(reason) || Fail(whyNot, reason);
}
