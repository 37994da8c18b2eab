// One owner for every kind of handle that is not a GDI object: kernel
// objects, files, libraries, COM references, memory the system allocated for
// us. Portable and header-only, so the engine can use it on every build.
//
// Traits says what the handle is and how it goes:
//   using Type = ...;                  // the handle's type
//   static Type Invalid();             // the value that owns nothing
//   bool Close(Type handle) [const];   // releases it; false when that failed
// Traits that need state (a release function looked up at run time) are
// handed to the constructor; the others cost nothing.
#pragma once

#include <utility>

namespace platform {

template <typename Traits>
class UniqueHandle : private Traits {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() noexcept : handle_(Traits::Invalid()) {}
  explicit UniqueHandle(Type handle, Traits traits = Traits()) noexcept : Traits(traits), handle_(handle) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(UniqueHandle&& other) noexcept : Traits(other), handle_(other.LetGo()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Close();
      Traits::operator=(other);
      handle_ = other.LetGo();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  Type Get() const noexcept { return handle_; }
  bool IsValid() const noexcept { return handle_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return IsValid(); }
  // For pointers to objects (COM interfaces): calls through the handle.
  Type operator->() const noexcept { return handle_; }

  // Releases the handle now; true when there was none or it went without an error.
  bool Close() {
    if (!IsValid()) return true;
    return Traits::Close(std::exchange(handle_, Traits::Invalid()));
  }
  // Hands the handle over to the caller, who releases it from now on.
  Type LetGo() noexcept { return std::exchange(handle_, Traits::Invalid()); }
  // For the call that hands out a handle through a pointer; what was owned
  // before is released first.
  Type* Receive() {
    Close();
    return &handle_;
  }
  // The same for calls that hand out an interface as void** (QueryInterface).
  void** ReceiveAny() { return reinterpret_cast<void**>(Receive()); }

 private:
  Type handle_;
};

}  // namespace platform
