// The seam: a replacement holds while its scope lives, and nested scopes
// give back what each found, innermost first.
#include "platform/scoped_replacement.h"

#include <gtest/gtest.h>

namespace {

int Real() { return 1; }
int First() { return 2; }
int Second() { return 3; }

TEST(ScopedReplacementTest, RestoresWhatEachScopeFound) {
  int (*call)() = &Real;
  {
    const platform::ScopedReplacement<int (*)()> outer(call, &First);
    EXPECT_EQ(call(), 2);
    {
      const platform::ScopedReplacement<int (*)()> inner(call, &Second);
      EXPECT_EQ(call(), 3);
    }
    EXPECT_EQ(call(), 2);
  }
  EXPECT_EQ(call(), 1);
}

}  // namespace
