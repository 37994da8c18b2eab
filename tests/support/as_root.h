#pragma once
// What the tests that need root share: a fixture that skips without root, an
// account that is not root's, and a mount namespace of the test's own.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

constexpr uid_t kSomeUser = 65534;  // nobody

class AsRoot : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: it acts as other accounts, gives files away and mounts";
  }
  // Moves this process into a mount namespace of its own, so that what it
  // mounts goes with it: why it cannot, or empty.
  static std::string OwnMountNamespace() {
    if (unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return "";
    return std::string("no mount namespace here: ") + std::strerror(errno);
  }
};
