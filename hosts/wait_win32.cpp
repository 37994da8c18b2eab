#include <windows.h>

#include "hosts/wait.h"

namespace hostfs {
namespace {
// Per thread: a window's waiter must not pump another thread's messages.
thread_local Waiter* t_waiter = nullptr;
}  // namespace

unsigned long Wait(void* object, unsigned long milliseconds) {
  if (t_waiter) return t_waiter->Wait(object, milliseconds);
  if (object) return WaitForSingleObject(object, milliseconds);
  Sleep(milliseconds);
  return WAIT_TIMEOUT;
}

ScopedWaiter::ScopedWaiter(Waiter& waiter) : ScopedReplacement(t_waiter, &waiter) {}

}  // namespace hostfs
