// Reading nimbrel-cli's command line: its words, the likeliest meaning of a
// mistyped one, and the checks that word each usage error.
#include "tools/cli/command_line.h"

#include <algorithm>
#include <initializer_list>

#include "engine/pause.h"
#include "hosts/ascii_case.h"

#ifdef _WIN32
// These are string literals so that they join the text around them in kUsage and kHelp at compile
// time; an empty one simply vanishes there. PAUSE_END_HELP finishes the line it joins and brings
// its own newline, so both variants must end in one. On Windows --settings is still read, then
// refused at the end of ParseCommandLine.
#define SETTINGS_OPTION ""
#define SETTINGS_HELP   ""
#define PAUSE_END_HELP  ", through a one-time task\n            of the Task Scheduler\n"
#else
#define SETTINGS_OPTION " [--settings DIR]"
#define SETTINGS_HELP   "  --settings  keeps the choices in DIR instead of /etc/nimbrel\n"
#define PAUSE_END_HELP  ": the first run of\n            nimbrel-cli after its end blocks again\n"
#endif

namespace cli {

// The header's extern declaration gives this const array external linkage. It ends with a newline
// because RunCli puts it last after a usage error and directly before kHelp, whose first character
// makes the blank line between them.
const char kUsage[] = "usage: nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                      " status|block|unblock|refresh|verify\n"
                      "       nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                      " allow|deny NAME...|--remove NAME...|--list\n"
                      "       nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                      " pause 15m|1h|4h|DURATION|resume\n"
                      "       nimbrel-cli" SETTINGS_OPTION
                      " list [--built-in] [--format hosts|domains|dnsmasq|unbound]\n"
                      "       nimbrel-cli --version|--help\n";

// The exit codes told here repeat the constants in cli.h and have to change with them.
const char kHelp[] =
    "\n"
    "  status    prints BLOCKED or UNBLOCKED; the exit code tells the state\n"
    "  block     adds the block section (an old one is replaced; this version's\n"
    "            section at the end of the file is left as it is)\n"
    "  unblock   removes every block section; a file without one is left as it is\n"
    "  refresh   where the hosts file is blocked, puts this version's list in place;\n"
    "            an unblocked file is left as it is\n"
    "  verify    asks the system's resolver for two names of the section and\n"
    "            compares its answers with what the hosts file says\n"
    "  allow     lets NAME and every name below it through, even where the list\n"
    "            blocks them; --remove takes names back, --list prints them\n"
    "  deny      blocks NAME of your own beside the list (an allowed name wins);\n"
    "            --remove and --list as for allow. Where the hosts file is\n"
    "            blocked, its section follows at once; otherwise the next block\n"
    "  pause     unblocks now and blocks again after DURATION, in minutes or\n"
    "            hours (15m, 90m, 4h; 24h at most)" PAUSE_END_HELP
    "  resume    blocks now and ends a pause\n"
    "  --hosts   works on PATH instead of the system hosts file\n" SETTINGS_HELP
    "  list      prints the section's rows (--built-in: the list alone) for DNS\n"
    "            blockers that serve a network\n"
    "\n"
    "Commands, options and formats count in any case; options go before or after\n"
    "the command, their values after them or joined with '=' (--hosts=PATH).\n"
    "\n"
    "exit codes: 0 done, or blocked with this version's list; 1 failed (the reason\n"
    "goes to standard error); 2 wrong arguments; 3 unblocked; 4 blocked with a\n"
    "section that differs from this version's list and the choices; 5 the\n"
    "resolver does not answer as the hosts file says\n";

namespace {

// The words the command line knows, lower case. Commands, options and format
// names count in any ASCII case; only the path keeps its own.
using Words = std::initializer_list<std::string_view>;
// A Words holds only a pointer to its array; at namespace scope the array lives as long as the
// program, so copies and views of its words stay valid. A command added here also needs its place
// in kCommandNames and in RunCli, where a command matched by no test ends up in RunBlockOrUnblock.
const Words kCommands = {"status", "block", "unblock", "refresh", "verify", "allow", "deny", "pause", "resume", "list"};
// Used for suggestions alone: ParseCommandLine spells out the options it accepts, so a new one
// goes in both places. A second option with the same first letter takes away that letter's
// one-letter suggestion.
const Words kOptions = {"--hosts", "--format",   "--help",     "--version",     "--remove",
                        "--list",  "--built-in", "--settings", "--after-pause", "--removing"};
const Words kFormats = {"hosts", "domains", "dnsmasq", "unbound"};
constexpr char kCommandNames[] = "status, block, unblock, refresh, verify, allow, deny, pause, resume or list";
constexpr char kFormatNames[] = "hosts, domains, dnsmasq or unbound";

// Compares exactly, so the caller lowers the word first.
bool IsOneOf(std::string_view lower, Words words) {
  for (const std::string_view word : words) {
    if (lower == word) return true;
  }
  return false;
}

// Edits (a letter added, dropped, changed, or two swapped) from one word to the other.
std::size_t Distance(std::string_view from, std::string_view to) {
  // d[i][j] is the cost of turning the first i letters of `from` into the first j of `to`. The
  // extra row and column stand for the empty prefix, which costs one edit per letter, so empty
  // words work too.
  std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
  for (std::size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t change = d[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, change});
      // Two neighbours swapped count as one edit instead of two changes: for "blcok" and "block",
      // d[4][4] becomes d[2][2] + 1 = 1. The tests on i and j keep the indexes from going below
      // zero.
      if (i > 1 && j > 1 && from[i - 1] == to[j - 2] && from[i - 2] == to[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[from.size()][to.size()];
}

// A word without the dashes or slash it was typed with.
std::string_view Bare(std::string_view lower) {
  while (!lower.empty() && (lower.front() == '-' || lower.front() == '/')) lower.remove_prefix(1);
  return lower;
}

// What `word` (lower case) was most likely meant to be, of `known` and the
// options: the same word typed with other dashes, an option's one-letter form
// (-h for help), or a word one slip off (two for longer words).
// Empty when nothing is that close.
std::string_view Meant(std::string_view lower, Words known) {
  // A joined value is cut off first, so "--host=x" is compared as "host".
  const std::string_view bare = Bare(lower.substr(0, lower.find('=')));
  // Both --hosts and --help start with h, so the letter search below would find -h ambiguous.
  if (bare == "h" || bare == "?") return "--help";
  if (bare.size() == 1) {
    // The one option that starts with that letter (-v, -f).
    std::string_view only;
    for (const std::string_view option : kOptions) {
      // "-" marks a letter shared by several options and stays once set: -r finds --remove, then
      // --removing, and gets no answer from this search.
      if (Bare(option)[0] == bare[0]) only = only.empty() ? option : "-";
    }
    if (!only.empty() && only != "-") return only;
  }
  std::string_view best;
  // One more than the slips allowed, as a candidate must come in below it. "blok" finds "block" at
  // distance 1, while "vrfy", two letters short of "verify", is too short a word for two slips.
  std::size_t bestDistance = bare.size() >= 5 ? 3 : 2;
  // `known` goes first and only a smaller distance replaces the best, so a tie stays with it: the
  // format "host" is answered with "hosts", not "--hosts".
  for (const Words words : {known, kOptions}) {
    for (const std::string_view candidate : words) {
      const std::size_t distance = Distance(bare, Bare(candidate));
      if (distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    }
  }
  return best;
}

// "WHAT 'WORD'; use MEANT", or with the whole list when nothing is close.
std::string Unknown(const char* what, std::string_view word, Words known, const char* names) {
  std::string text = std::string("unknown ") + what + " '" + std::string(word) + "'";
  // The lowered copy is gone after this statement, but the result views one of the fixed words,
  // not that copy.
  const std::string_view meant = Meant(Lower(word), known);
  return text + (meant.empty() ? std::string("; use ") + names : "; use " + std::string(meant));
}

}  // namespace

std::string Lower(std::string_view word) {
  std::string lower(word);
  // Letters are replaced in place, so the length stays the same; ParseCommandLine relies on that
  // when it cuts `word` at a position found in the lowered copy.
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

CommandLine ParseCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
  // Only the first error is kept, and reading goes on after it so that a later --help is still
  // seen; RunCli looks at help before the error.
  const auto fail = [&line](std::string error) {
    if (line.error.empty()) line.error = std::move(error);
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    const std::string lower = Lower(word);
    const std::size_t equals = lower.find('=');
    const std::string name = lower.substr(0, equals);
    if (lower == "--help" || lower == "/?") {
      line.help = true;
    } else if (lower == "--version") {
      line.version = true;
    } else if (name == "--after-pause") {
      if (line.afterPauseGiven) fail("--after-pause is given twice");
      // Set even when no value follows: the empty afterPause is then refused by the check near the
      // end.
      line.afterPauseGiven = true;
      if (equals != std::string::npos) {
        line.afterPause = std::string(word.substr(equals + 1));
      } else if (i + 1 < argc) {
        line.afterPause = argv[++i];
      }
    } else if (name == "--hosts" || name == "--format" || name == "--settings") {
      const bool format = name == "--format";
      // References into `line`, so the one branch below fills whichever option was named.
      bool& given = name == "--hosts" ? line.hostsGiven : format ? line.formatGiven : line.settingsGiven;
      std::string& value = name == "--hosts" ? line.hostsPath : format ? line.format : line.settings;
      if (given) fail(name + " is given twice");
      if (equals != std::string::npos) {
        // Cut from `word`, not `lower`, to keep the case of a path: "--hosts=/tmp/A" has its '='
        // at 7 and gives "/tmp/A".
        value = std::string(word.substr(equals + 1));
      } else if (i + 1 < argc) {
        // The next argument is taken whatever it looks like, even with a leading dash, and the
        // loop skips it.
        value = argv[++i];
      } else {
        fail(format ? std::string("--format needs one of ") + kFormatNames + " after it"
                    : name + (name == "--hosts" ? " needs a path after it" : " needs a folder after it"));
      }
      given = true;
      // Catches "--hosts=". Where no value followed at all, the error above came first and stands.
      // An empty format is left to the check against kFormats.
      if (!format && value.empty())
        fail("the " + std::string(name == "--hosts" ? "path" : "folder") + " after " + name + " is empty");
    } else if (lower == "--remove" || lower == "--list" || lower == "--built-in" || lower == "--removing") {
      bool& flag = lower == "--remove"     ? line.remove
                   : lower == "--list"     ? line.listChoices
                   : lower == "--removing" ? line.removing
                                           : line.builtIn;
      if (flag) fail(lower + " is given twice");
      flag = true;
    } else if (!word.empty() && word[0] == '-') {
      // Tested before names are collected, so a word with a leading dash is never taken as a name.
      // The empty test guards word[0].
      fail(Unknown("option", word, {}, "--hosts, --format, --help or --version"));
    } else if (TakesWords(line.command)) {
      // Must come before the command test: after allow, deny or pause even a command word is an
      // argument, so "allow list" allows the name "list".
      line.names.emplace_back(word);
    } else if (!IsOneOf(lower, kCommands)) {
      fail(line.command.empty() ? Unknown("command", word, kCommands, kCommandNames)
                                : "unexpected '" + std::string(word) + "' after the command " + line.command);
    } else if (!line.command.empty()) {
      // The same command given twice ends here as well.
      fail("two commands, " + line.command + " and " + lower + "; give one");
    } else {
      line.command = lower;
    }
  }
  // The checks below judge combinations and can count on every word having been understood.
  if (line.help || !line.error.empty()) return line;
  if (line.version) {
    if (!line.command.empty() || line.hostsGiven || line.formatGiven || line.settingsGiven) {
      fail("--version takes nothing else");
    }
  } else if (line.command.empty() && line.formatGiven) {
    fail("--format goes with list; use list --format " + line.format);
  } else if (line.command.empty()) {
    fail(std::string("no command; use ") + kCommandNames + " (--help tells more)");
  } else if (line.command == "list") {
    if (line.hostsGiven) fail("--hosts is for status, block, unblock, refresh, verify, allow and deny, not list");
    // Only the comparison is lowered; line.format stays as typed.
    if (line.formatGiven && !IsOneOf(Lower(line.format), kFormats)) {
      fail(Unknown("format", line.format, kFormats, kFormatNames));
    }
  } else if (line.formatGiven) {
    fail("--format is for list only");
  }
  // This and the following checks also run with --version, so "--version --built-in" is refused
  // here.
  if (line.builtIn && line.command != "list") fail("--built-in is for list only");
  if ((line.remove || line.listChoices) && !TakesNames(line.command)) {
    fail(std::string(line.remove ? "--remove" : "--list") + " is for allow and deny only");
  }
  if (TakesNames(line.command)) {
    if (line.remove && line.listChoices) fail("--remove and --list together; give one");
    if (line.listChoices && !line.names.empty()) fail("--list takes no names");
    if (!line.listChoices && line.names.empty()) {
      fail(line.command + (line.remove ? " --remove needs the names to take back" : " needs a name, or --list"));
    }
  }
  if (line.command == "pause") {
    std::int64_t seconds = 0;
    // The count is tested first because front() needs a name to be there. `seconds` is dropped:
    // this call only checks the duration.
    if (line.names.size() != 1 || !ParsePauseDuration(line.names.front(), seconds)) {
      fail("pause needs one duration in minutes or hours, 24h at most, such as 15m, 1h or 4h");
    }
  }
  if (line.removing && line.command != "unblock") fail("--removing is for unblock only");
  if (line.afterPauseGiven) {
    if (line.command != "resume") fail("--after-pause is for resume only");
    // Digits only, so no sign or space passes, and at most 18 of them, which fits a signed 64-bit
    // number, whose largest value has 19.
    if (line.afterPause.empty() || line.afterPause.size() > 18 ||
        line.afterPause.find_first_not_of("0123456789") != std::string::npos) {
      fail("--after-pause needs the end of the pause, in seconds since 1970");
    }
  }
#ifdef _WIN32
  if (line.settingsGiven)
    fail(
        "--settings is for Linux and other POSIX systems; Windows keeps the choices in the "
        "registry");
#endif
  return line;
}

}  // namespace cli
