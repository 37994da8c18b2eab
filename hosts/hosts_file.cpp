#include "hosts/hosts_file.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Hands `use` the file's pieces as a removal reads them: at most
// kPieceSize - 1 characters, ending after a line feed, and with CrLf a CR LF
// read as one line feed. False on a read error.
template <typename UsePiece>
bool ForEachPiece(hostfs::File& file, LineEnds lineEnds, UsePiece use) {
  std::string piece;
  piece.reserve(kPieceSize);
  const auto append = [&](char c) {
    piece += c;
    if (c == '\n' || piece.size() == kPieceSize - 1) {
      use(std::string_view(piece));
      piece.clear();
    }
  };
  // A carriage return waits for the next byte, which may make it a line feed.
  bool heldReturn = false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const long long count = file.Read(buffer.data(), buffer.size());
    if (count < 0) return false;
    if (count == 0) break;
    for (long long i = 0; i < count; ++i) {
      const char c = buffer[static_cast<std::size_t>(i)];
      if (heldReturn) {
        heldReturn = false;
        if (c == '\n') {
          append('\n');
          continue;
        }
        append('\r');
      }
      if (c == '\r' && lineEnds == LineEnds::CrLf) {
        heldReturn = true;
      } else {
        append(c);
      }
    }
  }
  if (heldReturn) append('\r');
  if (!piece.empty()) use(std::string_view(piece));
  return true;
}

// A piece as a row of the section: without its line end, LF or CR LF.
std::string_view RowOf(std::string_view piece) {
  if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
  if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
  return piece;
}

bool IsBlank(std::string_view row) { return row.find_first_not_of(" \t") == std::string_view::npos; }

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
  rows = SectionRows{};
  std::vector<std::string_view> list(BlockList, BlockList + kBlockListRows);
  std::sort(list.begin(), list.end());
  std::vector<bool> held(list.size(), false);
  if (hostfs::IsMissing(hostsPath)) {
    rows.missing = list.size();
    return true;
  }
  hostfs::File hosts = hostfs::File::OpenForReading(hostsPath);
  bool inSection = false;
  // The same steps as a removal: a piece with the start text opens a section,
  // the piece with the end text closes it, and both go with it.
  const auto usePiece = [&](std::string_view piece) {
    if (!inSection) {
      inSection = ContainsIgnoringCase(piece, kStartMarkerKey);
      return;
    }
    if (ContainsIgnoringCase(piece, kEndMarkerKey)) {
      inSection = false;
      return;
    }
    const std::string_view row = RowOf(piece);
    if (IsBlank(row)) return;
    const auto at = std::lower_bound(list.begin(), list.end(), row);
    if (at != list.end() && *at == row) {
      held[static_cast<std::size_t>(at - list.begin())] = true;
    } else {
      ++rows.foreign;
    }
  };
  if (!hosts.IsOpen() || !ForEachPiece(hosts, kHostsLineEnds, usePiece)) return Fail(whyNot, hosts.failure());
  rows.missing = static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
  rows.unclosed = inSection;
  return true;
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
