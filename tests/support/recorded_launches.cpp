#include "tests/support/recorded_launches.h"

#include <gtest/gtest.h>

namespace {

RecordedLaunches* g_recorder = nullptr;

bool RecordDesktopOpen(const char* address) {
  if (g_recorder) g_recorder->addresses.emplace_back(address ? address : "(null)");
  return true;
}

void RefuseShowAddress(HWND, const char* address) {
  ADD_FAILURE() << "the desktop shell did not open " << (address ? address : "(null)") << ": a message box would show";
}

}  // namespace

RecordedLaunches::RecordedLaunches() : RecordedLaunches(&RecordDesktopOpen) {}

RecordedLaunches::RecordedLaunches(bool (*openAsDesktopUser)(const char*))
    : m_calls(LaunchCalls{openAsDesktopUser, &RefuseShowAddress}) {
  g_recorder = this;
}

RecordedLaunches::~RecordedLaunches() { g_recorder = nullptr; }
