// The block section's text, and finding and removing block sections in a
// stream of hosts-file bytes. Portable and free of file handling, so the same
// logic runs in the file operations, the tests and the fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hosts/choices.h"

// How line ends are stored in the file. CrLf is the C runtime's text mode on
// Windows: CR LF reads as LF (a lone LF stays, CR CR LF reads as CR LF) and a
// written LF becomes CR LF. Unlike text mode, 0x1A and NUL are ordinary bytes.
enum class LineEnds { Lf, CrLf };

#ifdef _WIN32
constexpr LineEnds kHostsLineEnds = LineEnds::CrLf;
#else
constexpr LineEnds kHostsLineEnds = LineEnds::Lf;
#endif

constexpr const char kStartMarker[] = "#        Nimbrel Start        #";
constexpr const char kEndMarker[] = "#        Nimbrel End          #";
// What detection and removal look for in a piece, ignoring ASCII case.
constexpr std::string_view kStartMarkerKey = "nimbrel start";
constexpr std::string_view kEndMarkerKey = "nimbrel end";

// Lines are read in pieces of at most kPieceSize - 1 characters, the line feed
// included; a longer line arrives as several pieces, each tested on its own, so
// a marker text split across two pieces is not found.
constexpr std::size_t kPieceSize = 5000;

class ByteSource {
 public:
  // Fills up to `size` bytes: the count read, 0 at the end, -1 on an error.
  virtual long long Read(char* buffer, std::size_t size) = 0;

 protected:
  ~ByteSource() = default;
};

class ByteSink {
 public:
  virtual bool Write(const char* data, std::size_t size) = 0;

 protected:
  ~ByteSink() = default;
};

// The exact bytes that a block appends to a file whose stored bytes end with
// `fileTail` (its last byte is enough; empty for an empty or a new file): a
// line end only when the file's last line has none, then the start marker, an
// empty line, the rows (the built-in list's unless others are given), an
// empty line and the end marker, each line with its line end. A line feed ends a line in both ways of storing line ends
// (text mode reads a lone LF as a line end too); a lone CR does not. So a
// removal gives back a file that ended with a line end byte for byte.
std::string BlockSectionText(LineEnds lineEnds, std::string_view fileTail = {},
                             const SectionList& rows = BuiltInSectionList());

// Whether `text` contains `lowerKey` (lower case), ignoring ASCII case.
bool ContainsIgnoringCase(std::string_view text, std::string_view lowerKey);

// FF FE or FE FF: text in UTF-16 (or UTF-32 LE), where single-byte text would not fit.
constexpr bool StartsWithUtf16ByteOrderMark(std::string_view head) {
  return head.size() >= 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

// What one read-only pass over a hosts file finds: whether it is blocked, and
// whether and where a removal would change it. Offsets count stored bytes.
struct SectionScan {
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};

  std::uint64_t size = 0;
  // Starts with a UTF-16 byte-order mark.
  bool utf16 = false;
  // Some piece holds the start text.
  bool blocked = false;
  // The stream's first bytes, which a removal writes back as they are: up to
  // the piece that opens the first section or, with CrLf, the first line feed
  // without a carriage return. `size` when a removal would change nothing.
  std::uint64_t unchangedPrefix = 0;
  // Where the piece begins that opens a section no end text closes.
  std::uint64_t unclosedStart = kNone;

  bool RemovalChangesBytes() const { return unchangedPrefix < size; }
};

// Reads the whole stream into `scan`; false on a read error.
bool ScanHostsText(ByteSource& source, LineEnds lineEnds, SectionScan& scan);

// How the rows inside a stream's block sections compare with the rows a block
// writes (the built-in list's, less and plus the choices).
struct SectionRows {
  // Rows of the list that no section holds.
  std::size_t missing = 0;
  // Rows in a section that are not rows of the list; empty lines do not count.
  std::size_t foreign = 0;
  // A section that no end marker closes.
  bool unclosed = false;

  bool MatchList() const { return missing == 0 && foreign == 0 && !unclosed; }
};

// Reads the rows between the markers of every block section, in the pieces
// and by the markers that a removal goes by, and compares them with the
// rows a block writes, order and repeats aside: a stream without a section
// has every row missing. False on a read error.
bool CompareSectionRows(ByteSource& source, LineEnds lineEnds, SectionRows& rows,
                        const SectionList& expected = BuiltInSectionList());

// Writes to `sink` what a removal keeps of the stream after its first
// `scan.unchangedPrefix` bytes, which `rest` holds; the caller writes the
// prefix itself. A piece holding the start text opens a section, which ends
// with (and drops) the piece holding the end text. When that piece begins with
// the end marker as a block writes it (in any ASCII case) and goes on after
// it, as a line appended to a section without a final line end does, what
// follows the marker stays as a line of its own, unless it holds the start
// text or is the first part of a line longer than a piece. Of a section that
// nothing closes only the marker lines, the block-list rows and the empty
// lines right after them are dropped. False when a read or a write failed.
bool CopyWithoutBlockSections(ByteSource& rest, ByteSink& sink, LineEnds lineEnds, const SectionScan& scan);
