#include "hosts/section_stream.h"

#include <algorithm>
#include <cstring>

#include "hosts/block_list.h"

namespace {

constexpr std::size_t kIoBufferSize = 64 * 1024;

std::string_view LineEnd(LineEnds lineEnds) { return lineEnds == LineEnds::CrLf ? "\r\n" : "\n"; }

// Delivers a stream as the pieces that a 5000-character line buffer reads in
// text mode, but keeps every byte: the stream does not end at 0x1A and a piece
// carries its length, so an embedded NUL is data like any other byte.
class PieceReader {
 public:
  PieceReader(ByteSource& source, LineEnds lineEnds) : source_(source), lineEnds_(lineEnds) {}
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  bool Next(std::string_view& piece) {
    if (lineEnds_ == LineEnds::Lf && pos_ < end_) {
      // Most lines lie whole in the read buffer: hand them out from there.
      const std::size_t count = std::min(kPieceSize - 1, end_ - pos_);
      if (const void* lineFeed = std::memchr(raw_ + pos_, '\n', count)) {
        const std::size_t take = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - (raw_ + pos_)) + 1;
        piece = std::string_view(raw_ + pos_, take);
        pos_ += take;
        return true;
      }
    }
    std::size_t length = 0;
    while (length < kPieceSize - 1) {
      if (pos_ == end_ && !Fill()) break;
      if (lineEnds_ == LineEnds::Lf) {
        const std::size_t count = std::min(kPieceSize - 1 - length, end_ - pos_);
        const void* lineFeed = std::memchr(raw_ + pos_, '\n', count);
        const std::size_t take =
            lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - (raw_ + pos_)) + 1 : count;
        std::memcpy(piece_ + length, raw_ + pos_, take);
        length += take;
        pos_ += take;
        if (lineFeed) break;
      } else {
        char c = raw_[pos_++];
        if (c == '\r') {
          // CR LF reads as LF, even when the two arrive in different reads.
          if (pos_ == end_) Fill();
          if (pos_ < end_ && raw_[pos_] == '\n') {
            ++pos_;
            c = '\n';
          }
        }
        piece_[length++] = c;
        if (c == '\n') break;
      }
    }
    piece = std::string_view(piece_, length);
    return length > 0;
  }

  bool failed() const { return failed_; }

 private:
  // Only called once the buffer is used up.
  bool Fill() {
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

}  // namespace

std::string BlockSectionText(LineEnds lineEnds) {
  const std::string_view lineEnd = LineEnd(lineEnds);
  std::string text;
  text.reserve(kBlockListRows * 48);
  text.append(lineEnd).append(kStartMarker).append(lineEnd);
  for (std::size_t row = 0; row < kBlockListRows; ++row) text.append(lineEnd).append(BlockList[row]);
  text.append(lineEnd).append(lineEnd).append(kEndMarker);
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

bool StreamHasBlockSection(ByteSource& source, LineEnds lineEnds) {
  PieceReader reader(source, lineEnds);
  std::string_view piece;
  while (reader.Next(piece)) {
    if (ContainsIgnoringCase(piece, kStartMarkerKey)) return true;
  }
  return false;
}

bool CopyWithoutBlockSections(ByteSource& source, ByteSink& sink, LineEnds lineEnds) {
  PieceReader reader(source, lineEnds);
  PieceWriter writer(sink, lineEnds);
  bool inSection = false;
  std::string_view piece;
  while (reader.Next(piece)) {
    if (inSection) {
      inSection = !ContainsIgnoringCase(piece, kEndMarkerKey);
    } else if (ContainsIgnoringCase(piece, kStartMarkerKey)) {
      inSection = true;
    } else if (!writer.Put(piece)) {
      return false;
    }
  }
  return writer.Flush() && !reader.failed();
}
