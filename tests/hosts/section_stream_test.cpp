// Detection and removal of block sections on bytes in memory, for both ways
// of storing line ends, with the input arriving whole or one byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "string_streams.h"

namespace {

using namespace std::string_literals;

constexpr std::size_t kChunks[] = {1, 1 << 20};

std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (const char c : lf) out += c == '\n' ? "\r\n" : std::string(1, c);
  return out;
}

std::string Removed(const std::string& input, LineEnds lineEnds, std::size_t chunk) {
  StringSource source(input, chunk);
  StringSink sink;
  EXPECT_TRUE(CopyWithoutBlockSections(source, sink, lineEnds));
  return sink.data_;
}

bool Detected(const std::string& input, LineEnds lineEnds, std::size_t chunk) {
  StringSource source(input, chunk);
  return StreamHasBlockSection(source, lineEnds);
}

const std::string kLong(12000, 'x');
// A marker text that starts 4990 characters into its line is cut by the end of
// the first 4999-character piece, so nobody sees it.
const std::string kStraddling = std::string(4990, 'x') + "nimbrel start";
// 5000 characters before it put the text whole into the line's second piece.
const std::string kInSecondPiece = std::string(5000, 'x') + "nimbrel start";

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
    {"start without end drops the rest", "a\nnimbrel start\nb\nc\n", "a\n"},
    {"end without start is kept", "a\nnimbrel end\nb\n", "a\nnimbrel end\nb\n"},
    {"any case, inside longer lines, text after the end dropped",
     "a\n127.0.0.1 x # my NiMbReL sTaRt notes\nrow\nold NIMBREL END trailer\nb\n", "a\nb\n"},
    {"a line with both texts opens a section", "a\nnimbrel start nimbrel end\nrow\nnimbrel end\nb\n", "a\nb\n"},
    {"12000-character line kept whole", "a\n" + kLong + "\nb\n", "a\n" + kLong + "\nb\n"},
    {"marker text across two pieces is not seen", kStraddling + "\nrow\nnimbrel end\nb\n",
     kStraddling + "\nrow\nnimbrel end\nb\n"},
    {"marker text in a second piece opens after the first piece",
     kInSecondPiece + "\nrow\nnimbrel end\nb\n", std::string(4999, 'x') + "b\n"},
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
  // Without text mode a CR is an ordinary byte.
  EXPECT_EQ(Removed("a\r\r\nb\r", LineEnds::Lf, 1), "a\r\r\nb\r");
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
  std::vector<std::string> expected = {"", "#        Nimbrel Start        #", ""};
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
    lines.push_back(text.substr(start));  // no line end after the end marker
    EXPECT_EQ(lines, expected);
    if (lineEnds == LineEnds::CrLf) {
      EXPECT_EQ(text, WithCrLf(BlockSectionText(LineEnds::Lf)));
    }
  }
}

TEST(SectionStream, BlockThenUnblockLeavesOneLineEnd) {
  for (const LineEnds lineEnds : {LineEnds::Lf, LineEnds::CrLf}) {
    const std::string lineEnd = lineEnds == LineEnds::CrLf ? "\r\n" : "\n";
    std::string hosts = "127.0.0.1 localhost" + lineEnd;
    for (int cycle = 1; cycle <= 2; ++cycle) {
      hosts = Removed(hosts + BlockSectionText(lineEnds), lineEnds, 1 << 20);
      std::string expected = "127.0.0.1 localhost" + lineEnd;
      for (int i = 0; i < cycle; ++i) expected += lineEnd;
      EXPECT_EQ(hosts, expected) << "cycle " << cycle;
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
  FailingSource failingSource;
  StringSink sink;
  EXPECT_FALSE(CopyWithoutBlockSections(failingSource, sink, LineEnds::Lf));

  StringSource source("a\nb\n", 1);
  FailingSink failingSink;
  EXPECT_FALSE(CopyWithoutBlockSections(source, failingSink, LineEnds::Lf));
}

}  // namespace
