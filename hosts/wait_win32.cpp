#include <windows.h>

#include "hosts/wait.h"

namespace hostfs {
namespace {
// The waiter, and the one thread whose waits go through it: a window's
// waiter must not pump another thread's messages. A plain pair rather than thread-local
// storage, which would bring the runtime's TLS emulation into programs that
// start no thread of their own.
Waiter* g_waiter = nullptr;
DWORD g_waiterThread = 0;

Waiter* CallingThreadsWaiter() { return g_waiter && g_waiterThread == GetCurrentThreadId() ? g_waiter : nullptr; }
}  // namespace

unsigned long Wait(void* object, unsigned long milliseconds) {
  if (Waiter* waiter = CallingThreadsWaiter()) return waiter->Wait(object, milliseconds);
  if (object) return WaitForSingleObject(object, milliseconds);
  Sleep(milliseconds);
  return WAIT_TIMEOUT;
}

ScopedWaiter::ScopedWaiter(Waiter& waiter) : previous_(g_waiter), previousThread_(g_waiterThread) {
  g_waiter = &waiter;
  g_waiterThread = GetCurrentThreadId();
}

ScopedWaiter::~ScopedWaiter() {
  g_waiter = previous_;
  g_waiterThread = previousThread_;
}

}  // namespace hostfs
