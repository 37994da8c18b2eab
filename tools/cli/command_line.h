#pragma once
// nimbrel-cli's command line: the words it knows, how they are read, and the
// usage and help it prints.

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// What the command line asks for.
struct CommandLine {
  std::string command;  // lower case; empty when none was given
  bool help = false, version = false;
  bool hostsGiven = false, formatGiven = false, settingsGiven = false;
  bool remove = false, listChoices = false, builtIn = false;
  bool removing = false;  // unblock --removing: the program is being removed
  std::string hostsPath, format, settings;
  std::vector<std::string> names;  // after allow or deny (or pause: its duration), as typed
  bool afterPauseGiven = false;
  std::string afterPause;  // resume --after-pause: the end of the pause it belongs to
  std::string error;       // the first usage error, worded
};

// The commands that take host names (allow, deny), and words at all (pause its duration).
inline bool TakesNames(const std::string& command) { return command == "allow" || command == "deny"; }
inline bool TakesWords(const std::string& command) { return TakesNames(command) || command == "pause"; }

// Options go before or after the command, each value after its option or
// joined to it with '='. The first usage error goes in `error`, worded.
CommandLine ParseCommandLine(int argc, const char* const argv[]);

// `word` in ASCII lower case: commands, options and format names count in any case.
std::string Lower(std::string_view word);

// The usage lines, printed with a usage error and before the help.
extern const char kUsage[];
// What --help prints after the usage lines.
extern const char kHelp[];

}  // namespace cli
