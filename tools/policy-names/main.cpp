// Prints the registry names the programs use for the choices, one "key<TAB>value"
// a line (the value empty for a list's key), for the check of the Group
// Policy templates against them.
#include <cstdio>

#include "settings/policy_names.h"

int main() {
  for (const RegistryName& name : kRegistryNames) {
    if (std::printf("%s\t%s\n", name.key, name.value) < 0) return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
