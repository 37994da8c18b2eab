// The file layer's waits: for another run's lock, and between the retries of
// a file another program holds. Plain waits by default; a window replaces
// them on its own thread with waits that go on handling its messages, so
// that it never stops answering while a change waits.
#pragma once

#include "platform/scoped_replacement.h"

namespace hostfs {

// Waits up to `milliseconds` for `object` (a handle) to be signalled or, when
// it is null, for the time alone. Answers as WaitForSingleObject does:
// WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
class Waiter {
 public:
  virtual unsigned long Wait(void* object, unsigned long milliseconds) = 0;

 protected:
  ~Waiter() = default;
};

// The calling thread's wait: its waiter's, else the plain one.
unsigned long Wait(void* object, unsigned long milliseconds);

// The waiter, and the one thread whose waits go through it (one thread at a
// time has one).
struct ThreadWaiter {
  Waiter* waiter;
  unsigned long thread;
};

// Makes `waiter` the calling thread's waiter while it lives; the one before
// comes back when it goes.
class ScopedWaiter : public platform::ScopedReplacement<ThreadWaiter> {
 public:
  explicit ScopedWaiter(Waiter& waiter);
};

}  // namespace hostfs
