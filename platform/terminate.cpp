// How the two shipping programs end on an error nothing in them handles.
//
// Their code is built without exceptions (no try, no catch; see
// nimbrel_settings), so an exception the standard library throws can only end
// in std::terminate, which says what was thrown on stderr and calls abort().
// This file gives them two lighter stand-ins for the library's own parts; the
// symbols defined here keep the library's versions out of the link:
// - the terminate handler, which in the library also demangles the type name
//   and brings the whole demangler, a sixth of Nimbrel.exe's code; this one
//   prints the name as the compiler stores it (St9bad_alloc);
// - the helpers with which the library's containers and strings report misuse
//   (length_error, out_of_range, ...). They would throw an exception nothing
//   can catch, so they say the same and abort() at once; the library's own
//   build them as exceptions holding a string, which brings a second string
//   implementation. Running out of memory still throws std::bad_alloc from
//   operator new and reaches the handler.
// The tests link the library's versions.

#include <bits/functexcept.h>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) {
    Say("terminate called without an active exception\n");
    std::abort();
  }
  const char* name = type->name();
  if (*name == '*') ++name;  // a type local to one object file
  // Rethrown to read what(), as the library's handler does.
  try {
    throw;
  } catch (const std::exception& exception) {
    Uncaught(name, exception.what());
  } catch (...) {
  }
  Say("terminate called after throwing an instance of '");
  Say(name);
  Say("'\n");
  std::abort();
}

}  // namespace __gnu_cxx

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
