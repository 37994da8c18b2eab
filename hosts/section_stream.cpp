#include "hosts/section_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "hosts/ascii_case.h"
#include "hosts/block_list.h"

namespace {

constexpr std::size_t kIoBufferSize = 64 * 1024;

std::string_view LineEnd(LineEnds lineEnds) { return lineEnds == LineEnds::CrLf ? "\r\n" : "\n"; }

// Delivers a stream as the pieces that a 5000-character line buffer reads in
// text mode, but keeps every byte: the stream does not end at 0x1A and a piece
// carries its length, so an embedded NUL is data like any other byte.
class PieceReader {
 public:
  // `offset`: where in the whole stream the source begins.
  PieceReader(ByteSource& source, LineEnds lineEnds, std::uint64_t offset)
      : source_(source), lineEnds_(lineEnds), base_(offset) {}
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  bool Next(std::string_view& piece) {
    if (pos_ == end_ && !Fill()) return false;
    pieceStart_ = base_ + pos_;
    return lineEnds_ == LineEnds::Lf ? NextLf(piece) : NextCrLf(piece);
  }

  bool failed() const { return failed_; }
  // Where the last piece began, in stored bytes from the start of the stream.
  std::uint64_t pieceStart() const { return pieceStart_; }

 private:
  // A piece ends after a line feed or when it is full.
  bool NextLf(std::string_view& piece) {
    // Most lines lie whole in the read buffer: hand them out from there.
    const std::size_t count = std::min(kPieceSize - 1, end_ - pos_);
    if (const void* lineFeed = std::memchr(raw_ + pos_, '\n', count)) {
      const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - (raw_ + pos_)) + 1;
      piece = std::string_view(raw_ + pos_, take);
      pos_ += take;
      return true;
    }
    std::size_t length = 0;
    while (length < kPieceSize - 1) {
      if (pos_ == end_ && !Fill()) break;
      const std::size_t available = std::min(kPieceSize - 1 - length, end_ - pos_);
      const void* lineFeed = std::memchr(raw_ + pos_, '\n', available);
      const std::size_t take =
          lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - (raw_ + pos_)) + 1 : available;
      std::memcpy(piece_ + length, raw_ + pos_, take);
      length += take;
      pos_ += take;
      if (lineFeed) break;
    }
    piece = std::string_view(piece_, length);
    return length > 0;
  }

  // As LF, but CR LF reads as LF, even when the two arrive in different reads.
  bool NextCrLf(std::string_view& piece) {
    std::size_t length = 0;
    while (length < kPieceSize - 1) {
      if (pos_ == end_ && !Fill()) break;
      char c = raw_[pos_++];
      if (c == '\r') {
        if (pos_ == end_) Fill();
        if (pos_ < end_ && raw_[pos_] == '\n') {
          ++pos_;
          c = '\n';
        }
      }
      piece_[length++] = c;
      if (c == '\n') break;
    }
    piece = std::string_view(piece_, length);
    return length > 0;
  }

  // Only called once the buffer is used up.
  bool Fill() {
    base_ += end_;
    pos_ = end_ = 0;
    if (atEnd_) return false;
    const long long count = source_.Read(raw_, sizeof raw_);
    if (count <= 0) {
      atEnd_ = true;
      failed_ = count < 0;
      return false;
    }
    end_ = static_cast<std::size_t>(count);
    return true;
  }

  ByteSource& source_;
  const LineEnds lineEnds_;
  std::uint64_t base_;  // stream offset of raw_[0]
  std::uint64_t pieceStart_ = 0;
  char raw_[kIoBufferSize];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool failed_ = false;
  char piece_[kPieceSize];
};

// Buffers pieces on their way out; with CrLf every LF goes out as CR LF.
class PieceWriter {
 public:
  PieceWriter(ByteSink& sink, LineEnds lineEnds) : sink_(sink), lineEnds_(lineEnds) {}
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  bool Put(std::string_view piece) {
    // A piece at most doubles, which always fits an emptied buffer.
    if (sizeof buffer_ - used_ < 2 * piece.size() && !Flush()) return false;
    if (lineEnds_ == LineEnds::Lf) {
      std::memcpy(buffer_ + used_, piece.data(), piece.size());
      used_ += piece.size();
    } else {
      for (const char c : piece) {
        if (c == '\n') buffer_[used_++] = '\r';
        buffer_[used_++] = c;
      }
    }
    return true;
  }

  bool Flush() {
    const bool written = used_ == 0 || sink_.Write(buffer_, used_);
    used_ = 0;
    return written;
  }

 private:
  ByteSink& sink_;
  const LineEnds lineEnds_;
  char buffer_[kIoBufferSize];
  std::size_t used_ = 0;
};

// Both marker texts begin with these words.
constexpr std::string_view kMarkerStem = "nimbrel ";
constexpr std::size_t kLongestMarkerKey = std::max(kStartMarkerKey.size(), kEndMarkerKey.size());
constexpr std::size_t kPieceLength = kPieceSize - 1;

bool StartsWithIgnoringCase(const unsigned char* text, std::string_view lowerKey) {
  for (std::size_t i = 0; i < lowerKey.size(); ++i) {
    if (ToLowerAscii(static_cast<char>(text[i])) != lowerKey[i]) return false;
  }
  return true;
}

// Whether "nimb" in any ASCII case may begin at one of the `count` bytes at
// `text`; reads three bytes further. No branch inside, so the compiler makes
// vector code of it: most hosts files never hold the word, and this is all
// that the scan does with most of their bytes.
bool MayHoldMarker(const unsigned char* text, std::size_t count) {
  unsigned hit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    hit |= static_cast<unsigned>(((text[i] | 0x20) == 'n') & ((text[i + 1] | 0x20) == 'i') &
                                 ((text[i + 2] | 0x20) == 'm') & ((text[i + 3] | 0x20) == 'b'));
  }
  return hit != 0;
}

// Whether one of the `count` bytes at `text` is a line feed without a carriage
// return before it; reads the byte before `text`.
bool HasBareLineFeed(const unsigned char* text, std::size_t count) {
  const unsigned char* before = text - 1;
  unsigned hit = 0;
  for (std::size_t i = 0; i < count; ++i) {
    hit |= static_cast<unsigned>((text[i] == '\n') & (before[i] != '\r'));
  }
  return hit != 0;
}

// One pass over the raw bytes that finds the marker texts where they lie and
// works out, from the line they are in, which piece holds them, instead of
// cutting every line into pieces. A marker text holds no line end, so a
// piece holds it exactly when the stored bytes do and no piece border falls
// inside it; within a line, stored and read offsets are the same.
class SectionScanner {
 public:
  SectionScanner(LineEnds lineEnds, SectionScan& scan) : lineEnds_(lineEnds), scan_(scan) {}
  SectionScanner(const SectionScanner&) = delete;
  SectionScanner& operator=(const SectionScanner&) = delete;

  bool Run(ByteSource& source) {
    scan_ = SectionScan{};
    bool headSeen = false;
    for (;;) {
      const long long count = source.Read(reinterpret_cast<char*>(data_ + have_), kIoBufferSize - have_);
      if (count < 0) return false;
      const bool atEnd = count == 0;
      have_ += static_cast<std::size_t>(count);
      if (!headSeen && (have_ >= 2 || atEnd)) {
        headSeen = true;
        scan_.utf16 = StartsWithUtf16ByteOrderMark(std::string_view(reinterpret_cast<const char*>(data_), have_));
      }
      // The last bytes may begin a marker text that the next read completes.
      const std::size_t ready = atEnd ? have_ : have_ - std::min(have_, kLongestMarkerKey - 1);
      Examine(ready);
      if (atEnd) break;
      if (ready > 0) data_[-1] = data_[ready - 1];
      std::memmove(data_, data_ + ready, have_ - ready);
      base_ += ready;
      have_ -= ready;
    }
    EndPiece();
    scan_.size = base_ + have_;
    scan_.blocked = firstOpening_ != SectionScan::kNone;
    scan_.unchangedPrefix = std::min({firstOpening_, firstBareLineFeed_, scan_.size});
    if (inSection_) scan_.unclosedStart = opening_;
    return true;
  }

 private:
  // Looks at the bytes data_[0, ready).
  void Examine(std::size_t ready) {
    if (lineEnds_ == LineEnds::CrLf && firstBareLineFeed_ == SectionScan::kNone && HasBareLineFeed(data_, ready)) {
      std::size_t at = 0;
      const unsigned char* before = data_ - 1;
      while (data_[at] != '\n' || before[at] == '\r') ++at;
      firstBareLineFeed_ = base_ + at;
    }
    constexpr std::size_t kBlock = 64;
    for (std::size_t block = 0; block < ready; block += kBlock) {
      const std::size_t end = std::min(ready, block + kBlock);
      if (!MayHoldMarker(data_ + block, end - block)) continue;
      for (std::size_t at = block; at < end; ++at) {
        if (have_ - at < kMarkerStem.size() || !StartsWithIgnoringCase(data_ + at, kMarkerStem)) continue;
        if (have_ - at >= kStartMarkerKey.size() && StartsWithIgnoringCase(data_ + at, kStartMarkerKey)) {
          AtMarkerText(at, kStartMarkerKey.size(), true);
        } else if (have_ - at >= kEndMarkerKey.size() && StartsWithIgnoringCase(data_ + at, kEndMarkerKey)) {
          AtMarkerText(at, kEndMarkerKey.size(), false);
        }
      }
    }
    // Where the line goes on that the next bytes belong to.
    for (std::size_t at = ready; at > linesKnownTo_; --at) {
      if (data_[at - 1] == '\n') {
        lineStart_ = base_ + at;
        break;
      }
    }
    linesKnownTo_ = 0;
  }

  void AtMarkerText(std::size_t at, std::size_t length, bool isStart) {
    while (const void* lineFeed = std::memchr(data_ + linesKnownTo_, '\n', at - linesKnownTo_)) {
      linesKnownTo_ = static_cast<std::size_t>(static_cast<const unsigned char*>(lineFeed) - data_) + 1;
      lineStart_ = base_ + linesKnownTo_;
    }
    linesKnownTo_ = at;
    const std::uint64_t column = base_ + at - lineStart_;
    if (column / kPieceLength != (column + length - 1) / kPieceLength) return;  // split between two pieces
    const std::uint64_t piece = lineStart_ + column / kPieceLength * kPieceLength;
    if (piece != piece_) {
      EndPiece();
      piece_ = piece;
    }
    (isStart ? pieceHasStart_ : pieceHasEnd_) = true;
  }

  // The piece's marker texts are all known: the same steps as the removal.
  void EndPiece() {
    if (piece_ == SectionScan::kNone) return;
    if (inSection_) {
      inSection_ = !pieceHasEnd_;
    } else if (pieceHasStart_) {
      inSection_ = true;
      opening_ = piece_;
      firstOpening_ = std::min(firstOpening_, piece_);
    }
    piece_ = SectionScan::kNone;
    pieceHasStart_ = pieceHasEnd_ = false;
  }

  const LineEnds lineEnds_;
  SectionScan& scan_;
  // One byte before the data for the byte that came before it, and room after
  // it for what MayHoldMarker reads beyond the end.
  unsigned char buffer_[1 + kIoBufferSize + 3] = {};
  unsigned char* const data_ = buffer_ + 1;
  std::size_t have_ = 0;
  std::uint64_t base_ = 0;       // stream offset of data_[0]
  std::uint64_t lineStart_ = 0;  // stream offset of the line at data_[linesKnownTo_]
  std::size_t linesKnownTo_ = 0;
  std::uint64_t piece_ = SectionScan::kNone;  // the piece whose marker texts are being gathered
  bool pieceHasStart_ = false;
  bool pieceHasEnd_ = false;
  bool inSection_ = false;
  std::uint64_t opening_ = SectionScan::kNone;
  std::uint64_t firstOpening_ = SectionScan::kNone;
  std::uint64_t firstBareLineFeed_ = SectionScan::kNone;
};

// A piece without its line end, as a line of the file reads.
std::string_view WithoutLineEnd(std::string_view piece) {
  if (piece.empty() || piece.back() != '\n') return piece;
  piece.remove_suffix(piece.size() >= 2 && piece[piece.size() - 2] == '\r' ? 2 : 1);
  return piece;
}

// What a piece that closes a section holds after its end marker, with the
// piece's line end: the text of a line that was appended to a section written
// without a final line end. Only after the marker as a block writes it, at the
// start of the piece; where the end text lies elsewhere there is no telling
// where the marker ends, and the piece goes whole. Nothing either when the
// text would open a section of its own, or when the line goes on in the next
// piece, which would then be cut at other places than before.
std::string_view TextAfterEndMarker(std::string_view piece) {
  constexpr std::string_view kMarker = kEndMarker;
  if (piece.size() <= kMarker.size()) return {};
  for (std::size_t i = 0; i < kMarker.size(); ++i) {
    if (ToLowerAscii(piece[i]) != ToLowerAscii(kMarker[i])) return {};
  }
  if (piece.size() == kPieceLength && piece.back() != '\n') return {};
  const std::string_view rest = piece.substr(kMarker.size());
  if (WithoutLineEnd(rest).empty() || ContainsIgnoringCase(rest, kStartMarkerKey)) return {};
  return rest;
}

bool IsBlockListRow(std::string_view line) {
  if (line.size() >= kBlockListFieldSize) return false;
  for (std::size_t row = 0; row < kBlockListRows; ++row) {
    if (line == BlockList[row]) return true;
  }
  return false;
}

}  // namespace

std::string BlockSectionText(LineEnds lineEnds, std::string_view fileTail, const SectionList& rows) {
  const std::string_view lineEnd = LineEnd(lineEnds);
  std::string text;
  text.reserve((rows.size() + 4) * 48);
  if (!fileTail.empty() && fileTail.back() != '\n') text.append(lineEnd);
  text.append(kStartMarker).append(lineEnd);
  for (const std::string& row : rows) text.append(lineEnd).append(row);
  // The end marker's line end keeps a line appended later off the marker's line.
  text.append(lineEnd).append(lineEnd).append(kEndMarker).append(lineEnd);
  return text;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view lowerKey) {
  if (lowerKey.size() > text.size()) return false;
  // Jump between the occurrences of a character of the key that has no case
  // (the space between the marker's words), instead of trying every position.
  std::size_t anchor = 0;
  while (anchor < lowerKey.size() && lowerKey[anchor] >= 'a' && lowerKey[anchor] <= 'z') ++anchor;
  if (anchor == lowerKey.size()) anchor = 0;
  const std::size_t last = text.size() - lowerKey.size();
  for (std::size_t at = 0; at <= last; ++at) {
    if (anchor > 0 || !(lowerKey[0] >= 'a' && lowerKey[0] <= 'z')) {
      const void* hit = std::memchr(text.data() + at + anchor, lowerKey[anchor], last - at + 1);
      if (!hit) return false;
      at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - anchor;
    }
    std::size_t matched = 0;
    while (matched < lowerKey.size() && ToLowerAscii(text[at + matched]) == lowerKey[matched]) ++matched;
    if (matched == lowerKey.size()) return true;
  }
  return false;
}

bool ScanHostsText(ByteSource& source, LineEnds lineEnds, SectionScan& scan) {
  SectionScanner scanner(lineEnds, scan);
  return scanner.Run(source);
}

bool CompareSectionRows(ByteSource& source, LineEnds lineEnds, SectionRows& rows, const SectionList& expected) {
  rows = SectionRows{};
  std::vector<std::string_view> list(expected.begin(), expected.end());
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  std::vector<bool> held(list.size(), false);
  PieceReader reader(source, lineEnds, 0);
  bool inSection = false;
  std::string_view piece;
  // The same steps as a removal: a piece with the start text opens a section,
  // the piece with the end text closes it, and both go with it.
  while (reader.Next(piece)) {
    if (!inSection) {
      inSection = ContainsIgnoringCase(piece, kStartMarkerKey);
      continue;
    }
    if (ContainsIgnoringCase(piece, kEndMarkerKey)) {
      inSection = false;
      continue;
    }
    const std::string_view row = WithoutLineEnd(piece);
    if (row.find_first_not_of(" \t") == std::string_view::npos) continue;
    const auto at = std::lower_bound(list.begin(), list.end(), row);
    if (at != list.end() && *at == row) {
      held[static_cast<std::size_t>(at - list.begin())] = true;
    } else {
      ++rows.foreign;
    }
  }
  rows.missing = static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
  rows.unclosed = inSection;
  return !reader.failed();
}

bool CopyWithoutBlockSections(ByteSource& rest, ByteSink& sink, LineEnds lineEnds, const SectionScan& scan) {
  PieceReader reader(rest, lineEnds, scan.unchangedPrefix);
  PieceWriter writer(sink, lineEnds);
  enum class State { Outside, InSection, InUnclosedSection } state = State::Outside;
  bool afterDroppedLine = false;
  std::string_view piece;
  while (reader.Next(piece)) {
    switch (state) {
      case State::InSection:
        if (!ContainsIgnoringCase(piece, kEndMarkerKey)) continue;
        state = State::Outside;
        piece = TextAfterEndMarker(piece);
        if (piece.empty()) continue;
        break;
      case State::InUnclosedSection: {
        // Only what a block wrote goes; the user's own lines after it stay.
        const std::string_view line = WithoutLineEnd(piece);
        if (ContainsIgnoringCase(piece, kStartMarkerKey) || IsBlockListRow(line) ||
            (afterDroppedLine && line.empty())) {
          afterDroppedLine = true;
          continue;
        }
        afterDroppedLine = false;
        break;
      }
      case State::Outside:
        if (ContainsIgnoringCase(piece, kStartMarkerKey)) {
          state = reader.pieceStart() == scan.unclosedStart ? State::InUnclosedSection : State::InSection;
          afterDroppedLine = true;
          continue;
        }
        break;
    }
    if (!writer.Put(piece)) return false;
  }
  return writer.Flush() && !reader.failed();
}
