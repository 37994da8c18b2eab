// The block section's text, and finding and removing block sections in a
// stream of hosts-file bytes. Portable and free of file handling, so the same
// logic runs in the file operations, the tests and the fuzz target.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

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

// The exact bytes that a block appends: a line end, the start marker, a line
// end, then a line end before each block-list row, then two line ends and the
// end marker, with no line end after it.
std::string BlockSectionText(LineEnds lineEnds);

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` contains `lowerKey` (lower case), ignoring ASCII case.
bool ContainsIgnoringCase(std::string_view text, std::string_view lowerKey);

// True when some piece holds the start marker's text. False at the end of the
// stream, and on a read error.
bool StreamHasBlockSection(ByteSource& source, LineEnds lineEnds);

// Copies every piece outside the block sections to `sink`. A piece holding the
// start text opens a section, which ends with (and drops) the piece holding
// the end text. False when a read or a write failed.
bool CopyWithoutBlockSections(ByteSource& source, ByteSink& sink, LineEnds lineEnds);
