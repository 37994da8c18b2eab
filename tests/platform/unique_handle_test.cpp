// The handle owner against traits that record what they release: each handle
// goes exactly once, on every way out of its owner, and never the invalid one.
#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<int> g_closed;

// -1 owns nothing, like a POSIX descriptor; 13 fails to close.
struct RecordingTraits {
  using Type = int;
  static Type Invalid() { return -1; }
  static bool Close(Type handle) {
    g_closed.push_back(handle);
    return handle != 13;
  }
};
using Owned = platform::UniqueHandle<RecordingTraits>;

// Carries its release function, as one looked up at run time does.
struct StatefulTraits {
  using Type = int;
  static Type Invalid() { return 0; }
  bool Close(Type handle) const {
    closer(handle);
    return true;
  }
  void (*closer)(int);
};

class UniqueHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueHandleTest, ReleasesOnceOnEveryWayOut) {
  {
    const Owned scoped(1);
    Owned empty;
    EXPECT_FALSE(empty);
    EXPECT_TRUE(empty.Close());  // nothing to release is no failure
  }
  Owned moved(2);
  Owned target(3);
  target = std::move(moved);  // 3 goes; 2 now belongs to target
  EXPECT_FALSE(moved);
  EXPECT_EQ(target.Get(), 2);
  Owned constructed(std::move(target));
  EXPECT_TRUE(constructed.Close());
  EXPECT_TRUE(constructed.Close());  // a second Close releases nothing
  EXPECT_EQ(g_closed, (std::vector<int>{1, 3, 2}));
}

TEST_F(UniqueHandleTest, ReportsAFailedReleaseAndOwnsNothingAfter) {
  Owned failing(13);
  EXPECT_FALSE(failing.Close());
  EXPECT_FALSE(failing);
  EXPECT_EQ(g_closed, (std::vector<int>{13}));
}

TEST_F(UniqueHandleTest, LetGoHandsTheHandleOver) {
  {
    Owned handedOver(4);
    EXPECT_EQ(handedOver.LetGo(), 4);
    EXPECT_FALSE(handedOver);
  }
  EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueHandleTest, ReceiveReleasesWhatWasOwnedBeforeTheCallFillsIt) {
  Owned reused(5);
  *reused.Receive() = 6;
  EXPECT_EQ(reused.Get(), 6);
  EXPECT_EQ(g_closed, (std::vector<int>{5}));
}

TEST_F(UniqueHandleTest, StatefulTraitsTravelWithTheHandle) {
  static std::vector<int> closedBy;
  closedBy.clear();
  {
    platform::UniqueHandle<StatefulTraits> first(7, StatefulTraits{[](int handle) { closedBy.push_back(handle); }});
    const platform::UniqueHandle<StatefulTraits> second(std::move(first));
  }
  EXPECT_EQ(closedBy, (std::vector<int>{7}));
}

}  // namespace
