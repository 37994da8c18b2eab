// terminate_probe CASE: built and linked like the programs that ship, it runs
// into one error nothing in it handles. Each must end the program through
// platform/terminate.cpp: a report on stderr, then abort().

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  const char* kind = argv[1];
  std::string text(kind);
  if (std::strcmp(kind, "bad_alloc") == 0) {
    volatile std::size_t tooMuch = PTRDIFF_MAX;  // read at run time, so the compiler lets it through
    std::printf("%p\n", ::operator new(tooMuch));
  } else if (std::strcmp(kind, "out_of_range") == 0) {
    std::putchar(text.at(text.size() + 1));
  } else if (std::strcmp(kind, "length_error") == 0) {
    text.reserve(text.max_size() + 1);
  } else if (std::strcmp(kind, "terminate") == 0) {
    std::terminate();
  } else {
    return 2;
  }
  std::puts("survived");
  return 0;
}
