// The rows of a file's block sections against the built-in list: what
// `status` and `refresh` tell a current section from an outdated one by.
#include <gtest/gtest.h>

#include <string>

#include "engine/hosts_file.h"
#include "hosts/block_list.h"
#include "hosts/section_stream.h"
#include "tests/support/line_ends.h"
#include "tests/support/reason_print.h"
#include "tests/support/test_files.h"

namespace {

using testing_files::Stored;
using testing_files::TempFolder;
using testing_files::WriteBytes;

const std::string kStart = std::string(kStartMarker) + "\n";
const std::string kEnd = std::string(kEndMarker) + "\n";

// Rows [first, last) of the list, one a line, in the order asked for.
std::string Rows(std::size_t first, std::size_t last, bool reversed = false) {
  std::string text;
  for (std::size_t i = first; i < last; ++i)
    text += std::string(BlockList[reversed ? last - 1 - (i - first) : i]) + "\n";
  return text;
}

TEST(SectionRows, CompareTheSectionsRowsWithTheList) {
  const std::size_t all = kBlockListRows;
  const std::string localhost = "127.0.0.1 localhost\n";
  // A start marker's words across the border of two 4999-character pieces
  // open nothing, for the removal as here.
  const std::string splitStart = std::string(4990, 'x') + " Nimbrel Start\n";
  const struct {
    const char* name;
    std::string stored;
    std::size_t missing, foreign;
    bool unclosed;
  } cases[] = {
      {"no section", Stored(localhost), all, 0, false},
      {"as a block writes it", Stored(localhost + BlockSectionText(LineEnds::Lf)), 0, 0, false},
      {"CR LF line ends", WithCrLf(localhost + BlockSectionText(LineEnds::Lf)), 0, 0, false},
      {"reversed, repeated, blank lines", Stored(kStart + Rows(0, all, true) + " \t\n" + Rows(0, 10) + kEnd), 0, 0,
       false},
      {"split over two sections", Stored(kStart + Rows(0, 100) + kEnd + localhost + kStart + Rows(100, all) + kEnd), 0,
       0, false},
      {"an older list", Stored(kStart + Rows(0, 150) + "0.0.0.0 gone.example\n0.0.0.0 old.example\n" + kEnd), 57, 2,
       false},
      {"edited by hand: case, a comment", Stored(kStart + "0.0.0.0 ADS.EXAMPLE\n# mine\n" + Rows(0, all) + kEnd), 0, 2,
       false},
      {"lines after the end marker are not rows", Stored(kStart + Rows(0, all) + kEnd + "0.0.0.0 mine.example\n"), 0, 0,
       false},
      {"no end marker", Stored(localhost + kStart + Rows(0, all)), 0, 0, true},
      {"marker words split between pieces", Stored(splitStart + Rows(0, all) + kEnd), all, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string hosts = folder.File("hosts");
    WriteBytes(hosts, c.stored);
    SectionRows rows;
    Reason reason;
    ASSERT_TRUE(CompareSectionRows(hosts.c_str(), rows, &reason)) << reason;
    EXPECT_EQ(rows.missing, c.missing);
    EXPECT_EQ(rows.foreign, c.foreign);
    EXPECT_EQ(rows.unclosed, c.unclosed);
    EXPECT_EQ(rows.MatchList(), c.missing == 0 && c.foreign == 0 && !c.unclosed);
  }
}

TEST(SectionRows, MissingFileHasNoRowsAndAFolderIsAFailure) {
  TempFolder folder;
  SectionRows rows;
  Reason reason;
  ASSERT_TRUE(CompareSectionRows(folder.File("missing").c_str(), rows, &reason)) << reason;
  EXPECT_EQ(rows.missing, kBlockListRows);

  EXPECT_FALSE(CompareSectionRows(folder.path().string().c_str(), rows, &reason));
  EXPECT_EQ(reason.kind, ReasonKind::NotRegularFile) << reason;
}

}  // namespace
