// How the two shipping programs end on an error nothing in them handles.
//
// Their code is built without exceptions (no try, no catch; see
// nimbrel_settings), and nothing in them throws one either: each place where
// the standard library would throw says what it would have thrown on stderr,
// as the library's terminate handler says it of an uncaught exception, and
// calls abort() at once. The symbols defined here keep the library's own
// versions out of the link:
// - operator new, which reports std::bad_alloc when memory runs out;
// - the helpers with which the library's containers and strings report misuse
//   (length_error, out_of_range, ...), which the library builds as exceptions
//   holding a string, a second string implementation;
// - the terminate handler, which in the library also demangles the type name
//   and brings the whole demangler; with nothing thrown, only a direct call of
//   std::terminate reaches it;
// - the entry points of the exception runtime that the library's own code,
//   built with exceptions, still names for its clean-up paths. Those paths run
//   only while an exception passes, which never happens here; the stand-ins
//   end the program should one run all the same.
// Without them the unwinder, the exceptions' allocator and the threads
// library both lock with come in: a fifth of nimbrel-cli.exe. The tests link
// the library's versions.

#include <bits/functexcept.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

void Say(const char* text) { std::fputs(text, stderr); }

// What the library's handler prints for an uncaught exception of this type and message.
[[noreturn]] void Uncaught(const char* type, const char* what) {
  Say("terminate called after throwing an instance of '");
  Say(type);
  Say("'\n  what():  ");
  Say(what ? what : "");
  Say("\n");
  std::abort();
}

}  // namespace

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    Say("terminate called recursively\n");
    std::abort();
  }
  terminating = true;
  Say("terminate called without an active exception\n");
  std::abort();
}

}  // namespace __gnu_cxx

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* memory = std::malloc(size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) Uncaught("St9bad_alloc", "std::bad_alloc");
    handler();
  }
}

void* operator new[](std::size_t size) { return operator new(size); }

namespace std {

void __throw_bad_exception() { Uncaught("std::bad_exception", "std::bad_exception"); }
void __throw_bad_alloc() { Uncaught("std::bad_alloc", "std::bad_alloc"); }
void __throw_bad_array_new_length() { Uncaught("std::bad_array_new_length", "std::bad_array_new_length"); }
void __throw_bad_cast() { Uncaught("std::bad_cast", "std::bad_cast"); }
void __throw_bad_typeid() { Uncaught("std::bad_typeid", "std::bad_typeid"); }
void __throw_logic_error(const char* what) { Uncaught("std::logic_error", what); }
void __throw_domain_error(const char* what) { Uncaught("std::domain_error", what); }
void __throw_invalid_argument(const char* what) { Uncaught("std::invalid_argument", what); }
void __throw_length_error(const char* what) { Uncaught("std::length_error", what); }
void __throw_out_of_range(const char* what) { Uncaught("std::out_of_range", what); }
// The format is printed as it stands, without its arguments.
void __throw_out_of_range_fmt(const char* format, ...) { Uncaught("std::out_of_range", format); }
void __throw_runtime_error(const char* what) { Uncaught("std::runtime_error", what); }
void __throw_range_error(const char* what) { Uncaught("std::range_error", what); }
void __throw_overflow_error(const char* what) { Uncaught("std::overflow_error", what); }
void __throw_underflow_error(const char* what) { Uncaught("std::underflow_error", what); }

}  // namespace std

extern "C" {

[[noreturn]] void __cxa_throw(void*, std::type_info* type, void (*)(void*)) {
  const char* name = type->name();
  if (*name == '*') ++name;  // a type local to one object file
  Say("terminate called after throwing an instance of '");
  Say(name);
  Say("'\n");
  std::abort();
}

[[noreturn]] void __cxa_rethrow() { std::terminate(); }
void* __cxa_begin_catch(void*) { std::terminate(); }
void __cxa_end_catch() {}
[[noreturn]] void _Unwind_Resume(void*) { std::terminate(); }
#if defined(__SEH__)
int __gxx_personality_seh0() { std::terminate(); }
#else
int __gxx_personality_v0() { std::terminate(); }
#endif

}  // extern "C"
