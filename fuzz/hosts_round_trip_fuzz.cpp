// The scan and the removal against a plain model of them, for any hosts file
// and for both ways of storing line ends: the model cuts the stream into the
// pieces a 5000-character line buffer reads in text mode and runs the
// removal's two passes piece by piece. Also: no removal leaves a file that
// reads as blocked; an unblock after a block gives a file that ends with a
// line end (or is empty) back as text mode stores it, and any other file with
// one line end added; a block of a blocked file changes nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "tests/support/string_streams.h"

namespace {

constexpr std::uint64_t kNone = SectionScan::kNone;

struct Piece {
  std::string text;     // as read: CR LF as LF in text mode
  std::uint64_t start;  // where it begins in the stored bytes
};

std::vector<Piece> Pieces(const std::string& input, LineEnds lineEnds) {
  std::vector<Piece> pieces;
  std::size_t at = 0;
  while (at < input.size()) {
    Piece piece{"", at};
    while (piece.text.size() < kPieceSize - 1 && at < input.size()) {
      char c = input[at++];
      if (lineEnds == LineEnds::CrLf && c == '\r' && at < input.size() && input[at] == '\n') c = input[at++];
      piece.text += c;
      if (c == '\n') break;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

bool Holds(const std::string& text, std::string_view lowerKey) {
  std::string lower = text;
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower.find(lowerKey) != std::string::npos;
}

bool IsRow(std::string line) {
  if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) {
    line.resize(line.size() - 2);
  } else if (!line.empty() && line.back() == '\n') {
    line.pop_back();
  }
  for (std::size_t row = 0; row < kBlockListRows; ++row) {
    if (line == BlockList[row]) return true;
  }
  return false;
}

bool IsEmptyLine(const std::string& text) { return text == "\n" || text == "\r\n"; }

// What stays of the piece that closes a section: the text after the end
// marker, when the piece begins with the marker in any case and ends its line
// or the file, unless that text is only a line end or holds the start text.
std::string AfterEndMarker(const std::string& text) {
  const std::string marker = kEndMarker;
  if (text.size() <= marker.size()) return "";
  std::string head = text.substr(0, marker.size());
  std::string lowerMarker = marker;
  for (std::string* s : {&head, &lowerMarker}) {
    for (char& c : *s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (head != lowerMarker || (text.size() == kPieceSize - 1 && text.back() != '\n')) return "";
  const std::string rest = text.substr(marker.size());
  if (rest == "\n" || rest == "\r\n" || Holds(rest, kStartMarkerKey)) return "";
  return rest;
}

struct Model {
  SectionScan scan;
  std::string removed;
};

Model RunModel(const std::string& input, LineEnds lineEnds) {
  Model model;
  const std::vector<Piece> pieces = Pieces(input, lineEnds);
  // First pass: where sections open, and which one nothing closes.
  bool inSection = false;
  std::size_t opening = 0;
  std::uint64_t firstOpening = kNone;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (inSection) {
      inSection = !Holds(pieces[i].text, kEndMarkerKey);
    } else if (Holds(pieces[i].text, kStartMarkerKey)) {
      inSection = true;
      opening = i;
      if (firstOpening == kNone) firstOpening = pieces[i].start;
    }
  }
  const std::size_t unclosed = inSection ? opening : pieces.size();
  std::uint64_t firstBareLineFeed = kNone;
  for (std::size_t i = 0; lineEnds == LineEnds::CrLf && i < input.size() && firstBareLineFeed == kNone; ++i) {
    if (input[i] == '\n' && (i == 0 || input[i - 1] != '\r')) firstBareLineFeed = i;
  }
  model.scan.size = input.size();
  model.scan.utf16 =
      input.size() >= 2 && ((input[0] == '\xFF' && input[1] == '\xFE') || (input[0] == '\xFE' && input[1] == '\xFF'));
  model.scan.blocked = firstOpening != kNone;
  model.scan.unchangedPrefix = std::min({firstOpening, firstBareLineFeed, model.scan.size});
  model.scan.unclosedStart = inSection ? pieces[opening].start : kNone;

  // Second pass: what stays.
  enum { Outside, InSection, InUnclosedSection } state = Outside;
  bool afterDropped = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string text = pieces[i].text;
    bool keep = false;
    if (state == InSection) {
      if (Holds(text, kEndMarkerKey)) {
        state = Outside;
        text = AfterEndMarker(text);
        keep = !text.empty();
      }
    } else if (state == InUnclosedSection) {
      const bool drop = Holds(text, kStartMarkerKey) || IsRow(text) || (afterDropped && IsEmptyLine(text));
      afterDropped = drop;
      keep = !drop;
    } else if (Holds(text, kStartMarkerKey)) {
      state = i == unclosed ? InUnclosedSection : InSection;
      afterDropped = true;
    } else {
      keep = true;
    }
    if (!keep) continue;
    for (const char c : text) {
      if (c == '\n' && lineEnds == LineEnds::CrLf) model.removed += '\r';
      model.removed += c;
    }
  }
  return model;
}

SectionScan Scanned(const std::string& hosts, LineEnds lineEnds, std::size_t chunk) {
  StringSource source(hosts, chunk);
  SectionScan scan;
  if (!ScanHostsText(source, lineEnds, scan)) std::abort();
  return scan;
}

// As the file operation removes: the unchanged prefix as it is, the rest copied.
std::string Removed(const std::string& hosts, LineEnds lineEnds, std::size_t chunk) {
  const SectionScan scan = Scanned(hosts, lineEnds, chunk);
  StringSource rest(std::string_view(hosts).substr(scan.unchangedPrefix), chunk);
  StringSink sink;
  sink.data_ = hosts.substr(0, scan.unchangedPrefix);
  if (!CopyWithoutBlockSections(rest, sink, lineEnds, scan)) std::abort();
  return sink.data_;
}

void CheckAgainstModel(const std::string& hosts, LineEnds lineEnds, std::size_t chunk) {
  const Model model = RunModel(hosts, lineEnds);
  const SectionScan scan = Scanned(hosts, lineEnds, chunk);
  if (scan.size != model.scan.size || scan.utf16 != model.scan.utf16 || scan.blocked != model.scan.blocked ||
      scan.unchangedPrefix != model.scan.unchangedPrefix || scan.unclosedStart != model.scan.unclosedStart) {
    std::abort();
  }
  if (Removed(hosts, lineEnds, chunk) != model.removed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The marker search against a plain one: lower-case everything, then find.
  for (const std::string_view key : {kStartMarkerKey, kEndMarkerKey}) {
    if (ContainsIgnoringCase(input, key) != Holds(input, key)) std::abort();
  }
  // Vary where the reads split the input, to reach CR LF across two reads.
  const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 7;
  for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    CheckAgainstModel(input, lineEnds, chunk);
    const std::string lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
    // The start of a section whose end marker is gone, with the input's lines after it.
    const std::string withoutEnd =
        lineEnd + kStartMarker + lineEnd + lineEnd + BlockList[0] + lineEnd + BlockList[1] + lineEnd + lineEnd;
    CheckAgainstModel(withoutEnd + input, lineEnds, chunk);
    // A section without a line end after its end marker, with the input glued to it.
    const std::string gluedToEnd = withoutEnd + kEndMarker;
    CheckAgainstModel(gluedToEnd + input, lineEnds, chunk);

    const std::string hosts = Removed(input, lineEnds, chunk);  // the removal before a block
    if (Scanned(hosts, lineEnds, chunk).blocked) std::abort();
    // The whole section is long: reads of a few bytes would only make each run slow.
    const std::string blocked = hosts + BlockSectionText(lineEnds, hosts);
    if (!Scanned(blocked, lineEnds, 61 * chunk).blocked) std::abort();
    const std::string unblocked = Removed(blocked, lineEnds, 61 * chunk);
    const bool endsLine = hosts.empty() || hosts.back() == '\n';
    if (unblocked != (endsLine ? hosts : hosts + lineEnd)) std::abort();
    if (unblocked + BlockSectionText(lineEnds, unblocked) != blocked) std::abort();
  }
  return 0;
}
