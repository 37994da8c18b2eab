// The built-in block list has the shape the writer and the hosts file rely on.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "hosts/block_list.h"

namespace {

TEST(BlockList, HoldsTheAdServersInNulPaddedRows) {
  std::map<std::string, int> byTopLevelDomain;
  std::set<std::string> distinct;
  int withCapitals = 0;
  for (std::size_t row = 0; row < kBlockListRows; ++row) {
    const char* field = BlockList[row];
    const void* nul = std::memchr(field, '\0', kBlockListFieldSize);
    ASSERT_NE(nul, nullptr) << "row " << row << " fills its field";
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - field);
    SCOPED_TRACE(std::string(field, length));
    for (std::size_t i = length; i < kBlockListFieldSize; ++i) ASSERT_EQ(field[i], '\0');

    const std::string text(field, length);
    ASSERT_EQ(text.rfind("0.0.0.0 ", 0), 0u);
    const std::string name = text.substr(8);
    EXPECT_GE(name.size(), 9u);
    EXPECT_LE(name.size(), 32u);
    for (const char c : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-');
    withCapitals += name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;

    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    distinct.insert(lower);
    ++byTopLevelDomain[lower.substr(lower.rfind('.') + 1)];
  }
  const std::map<std::string, int> expected = {{"com", 164}, {"net", 40}, {"de", 1}, {"biz", 1}, {"info", 1}};
  EXPECT_EQ(byTopLevelDomain, expected);
  EXPECT_EQ(kBlockListRows - distinct.size(), 10u) << "ten names are listed twice";
  EXPECT_EQ(withCapitals, 1);

  for (std::size_t row = kBlockListRows; row < kBlockListCapacity; ++row) {
    for (std::size_t i = 0; i < kBlockListFieldSize; ++i) ASSERT_EQ(BlockList[row][i], '\0') << "row " << row;
  }
}

}  // namespace
