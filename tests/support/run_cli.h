// nimbrel-cli's command line run in-process: its exit code and what it printed.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/cli.h"

namespace testing_cli {

struct CliResult {
  int code;
  std::string out, err;
};

// `args` without the program name, which is put first; a pause's end
// arranged through `pauses` where one is given.
inline CliResult RunCliWith(std::vector<const char*> args, PauseScheduler* pauses = nullptr) {
  args.insert(args.begin(), "nimbrel-cli");
  CliOutput output;
  const int code = RunCli(static_cast<int>(args.size()), args.data(), output, pauses);
  return {code, output.out, output.err};
}

}  // namespace testing_cli
