// The seam through which tests replace what a module calls: the module keeps
// its calls (or hook) in one variable, and a ScopedReplacement puts another
// value there while it lives and the one before back when it goes.
#pragma once

#include <utility>

namespace platform {

template <typename Value>
class ScopedReplacement {
 public:
  ScopedReplacement(Value& slot, Value replacement) : slot_(slot), previous_(std::exchange(slot, replacement)) {}
  ~ScopedReplacement() { slot_ = previous_; }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  Value& slot_;
  Value previous_;
};

}  // namespace platform
