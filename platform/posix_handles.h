// The owner of a POSIX file descriptor (a file, a folder, a lock file).
#pragma once

#include <unistd.h>

#include "platform/unique_handle.h"

namespace platform {

struct DescriptorTraits {
  using Type = int;
  static Type Invalid() { return -1; }
  static bool Close(Type fd) { return ::close(fd) == 0; }
};
using Descriptor = UniqueHandle<DescriptorTraits>;

}  // namespace platform
