// Case folding of ASCII letters only, as the toggle's caption and the section
// markers are compared.
#include <gtest/gtest.h>

#include <string>

#include "hosts/ascii_case.h"

namespace {

TEST(AsciiCase, EqualsIgnoresTheCaseOfAsciiLettersOnly) {
  const struct {
    const char* name;
    const char* text;
    bool equal;
  } cases[] = {
      {"lower case", "block all ads", true},
      {"the button's caption", "Block ALL Ads", true},
      {"any case", "bLOCK all ADS", true},
      {"one character more", "Block ALL Ads ", false},
      {"one character less", "Block ALL Ad", false},
      {"the other caption", "Unblock ALL Ads", false},
      {"empty", "", false},
      {"a byte above ASCII is not folded", "block\300all ads", false},
      {"'@' and '[' border the capitals but are no letters", "BLOCK@ALL@ADS", false},
  };
  // The caption is compared with the string table's entry as it reads.
  for (const char* entry : {"block all ads", "Block ALL Ads"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(entry) + ": " + c.name);
      EXPECT_EQ(EqualsIgnoringAsciiCase(c.text, entry), c.equal);
    }
  }
  EXPECT_EQ(ToLowerAscii('@'), '@');
  EXPECT_EQ(ToLowerAscii('['), '[');
  EXPECT_EQ(ToLowerAscii('\xC9'), '\xC9');
  EXPECT_EQ(ToLowerAscii('Z'), 'z');
}

}  // namespace
