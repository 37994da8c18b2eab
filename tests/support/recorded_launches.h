// Pages recorded instead of opened, for tests of whatever opens them.
#pragma once

#include <string>
#include <vector>

#include "platform/launch.h"

// While it lives, pages go to the desktop shell call only: by default one that
// records the address in `addresses` ("(null)" for none) and answers that it
// opened it. Telling the user the address instead fails the test, so no
// message box can wait for an answer.
class RecordedLaunches {
 public:
  RecordedLaunches();
  // With the desktop shell call given, the real one for instance, in place of the recording.
  explicit RecordedLaunches(bool (*openAsDesktopUser)(const char* address));
  ~RecordedLaunches();
  RecordedLaunches(const RecordedLaunches&) = delete;
  RecordedLaunches& operator=(const RecordedLaunches&) = delete;

  std::vector<std::string> addresses;

 private:
  ScopedLaunchCalls m_calls;
};
