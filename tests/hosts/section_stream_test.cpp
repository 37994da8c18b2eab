// Detection and removal of block sections on bytes in memory, for both ways
// of storing line ends, with the input arriving whole or one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "tests/support/line_ends.h"
#include "tests/support/string_streams.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kChunks[] = {1, 1 << 20};

// The removal as the file operation runs it: a scan, the unchanged prefix
// written as it is, the rest through the copy. It must come out the same as
// the copy of the whole stream, piece by piece.
std::string Removed(const std::string& input, LineEnds lineEnds, std::size_t chunk) {
  SectionScan scan;
  StringSource whole(input, chunk);
  EXPECT_TRUE(ScanHostsText(whole, lineEnds, scan));
  EXPECT_EQ(scan.size, input.size());
  StringSource rest(std::string_view(input).substr(scan.unchangedPrefix), chunk);
  StringSink sink;
  sink.data_ = input.substr(0, scan.unchangedPrefix);
  EXPECT_TRUE(CopyWithoutBlockSections(rest, sink, lineEnds, scan));

  SectionScan fromTheStart = scan;
  fromTheStart.unchangedPrefix = 0;
  StringSource all(input, chunk);
  StringSink everyPiece;
  EXPECT_TRUE(CopyWithoutBlockSections(all, everyPiece, lineEnds, fromTheStart));
  EXPECT_EQ(sink.data_, everyPiece.data_) << "the unchanged prefix is not what the copy keeps";
  EXPECT_EQ(scan.RemovalChangesBytes(), sink.data_ != input);
  return sink.data_;
}

bool Detected(const std::string& input, LineEnds lineEnds, std::size_t chunk) {
  StringSource source(input, chunk);
  SectionScan scan;
  EXPECT_TRUE(ScanHostsText(source, lineEnds, scan));
  return scan.blocked;
}

std::string Row(std::size_t row) { return BlockList[row]; }

const std::string kLong(12000, 'x');
// A marker text that starts 4990 characters into its line is cut by the end of
// the first 4999-character piece, so nobody sees it.
const std::string kStraddling = std::string(4990, 'x') + "nimbrel start";
// 5000 characters before it put the text whole into the line's second piece.
const std::string kInSecondPiece = std::string(5000, 'x') + "nimbrel start";

const std::string kStart = kStartMarker;
const std::string kEnd = kEndMarker;

struct RemovalCase {
  const char* name;
  std::string input;     // with LF line ends
  std::string expected;  // with LF line ends
};

const RemovalCase kRemovalCases[] = {
    {"empty", "", ""},
    {"no section", "a\nb\n", "a\nb\n"},
    {"no final line end", "a\nb", "a\nb"},
    {"one section", "a\n\n# Nimbrel Start #\n\nrow\n\n# Nimbrel End #", "a\n\n"},
    {"two sections, lines between kept", "a\nNimbrel Start\nrow\nNimbrel End\nb\nNimbrel Start\nrow\nNimbrel End\nc\n",
     "a\nb\nc\n"},
    {"start without end drops only the marker line", "a\nnimbrel start\nb\nc\n", "a\nb\nc\n"},
    {"start without end drops the rows and the empty lines after them",
     "a\n\n# Nimbrel Start #\n\n" + Row(0) + "\n" + Row(1) + "\n\nmine\n\n" + Row(2) + "\nyours", "a\n\nmine\n\nyours"},
    {"start without end keeps lines like rows that are not rows",
     "nimbrel start\n0.0.0.0 mine.example\n" + Row(0) + "x\n", "0.0.0.0 mine.example\n" + Row(0) + "x\n"},
    {"only the last section may lack its end",
     "a\nNimbrel Start\n" + Row(0) + "\nNimbrel End\nb\nNimbrel Start\n" + Row(0) + "\nc\n", "a\nb\nc\n"},
    {"a second start text inside a section without end goes too", "a\nnimbrel start\nnimbrel start\nb\n", "a\nb\n"},
    {"start without end in a second piece", kInSecondPiece + "\n" + Row(0) + "\nmine\n",
     std::string(4999, 'x') + "mine\n"},
    {"line appended after the end marker's line end", "a\n\nNimbrel Start\nrow\nNimbrel End\n1.2.3.4 myhost\n",
     "a\n\n1.2.3.4 myhost\n"},
    {"end without start is kept", "a\nnimbrel end\nb\n", "a\nnimbrel end\nb\n"},
    {"any case, inside longer lines, text after the end dropped",
     "a\n127.0.0.1 x # my NiMbReL sTaRt notes\nrow\nold NIMBREL END trailer\nb\n", "a\nb\n"},
    {"a line with both texts opens a section", "a\nnimbrel start nimbrel end\nrow\nnimbrel end\nb\n", "a\nb\n"},
    {"12000-character line kept whole", "a\n" + kLong + "\nb\n", "a\n" + kLong + "\nb\n"},
    {"marker text across two pieces is not seen", kStraddling + "\nrow\nnimbrel end\nb\n",
     kStraddling + "\nrow\nnimbrel end\nb\n"},
    {"marker text in a second piece opens after the first piece", kInSecondPiece + "\nrow\nnimbrel end\nb\n",
     std::string(4999, 'x') + "b\n"},
    {"a line glued to the end marker stays as a line of its own",
     "a\n" + kStart + "\n\nrow\n\n" + kEnd + "10.0.0.9 printer.lan\nb\n", "a\n10.0.0.9 printer.lan\nb\n"},
    {"a glued line that ends the file", "a\n" + kStart + "\nrow\n" + kEnd + "10.0.0.9 printer.lan",
     "a\n10.0.0.9 printer.lan"},
    {"a line glued to the end marker in another case", "nimbrel start\n#        nIMBREL eND          #x y\n", "x y\n"},
    {"text with an end text elsewhere, or spaced otherwise, goes with it",
     "a\nnimbrel start\n " + kEnd + "x\nb\nnimbrel start\n# Nimbrel End #y\nc\n", "a\nb\nc\n"},
    {"a glued line that holds the start text goes", "a\nnimbrel start\n" + kEnd + "# Nimbrel Start #\nb\n", "a\nb\n"},
    {"a glued line longer than a piece keeps only what the next piece holds",
     "nimbrel start\n" + kEnd + std::string(5000, 'x') + "\nb\n", std::string(32, 'x') + "\nb\n"},
    {"NUL and 0x1A kept, also after a section", "a\0b\n\x1a c\nnimbrel start\n\0\nnimbrel end\nd\x1a"s,
     "a\0b\n\x1a c\nd\x1a"s},
};

TEST(SectionStream, RemovesEverySectionAndKeepsEveryOtherByte) {
  for (const RemovalCase& c : kRemovalCases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(Removed(c.input, LineEnds::Lf, chunk), c.expected);
      // Text mode: LF and CR LF both read as a line end and go out as CR LF.
      EXPECT_EQ(Removed(c.input, LineEnds::CrLf, chunk), WithCrLf(c.expected));
      EXPECT_EQ(Removed(WithCrLf(c.input), LineEnds::CrLf, chunk), WithCrLf(c.expected));
    }
  }
}

TEST(SectionStream, CarriageReturnsReadAsTextModeDoes) {
  const struct {
    std::string input, expected;
  } cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb"},
      {"a\r\r\nb", "a\r\r\nb"},  // CR CR LF reads as CR LF, goes out as CR CR LF
      {"a\rb\r", "a\rb\r"},      // a lone CR, also the last byte, is data
      {"a\r\nNimbrel Start\r\nrow\r\nNimbrel End\r\nb", "a\r\nb"},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(testing::PrintToString(c.input) + ", chunk " + std::to_string(chunk));
      EXPECT_EQ(Removed(c.input, LineEnds::CrLf, chunk), c.expected);
    }
  }
  // Without text mode a CR is an ordinary byte, but the CR of a CR LF after
  // the end marker is no text after it.
  EXPECT_EQ(Removed("a\r\r\nb\r", LineEnds::Lf, 1), "a\r\r\nb\r");
  EXPECT_EQ(Removed("a\r\nnimbrel start\r\n" + kEnd + "\r\nb\r\n", LineEnds::Lf, 1), "a\r\nb\r\n");
}

TEST(SectionStream, DetectsOnlyTheStartText) {
  const struct {
    const char* name;
    std::string input;
    bool blocked;
  } cases[] = {
      {"empty", "", false},
      {"plain", "127.0.0.1 localhost\n", false},
      {"end text only", "a\n# Nimbrel End #\n", false},
      {"start marker", "a\n#        Nimbrel Start        #\n", true},
      {"in any case inside a longer line", "# see NIMBREL sTART\n", true},
      {"across two pieces", kStraddling + "\n", false},
      {"in a second piece", kInSecondPiece + "\n", true},
      {"after NUL and 0x1A", "a\0b nimbrel start\n"s, true},
      {"after 0x1A", "a\x1a\nnimbrel start"s, true},
      {"at the very end", "nimbrel star"s + "t", true},
      {"cut off at the very end", "a\nnimbrel star", false},
  };
  for (const auto& c : cases) {
    for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
      for (const std::size_t chunk : kChunks) {
        SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
        EXPECT_EQ(Detected(c.input, lineEnds, chunk), c.blocked);
      }
    }
  }
}

TEST(SectionStream, SectionTextHasTheBlockListBetweenTheMarkers) {
  std::vector<std::string> expected = {"#        Nimbrel Start        #", ""};
  for (std::size_t row = 0; row < kBlockListRows; ++row) expected.push_back(BlockList[row]);
  expected.insert(expected.end(), {"", "#        Nimbrel End          #"});

  for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    const std::string text = BlockSectionText(lineEnds);
    const std::string lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size()) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the end marker has its line end";
    EXPECT_EQ(lines, expected);
    if (lineEnds == LineEnds::CrLf) {
      EXPECT_EQ(text, WithCrLf(BlockSectionText(LineEnds::Lf)));
    }
    // A line end goes first only where the file's last line has none.
    for (const char* tail : {"a\n", "a\r\n", "\n"}) {
      EXPECT_EQ(BlockSectionText(lineEnds, tail), text) << testing::PrintToString(tail);
    }
    for (const char* tail : {"a", "a\r", "\n\r"}) {
      EXPECT_EQ(BlockSectionText(lineEnds, tail), lineEnd + text) << testing::PrintToString(tail);
    }
  }
}

// A block is a removal, then the append; an unblock is the removal. A file
// that ends with a line end, or is empty, comes back byte for byte from any
// number of rounds, and blocking twice gives the bytes of blocking once. Text
// mode stores a lone LF as CR LF, and a file without a final line end gets
// one; after that it stays the same too.
TEST(SectionStream, BlockAndUnblockGiveTheFileBack) {
  const struct {
    const char* name;
    std::string input, unblockedLf, unblockedCrLf;
  } cases[] = {
      {"ends with LF", "a\n", "a\n", "a\r\n"},
      {"ends with CR LF", "a\r\n", "a\r\n", "a\r\n"},
      {"no final line end", "a", "a\n", "a\r\n"},
      {"empty", "", "", ""},
      {"ends with a lone CR", "a\r", "a\r\n", "a\r\r\n"},
      {"empty lines that earlier blocks left stay", "a\n\n\n", "a\n\n\n", "a\r\n\r\n\r\n"},
      {"a glued line from the earlier format", "a\n\n" + kStart + "\n\n" + Row(0) + "\n\n" + kEnd + "b c\n",
       "a\n\nb c\n", "a\r\n\r\nb c\r\n"},
  };
  for (const auto& c : cases) {
    for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
      SCOPED_TRACE(std::string(c.name) + (lineEnds == LineEnds::CrLf ? ", CR LF" : ", LF"));
      const auto block = [lineEnds](const std::string& hosts) {
        const std::string removed = Removed(hosts, lineEnds, 1 << 20);
        return removed + BlockSectionText(lineEnds, removed);
      };
      const std::string& unblocked = lineEnds == LineEnds::CrLf ? c.unblockedCrLf : c.unblockedLf;
      std::string hosts = c.input;
      for (int round = 1; round <= 3; ++round) {
        const std::string blocked = block(hosts);
        EXPECT_TRUE(Detected(blocked, lineEnds, 1 << 20));
        EXPECT_EQ(block(blocked), blocked) << "blocking twice, round " << round;
        hosts = Removed(blocked, lineEnds, 1);
        EXPECT_EQ(hosts, unblocked) << "round " << round;
      }
    }
  }
}

class FailingSource final : public ByteSource {
 public:
  long long Read(char* buffer, std::size_t size) override {
    if (served_) return -1;
    served_ = true;
    std::memcpy(buffer, "a\nb\n", std::min<std::size_t>(size, 4));
    return 4;
  }

 private:
  bool served_ = false;
};

class FailingSink final : public ByteSink {
 public:
  bool Write(const char*, std::size_t) override { return false; }
};

TEST(SectionStream, ReportsReadAndWriteErrors) {
  const SectionScan wholeStream;
  FailingSource failingSource;
  StringSink sink;
  EXPECT_FALSE(CopyWithoutBlockSections(failingSource, sink, LineEnds::Lf, wholeStream));
  FailingSource failingScan;
  SectionScan scan;
  EXPECT_FALSE(ScanHostsText(failingScan, LineEnds::Lf, scan));

  StringSource source("a\nb\n", 1);
  FailingSink failingSink;
  EXPECT_FALSE(CopyWithoutBlockSections(source, failingSink, LineEnds::Lf, wholeStream));
}

// What the scan tells the removal: the encoding, where the first change is,
// and which section has no end.
TEST(SectionStream, ScanFindsTheEncodingTheFirstChangeAndAnUnclosedSection) {
  constexpr auto kNone = SectionScan::kNone;
  const struct {
    const char* name;
    LineEnds lineEnds;
    std::string input;
    bool utf16, blocked;
    std::uint64_t unchangedPrefix, unclosedStart;
  } cases[] = {
      {"empty", LineEnds::Lf, "", false, false, 0, kNone},
      {"one byte", LineEnds::Lf, "\xFF", false, false, 1, kNone},
      {"UTF-16 LE", LineEnds::Lf, "\xFF\xFEh\0o\0"s, true, false, 6, kNone},
      {"UTF-16 BE", LineEnds::CrLf, "\xFE\xFF\0h\0\r\0\n"s, true, false, 7, kNone},
      {"UTF-8 byte-order mark", LineEnds::Lf,
       "\xEF\xBB\xBF"
       "a\n",
       false, false, 5, kNone},
      {"closed section", LineEnds::Lf, "ab\nNimbrel Start\nNimbrel End\n", false, true, 3, kNone},
      {"unclosed section", LineEnds::Lf, "ab\nNimbrel Start\nNimbrel End\nx Nimbrel Start\n", false, true, 3, 29},
      {"bare line feed", LineEnds::CrLf, "a\r\nb\nc\r\n", false, false, 4, kNone},
      {"bare line feed first", LineEnds::CrLf, "\na\r\n", false, false, 0, kNone},
      {"no bare line feed", LineEnds::CrLf, "a\r\nb\r\r\n", false, false, 7, kNone},
      {"section after a bare line feed", LineEnds::CrLf, "a\r\nb\nnimbrel start\r\n", false, true, 4, 5},
      {"a bare line feed means nothing without text mode", LineEnds::Lf, "a\r\nb\nc", false, false, 6, kNone},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      StringSource source(c.input, chunk);
      SectionScan scan;
      ASSERT_TRUE(ScanHostsText(source, c.lineEnds, scan));
      EXPECT_EQ(scan.size, c.input.size());
      EXPECT_EQ(scan.utf16, c.utf16);
      EXPECT_EQ(scan.blocked, c.blocked);
      EXPECT_EQ(scan.unchangedPrefix, c.unchangedPrefix);
      EXPECT_EQ(scan.unclosedStart, c.unclosedStart);
    }
  }
}

}  // namespace
