// Every reason kind is worded whole: no placeholder left, and its path and the
// system's own text last, where whoever must dig deeper finds them.
#include <gtest/gtest.h>

#include <string>

#include "reasons/reason_text.h"

namespace {

const std::string kPath = "C:\\Windows\\system32\\drivers\\etc\\hosts";
const std::string kSystemText = "The process cannot access the file";

TEST(ReasonText, EveryKindIsWordedWithItsDetailsLast) {
  for (unsigned index = 1; index < static_cast<unsigned>(ReasonKind::Count); ++index) {
    const auto kind = static_cast<ReasonKind>(index);
    SCOPED_TRACE(ReasonSentence(kind));
    const std::string text = WordReason({kind, kPath, kSystemText, {}});
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    if (kind >= ReasonKind::FolderOfAnotherUser && kind <= ReasonKind::EntryMissing) {
      // Only ever after the refusal, whose sentence says what to do: one
      // sentence of its own with its path in it.
      EXPECT_NE(text.find(kPath), std::string::npos) << text;
      EXPECT_EQ(text.back(), '.') << text;
      continue;
    }
    // A sentence first, saying what to do; the details after it.
    EXPECT_NE(text.find(". "), std::string::npos) << text;
    if (kind == ReasonKind::EmptyPath) continue;  // no path to give
    const std::size_t details = text.rfind('(');
    ASSERT_NE(details, std::string::npos) << text;
    EXPECT_EQ(text.back(), ')') << text;
    EXPECT_NE(text.find(kPath, details), std::string::npos) << text;
  }
}

TEST(ReasonText, SystemTextFollowsThePathOfFileErrors) {
  for (const ReasonKind kind : {ReasonKind::AccessDenied, ReasonKind::DiskFull, ReasonKind::FileInUse,
                                ReasonKind::CannotRead, ReasonKind::CannotWrite, ReasonKind::CannotCreate,
                                ReasonKind::LockFailed, ReasonKind::NoTemporaryName, ReasonKind::ReadDenied}) {
    const std::string text = WordReason({kind, kPath, kSystemText, {}});
    const std::string end = kPath + ": " + kSystemText + ")";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
  }
}

TEST(ReasonText, FollowingReasonsAreParagraphsOfTheirOwn) {
  Reason reason{ReasonKind::StateUnknown, kPath, "", {}};
  reason.then.push_back({ReasonKind::FileInUse, kPath, kSystemText, {}});
  EXPECT_EQ(WordReason(reason),
            "Nimbrel cannot tell whether the hosts file is blocked. Check the file, then try again. (" + kPath +
                ")\n\nAnother program is using the hosts file. Close it, or wait a moment, then try again. (" + kPath +
                ": " + kSystemText + ")");
  EXPECT_EQ(WordReason(Reason{}), "");
}

// This table is nimbrel-cli's: its advice is what to type in a console,
// never what to click, and a change that needs rights says how to get them
// there. A read never asks for them.
TEST(ReasonText, AdviceIsForTheConsole) {
#ifdef _WIN32
  const std::string elevated = "from an elevated command prompt";
#else
  const std::string elevated = "as root (with sudo)";
#endif
  for (unsigned index = 1; index < static_cast<unsigned>(ReasonKind::Count); ++index) {
    const std::string text = ReasonSentence(static_cast<ReasonKind>(index));
    for (const char* windowAdvice : {"Right-click", "Properties", "Run as administrator", "as administrator"}) {
      EXPECT_EQ(text.find(windowAdvice), std::string::npos) << text;
    }
  }
  for (const ReasonKind kind : {ReasonKind::AccessDenied, ReasonKind::UnfinishedChange, ReasonKind::ChangePending}) {
    EXPECT_NE(std::string(ReasonSentence(kind)).find("nimbrel-cli"), std::string::npos) << ReasonSentence(kind);
    EXPECT_NE(std::string(ReasonSentence(kind)).find(elevated), std::string::npos) << ReasonSentence(kind);
  }
  const std::string readDenied = ReasonSentence(ReasonKind::ReadDenied);
  EXPECT_EQ(readDenied.find(elevated), std::string::npos) << readDenied;
  EXPECT_EQ(readDenied.find("administrator"), std::string::npos) << readDenied;
}

TEST(ReasonText, PlaceholdersAreFilledOnce) {
  // A path that holds a placeholder's text stays as it is.
  EXPECT_EQ(FillSentence("%1 then %2, 100%", "a%2b", "x"), "a%2b then x, 100%");
}

}  // namespace
