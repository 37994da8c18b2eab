#include <windows.h>

#include "durable/wait.h"

namespace hostfs {
namespace {
// A window's waiter must not pump another thread's messages, so the waiter
// is kept with its thread: a plain pair rather than thread-local storage,
// which would bring the runtime's TLS emulation into programs that start no
// thread of their own.
ThreadWaiter g_waiter{nullptr, 0};

Waiter* CallingThreadsWaiter() {
  return g_waiter.waiter && g_waiter.thread == GetCurrentThreadId() ? g_waiter.waiter : nullptr;
}
}  // namespace

unsigned long Wait(void* object, unsigned long milliseconds) {
  if (Waiter* waiter = CallingThreadsWaiter()) return waiter->Wait(object, milliseconds);
  if (object) return WaitForSingleObject(object, milliseconds);
  Sleep(milliseconds);
  return WAIT_TIMEOUT;
}

ScopedWaiter::ScopedWaiter(Waiter& waiter) : ScopedReplacement(g_waiter, ThreadWaiter{&waiter, GetCurrentThreadId()}) {}

}  // namespace hostfs
