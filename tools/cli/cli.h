// nimbrel-cli [--hosts PATH] status|block|unblock|refresh|verify|pause DURATION|resume
// nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]
// nimbrel-cli --version|--help
#pragma once

#include <string>

#include "engine/pause.h"

// Exit codes of the console companion.
constexpr int kCliSuccess = 0;
constexpr int kCliFailure = 1;
constexpr int kCliUsage = 2;
// `status` only, where the state is not blocked with this version's list.
constexpr int kCliUnblocked = 3;
constexpr int kCliOutdated = 4;
// `verify` only, where the system's resolver does not answer as the file says.
constexpr int kCliResolverDiffers = 5;

// What a command line prints: `out` for standard output, `err` for standard
// error. The program writes them through the C runtime's stdio, which keeps
// the C++ streams and their locale machinery out of the executable.
struct CliOutput {
  std::string out, err;
};

// Runs one command line: `status` prints BLOCKED or UNBLOCKED and answers
// with the state: success (blocked with this version's list), kCliOutdated
// (blocked with other rows, said in a second line) or kCliUnblocked. `block`
// and `unblock` run the toggle command and print its message, a success to
// `out` and a failure, with its reason, to `err`. `refresh` blocks where the
// file is blocked with other rows than this version's and leaves any other
// file as it is. `verify` asks the system's resolver for two names of the
// section (of the built-in list where there is none) and prints, for each,
// what the resolver answered and what the file says, then the verdict: success
// when the resolver follows the file, kCliResolverDiffers when it does not,
// failure when it answered neither name. A hosts file that cannot be read (a missing one reads as
// UNBLOCKED) or a path longer than the hosts path buffer is a failure with
// its reason. Without --hosts the system hosts file is used. `list` prints
// the built-in block list in the format asked for; `--version` the version,
// `--help` (or `/?`) the usage. The result is the exit code.
// `pause` unblocks and arranges a block at the end through `pauses` (the
// platform's own where none is given: see PauseScheduler); `resume` blocks
// and ends a pause, with --after-pause END only the pause that ends then.
// `status` says on a second line when an unblocked file's pause ends.
int RunCli(int argc, const char* const argv[], CliOutput& output, PauseScheduler* pauses = nullptr);
