// The test seam's state: one hook of each kind for the process, set by tests
// only, and the checks the layer makes against it.
#include <cerrno>
#include <string>

#include "durable/folder.h"
#include "durable/internal.h"
#include "durable/testing.h"

namespace hostfs {

using namespace detail;

namespace {

// Scoped objects install hooks in these globals; StopAt and MayChange consult them. Both checks
// share g_stopped: once either hook asks for a stop, neither hook is called again, StopAt answers
// true and MayChange refuses. Constructing or destroying either kind of hook scope clears the
// stop.
testing::Hook g_hook = nullptr;
void* g_hookContext = nullptr;
testing::ChangeHook g_changeHook = nullptr;
void* g_changeHookContext = nullptr;
bool g_stopped = false;
std::string g_privateFolder;

}  // namespace

namespace testing {
ScopedHook::ScopedHook(Hook hook, void* context) : previous_(g_hook), previousContext_(g_hookContext) {
  g_hook = hook;
  g_hookContext = context;
  g_stopped = false;
}
ScopedHook::~ScopedHook() {
  // Scopes must end in reverse order of construction, since each puts back what it found.
  g_hook = previous_;
  g_hookContext = previousContext_;
  g_stopped = false;
}
ScopedPrivateFolderPath::ScopedPrivateFolderPath(const std::string& path) : previous_(g_privateFolder) {
  g_privateFolder = path;
}
ScopedPrivateFolderPath::~ScopedPrivateFolderPath() { g_privateFolder = previous_; }
ScopedChangeHook::ScopedChangeHook(ChangeHook hook, void* context) {
  g_changeHook = hook;
  g_changeHookContext = context;
  g_stopped = false;
}
ScopedChangeHook::~ScopedChangeHook() {
  // No earlier hook is saved, so after a nested scope ends no change hook is set.
  g_changeHook = nullptr;
  g_changeHookContext = nullptr;
  g_stopped = false;
}
}  // namespace testing

namespace detail {
bool StopAt(testing::Point point, const Folder& folder, const std::string& name) {
  if (!g_stopped && g_hook && g_hook(point, folder.path(), name, g_hookContext)) g_stopped = true;
  return g_stopped;
}
bool Stopped() { return g_stopped; }
bool MayChange(const testing::Change& change) {
  testing::Verdict verdict = testing::Verdict::Make;
  if (!g_stopped && g_changeHook) verdict = g_changeHook(change, g_changeHookContext);
  if (verdict == testing::Verdict::Stop) g_stopped = true;
  // After a stop the verdict keeps its initial Make, so g_stopped must be tested too. Fail refuses
  // this change alone: g_stopped stays false and the next change asks the hook again.
  if (!g_stopped && verdict == testing::Verdict::Make) return true;
  errno = EIO;
  return false;
}
std::string PrivateFolderForTesting() { return g_privateFolder; }
}  // namespace detail

}  // namespace hostfs
