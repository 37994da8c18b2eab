#include "tools/cli/cli.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "durable/path_check.h"
#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "hosts/ascii_case.h"
#include "hosts/block_list.h"
#include "hosts/choices.h"
#include "hosts/list_export.h"
#include "reasons/reason_text.h"
#include "resolver/hosts_path.h"
#include "resolver/resolver_check.h"
#include "settings/choice_store.h"

namespace {

#ifdef _WIN32
#define SETTINGS_OPTION ""
#define SETTINGS_HELP   ""
#define PAUSE_END_HELP  ", through a one-time task\n            of the Task Scheduler\n"
#else
#define SETTINGS_OPTION " [--settings DIR]"
#define SETTINGS_HELP   "  --settings  keeps the choices in DIR instead of /etc/nimbrel\n"
#define PAUSE_END_HELP  ": the first run of\n            nimbrel-cli after its end blocks again\n"
#endif

constexpr char kUsage[] = "usage: nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                          " status|block|unblock|refresh|verify\n"
                          "       nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                          " allow|deny NAME...|--remove NAME...|--list\n"
                          "       nimbrel-cli [--hosts PATH]" SETTINGS_OPTION
                          " pause 15m|1h|4h|DURATION|resume\n"
                          "       nimbrel-cli" SETTINGS_OPTION
                          " list [--built-in] [--format hosts|domains|dnsmasq|unbound]\n"
                          "       nimbrel-cli --version|--help\n";

constexpr char kHelp[] =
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

// Every sentence nimbrel-cli prints of its own, whole, with %1 and %2 for
// what FillSentence puts in. The failure reasons are hosts/reason_text.cpp's;
// the block command's messages are the window's. Usage errors are worded
// where the command line is read, with the words they name.
constexpr struct {
  const char* changedMeanwhile =
      "Another run changed the hosts file meanwhile, and it no longer holds an older list, so it stays as it is.";
  const char* differs = "The block section differs from this version's list.";
  const char* oneRowMissing = "One of the list's %2 rows is missing.";
  const char* rowsMissing = "%1 of the list's %2 rows are missing.";
  const char* oneRowForeign = "One row is not in the list.";
  const char* rowsForeign = "%1 rows are not in the list.";
  const char* noEndMarker = "The section has no end marker.";
  const char* refreshMends = "Run refresh to put this version's list in place.";
  const char* nameChecked = "%1: the resolver answers %2";
  const char* fileSays = "; the hosts file says ";
  const char* nothing = "nothing";
  const char* noLine = "nothing (no line names it)";
  const char* follows = "The system's resolver follows the hosts file.";
  const char* doesNotFollow =
      "The system's resolver does not follow the hosts file: Windows may read another hosts file, a security "
      "program may have put the file back, or another line names the same host.";
  const char* cannotTell =
      "The system's resolver answered none of the names, so whether it follows the hosts file "
      "cannot be told. Check the network, then try again.";
  const char* differsFromChoices =
      "The block section differs from this version's list with the allowed and "
      "blocked names.";
  const char* refreshMendsChoices = "Run refresh to put them in place.";
  // After allow and deny, one line for each name.
  const char* allowed = "%1 is allowed.";
  const char* allowedNotOnList =
      "%1 is allowed; the list blocks no name equal to it or below it now, so it counts once a list does.";
  const char* alreadyAllowed = "%1 was allowed already.";
  const char* noLongerAllowed = "%1 is no longer allowed.";
  const char* notAllowed = "%1 was not allowed.";
  const char* denied = "%1 is blocked.";
  const char* deniedOnList = "%1 is blocked; the list blocks it too, and the section holds it once.";
  const char* deniedButAllowed =
      "%1 is kept among your blocked names, but it is allowed, which wins: it stays "
      "unblocked.";
  const char* alreadyDenied = "%1 was among your blocked names already.";
  const char* noLongerDenied = "%1 is no longer among your blocked names.";
  const char* notDenied = "%1 was not among your blocked names.";
  const char* sectionFollows = "The block section in the hosts file follows the change.";
  const char* fileNotBlocked = "The hosts file is not blocked, so the choice counts from the next block.";
  const char* setByPolicy = "%1 (set by policy)";
  // A pause: %1 its end in local time.
#ifdef _WIN32
  const char* paused = "Ads are unblocked until %1; a scheduled task blocks them again then.";
#else
  const char* paused = "Ads are unblocked until %1; the first run of nimbrel-cli after then blocks them again.";
#endif
  const char* pausedUntil = "Paused until %1.";
  const char* pauseEnded = "The pause ended at %1; the next block, refresh or resume blocks again.";
  const char* otherPause =
      "Ads were blocked, unblocked or paused again since that pause, which wins: the hosts file stays as it is.";
} kSays{};

// The console's stand-in for the dialog: the outcome becomes output.
class ConsoleView final : public BlockCommandView {
 public:
  explicit ConsoleView(CliOutput& output) : output_(output) {}
  void ShowBlockStatus(bool) override {}
  void ShowMessage(const char* text, MessageIcon icon) override {
    (icon == MessageIcon::Error ? output_.err : output_.out) += std::string(text) + '\n';
  }
  // The change was made: the success and its advice on standard output, a
  // resolver that does not follow as a warning on standard error.
  void ShowChanged(const char* text, const std::string& warning, const std::string& advice) override {
    output_.out += std::string(text) + '\n' + (advice.empty() ? "" : '\n' + advice + '\n');
    if (!warning.empty()) output_.err += warning + '\n';
  }

 private:
  CliOutput& output_;
};

enum class HostsState { Unblocked, Current, Outdated, Unreadable };

// Whether the file is blocked and, where it is, whether with the rows that
// this version's list and the choices make.
HostsState ReadHostsState(const char* hostsPath, const SectionList& expected, SectionRows& rows, Reason& reason) {
  // One open and one read of the file: its state, and its section's rows.
  switch (ReadBlockStatus(hostsPath, rows, &reason, expected)) {
    case BlockStatus::Unblocked:
      return HostsState::Unblocked;
    case BlockStatus::Blocked:
      return rows.MatchList() ? HostsState::Current : HostsState::Outdated;
    default:
      // Unreadable, or a state that allows no answer; the reason says why.
      if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
      return HostsState::Unreadable;
  }
}

// How a blocked file's section differs from this version's list, in whole
// sentences on one line.
std::string Difference(const SectionRows& rows, std::size_t expectedRows, bool withChoices) {
  const std::string listRows = std::to_string(expectedRows);
  std::string text = withChoices ? kSays.differsFromChoices : kSays.differs;
  const auto add = [&text](const char* sentence, const std::string& first, const std::string& second) {
    text += ' ' + FillSentence(sentence, first, second);
  };
  if (rows.missing == 1) add(kSays.oneRowMissing, "", listRows);
  if (rows.missing > 1) add(kSays.rowsMissing, std::to_string(rows.missing), listRows);
  if (rows.foreign == 1) add(kSays.oneRowForeign, "", "");
  if (rows.foreign > 1) add(kSays.rowsForeign, std::to_string(rows.foreign), "");
  if (rows.unclosed) add(kSays.noEndMarker, "", "");
  add(withChoices ? kSays.refreshMendsChoices : kSays.refreshMends, "", "");
  return text;
}

// The rows a block writes as the stored choices make them; false with the reason.
bool ExpectedRows(ChoiceStore& store, SectionList& rows, bool& withChoices, Reason& reason) {
  StoredChoices stored;
  if (!store.Load(stored, reason)) return false;
  const Choices choices = stored.Effective();
  withChoices = !choices.allowed.empty() || !choices.denied.empty();
  rows = ComposeSectionRows(choices);
  return true;
}

int RunStatus(const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  SectionRows rows;
  SectionList expected;
  bool withChoices = false;
  Reason reason;
  const HostsState state = ExpectedRows(store, expected, withChoices, reason)
                               ? ReadHostsState(hostsPath, expected, rows, reason)
                               : HostsState::Unreadable;
  switch (state) {
    case HostsState::Current:
      output.out += "BLOCKED\n";
      return kCliSuccess;
    case HostsState::Outdated:
      output.out += "BLOCKED\n" + Difference(rows, expected.size(), withChoices) + '\n';
      return kCliOutdated;
    case HostsState::Unblocked: {
      output.out += "UNBLOCKED\n";
      PendingPause pause;
      if (!store.LoadPause(pause, reason)) {
        output.err += WordReason(reason) + '\n';
        return kCliFailure;
      }
      if (pause.IsPending()) {
        const char* sentence = NowSeconds() < pause.endsAt ? kSays.pausedUntil : kSays.pauseEnded;
        output.out += FillSentence(sentence, LocalTimeText(pause.endsAt), "") + '\n';
      }
      return kCliUnblocked;
    }
    case HostsState::Unreadable:
      break;
  }
  output.err += WordReason(reason) + '\n';
  return kCliFailure;
}

// One line per name, then the verdict.
int RunVerify(const char* hostsPath, CliOutput& output) {
  std::vector<std::string> names;
  ResolverCheck check;
  Reason reason;
  if (!NamesToCheck(hostsPath, names, &reason) || !CheckResolver(hostsPath, names, check, &reason)) {
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  for (const NameCheck& name : check.names) {
    std::string answered;
    for (const std::string& address : name.answered) answered += (answered.empty() ? "" : ", ") + address;
    output.out += FillSentence(kSays.nameChecked, name.name, answered.empty() ? kSays.nothing : answered) +
                  kSays.fileSays + (name.fileAddress.empty() ? kSays.noLine : name.fileAddress) + '\n';
  }
  switch (check.verdict) {
    case ResolverVerdict::Follows:
      output.out += std::string(kSays.follows) + '\n';
      return kCliSuccess;
    case ResolverVerdict::DoesNotFollow:
      output.out += std::string(kSays.doesNotFollow) + '\n';
      return kCliResolverDiffers;
    case ResolverVerdict::CannotTell:
      break;
  }
  output.err += std::string(kSays.cannotTell) + '\n';
  return kCliFailure;
}

// A block where the file is blocked with another list; nothing changes elsewhere.
int RunRefresh(const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  SectionRows rows;
  SectionList expected;
  bool withChoices = false;
  Reason reason;
  const HostsState state = ExpectedRows(store, expected, withChoices, reason)
                               ? ReadHostsState(hostsPath, expected, rows, reason)
                               : HostsState::Unreadable;
  switch (state) {
    case HostsState::Unblocked:
      output.out += std::string(kNotBlockedText) + '\n';
      return kCliSuccess;
    case HostsState::Current:
      output.out += std::string(kAlreadyBlockedText) + '\n';
      return kCliSuccess;
    case HostsState::Outdated: {
      // Looked at again under the lock: another run may have changed it since.
      ConsoleView view(output);
      bool changed = false;
      if (!RunBlockCommand(hostsPath, BlockAction::Refresh, view, &changed, &store)) return kCliFailure;
      if (!changed) output.out += std::string(kSays.changedMeanwhile) + '\n';
      return kCliSuccess;
    }
    case HostsState::Unreadable:
      break;
  }
  output.err += std::string(kBlockFailedText) + "\n\n" + WordReason(reason) + '\n';
  return kCliFailure;
}

// ------------------------------------------------------------ the command line

// The words the command line knows, lower case. Commands, options and format
// names count in any ASCII case; only the path keeps its own.
using Words = std::initializer_list<std::string_view>;
const Words kCommands = {"status", "block", "unblock", "refresh", "verify", "allow", "deny", "pause", "resume", "list"};
const Words kOptions = {"--hosts", "--format",   "--help",     "--version",     "--remove",
                        "--list",  "--built-in", "--settings", "--after-pause", "--removing"};
const Words kFormats = {"hosts", "domains", "dnsmasq", "unbound"};
constexpr char kCommandNames[] = "status, block, unblock, refresh, verify, allow, deny, pause, resume or list";
constexpr char kFormatNames[] = "hosts, domains, dnsmasq or unbound";

std::string Lower(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) c = ToLowerAscii(c);
  return lower;
}

bool IsOneOf(std::string_view lower, Words words) {
  for (const std::string_view word : words) {
    if (lower == word) return true;
  }
  return false;
}

// Edits (a letter added, dropped, changed, or two swapped) from one word to the other.
std::size_t Distance(std::string_view from, std::string_view to) {
  std::vector<std::vector<std::size_t>> d(from.size() + 1, std::vector<std::size_t>(to.size() + 1));
  for (std::size_t i = 0; i <= from.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= to.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= from.size(); ++i) {
    for (std::size_t j = 1; j <= to.size(); ++j) {
      const std::size_t change = d[i - 1][j - 1] + (from[i - 1] == to[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, change});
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
  const std::string_view bare = Bare(lower.substr(0, lower.find('=')));
  if (bare == "h" || bare == "?") return "--help";
  if (bare.size() == 1) {
    // The one option that starts with that letter (-v, -f).
    std::string_view only;
    for (const std::string_view option : kOptions) {
      if (Bare(option)[0] == bare[0]) only = only.empty() ? option : "-";
    }
    if (!only.empty() && only != "-") return only;
  }
  std::string_view best;
  std::size_t bestDistance = bare.size() >= 5 ? 3 : 2;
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
  const std::string_view meant = Meant(Lower(word), known);
  return text + (meant.empty() ? std::string("; use ") + names : "; use " + std::string(meant));
}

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

bool TakesNames(const std::string& command) { return command == "allow" || command == "deny"; }
bool TakesWords(const std::string& command) { return TakesNames(command) || command == "pause"; }

// Options go before or after the command, each value after its option or
// joined to it with '='.
CommandLine ParseCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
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
      line.afterPauseGiven = true;
      if (equals != std::string::npos) {
        line.afterPause = std::string(word.substr(equals + 1));
      } else if (i + 1 < argc) {
        line.afterPause = argv[++i];
      }
    } else if (name == "--hosts" || name == "--format" || name == "--settings") {
      const bool format = name == "--format";
      bool& given = name == "--hosts" ? line.hostsGiven : format ? line.formatGiven : line.settingsGiven;
      std::string& value = name == "--hosts" ? line.hostsPath : format ? line.format : line.settings;
      if (given) fail(name + " is given twice");
      if (equals != std::string::npos) {
        value = std::string(word.substr(equals + 1));
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        fail(format ? std::string("--format needs one of ") + kFormatNames + " after it"
                    : name + (name == "--hosts" ? " needs a path after it" : " needs a folder after it"));
      }
      given = true;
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
      fail(Unknown("option", word, {}, "--hosts, --format, --help or --version"));
    } else if (TakesWords(line.command)) {
      line.names.emplace_back(word);
    } else if (!IsOneOf(lower, kCommands)) {
      fail(line.command.empty() ? Unknown("command", word, kCommands, kCommandNames)
                                : "unexpected '" + std::string(word) + "' after the command " + line.command);
    } else if (!line.command.empty()) {
      fail("two commands, " + line.command + " and " + lower + "; give one");
    } else {
      line.command = lower;
    }
  }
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
    if (line.formatGiven && !IsOneOf(Lower(line.format), kFormats)) {
      fail(Unknown("format", line.format, kFormats, kFormatNames));
    }
  } else if (line.formatGiven) {
    fail("--format is for list only");
  }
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
    if (line.names.size() != 1 || !ParsePauseDuration(line.names.front(), seconds)) {
      fail("pause needs one duration in minutes or hours, 24h at most, such as 15m, 1h or 4h");
    }
  }
  if (line.removing && line.command != "unblock") fail("--removing is for unblock only");
  if (line.afterPauseGiven) {
    if (line.command != "resume") fail("--after-pause is for resume only");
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

// The section's rows, or the built-in list alone, as hosts-file rows unless
// another format is named.
int RunList(const CommandLine& line, ChoiceStore& store, CliOutput& output) {
  ListFormat format = ListFormat::Hosts;
  if (line.formatGiven) ParseListFormat(Lower(line.format), format);
  SectionList rows = BuiltInSectionList();
  bool withChoices = false;
  Reason reason;
  if (!line.builtIn && !ExpectedRows(store, rows, withChoices, reason)) {
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  output.out += ExportBlockList(format, rows);
  return kCliSuccess;
}

// allow --list and deny --list: the names that count, one a line, a policy's marked.
int RunListChoices(ChoiceList list, ChoiceStore& store, CliOutput& output) {
  StoredChoices stored;
  Reason reason;
  if (!store.Load(stored, reason)) {
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  const Choices choices = stored.Effective();
  for (const Choice& choice : list == ChoiceList::Allow ? choices.allowed : choices.denied) {
    output.out +=
        (choice.origin == ChoiceOrigin::Policy ? FillSentence(kSays.setByPolicy, choice.name, "") : choice.name) + '\n';
  }
  return kCliSuccess;
}

const char* SentenceFor(ChoiceList list, NameOutcome outcome) {
  const bool allow = list == ChoiceList::Allow;
  switch (outcome) {
    case NameOutcome::Added:
      return allow ? kSays.allowed : kSays.denied;
    case NameOutcome::AddedNotOnList:
      return kSays.allowedNotOnList;
    case NameOutcome::AddedOnList:
      return kSays.deniedOnList;
    case NameOutcome::AddedButAllowed:
      return kSays.deniedButAllowed;
    case NameOutcome::AlreadyThere:
      return allow ? kSays.alreadyAllowed : kSays.alreadyDenied;
    case NameOutcome::Removed:
      return allow ? kSays.noLongerAllowed : kSays.noLongerDenied;
    case NameOutcome::NotThere:
      break;
  }
  return allow ? kSays.notAllowed : kSays.notDenied;
}

// allow and deny with names: a line for each name, then what became of the file.
int RunChangeChoices(const CommandLine& line, const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  const ChoiceList list = line.command == "allow" ? ChoiceList::Allow : ChoiceList::Deny;
  ChoiceResult result;
  Reason reason;
  if (!ChangeChoices(hostsPath, store, list, line.remove, line.names, result, reason)) {
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  bool stored = false;
  for (const auto& [name, outcome] : result.names) {
    output.out += FillSentence(SentenceFor(list, outcome), name, "") + '\n';
    stored = stored || (outcome != NameOutcome::AlreadyThere && outcome != NameOutcome::NotThere);
  }
  if (result.fileChanged) {
    output.out += std::string(kSays.sectionFollows) + '\n';
  } else if (stored && result.fileStatus != BlockStatus::Blocked) {
    output.out += std::string(kSays.fileNotBlocked) + '\n';
  }
  return kCliSuccess;
}

// pause: unblocks now, and arranges the block at the end.
int RunPause(const CommandLine& line, const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler,
             CliOutput& output) {
  std::int64_t seconds = 0;
  ParsePauseDuration(line.names.front(), seconds);
  const std::int64_t endsAt = NowSeconds() + seconds;
  Reason reason;
  if (!PauseBlock(hostsPath, store, scheduler, endsAt, reason)) {
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  output.out += FillSentence(kSays.paused, LocalTimeText(endsAt), "") + '\n';
  return kCliSuccess;
}

// resume, by a person or (--after-pause) at a pause's end.
int RunResume(const CommandLine& line, const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler,
              CliOutput& output) {
  std::int64_t onlyEndingAt = 0;  // its digits were checked with the command line
  for (const char digit : line.afterPause) onlyEndingAt = onlyEndingAt * 10 + (digit - '0');
  ResumeOutcome outcome = ResumeOutcome::OtherPause;
  Reason reason;
  if (!ResumeBlock(hostsPath, store, scheduler, onlyEndingAt, outcome, reason)) {
    output.err += std::string(kBlockFailedText) + "\n\n" + WordReason(reason) + '\n';
    return kCliFailure;
  }
  output.out += std::string(outcome == ResumeOutcome::Blocked          ? kBlockSucceededText
                            : outcome == ResumeOutcome::AlreadyBlocked ? kAlreadyBlockedText
                                                                       : kSays.otherPause) +
                '\n';
  return kCliSuccess;
}

// A pause whose end has passed blocks again at the first run that looks at
// the file: on POSIX that is the only way it ends; on Windows it stands in
// for a task that could not run. A failure (no rights, for one) leaves it
// for the next run.
void EndPauseThatIsOver(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler) {
  PendingPause pause;
  Reason ignored;
  if (!store.LoadPause(pause, ignored) || !pause.IsPending() || NowSeconds() < pause.endsAt) return;
  ResumeOutcome outcome = ResumeOutcome::OtherPause;
  ResumeBlock(hostsPath, store, scheduler, pause.endsAt, outcome, ignored);
}

}  // namespace

int RunCli(int argc, const char* const argv[], CliOutput& output, PauseScheduler* pauses) {
  const CommandLine line = ParseCommandLine(argc, argv);
  if (line.help) {
    output.out += std::string(kUsage) + kHelp;
    return kCliSuccess;
  }
  if (!line.error.empty()) {
    output.err += "nimbrel-cli: " + line.error + "\n" + kUsage;
    return kCliUsage;
  }
  if (line.version) {
    output.out += "nimbrel-cli " NIMBREL_CLI_VERSION "\n";
    return kCliSuccess;
  }
#ifdef _WIN32
  RegistryChoiceStore store;
  TaskSchedulerPauses platformPauses;
#else
  FileChoiceStore store(line.settingsGiven ? line.settings : kDefaultSettingsFolder);
  NextRunEndsPauses platformPauses;
#endif
  PauseScheduler& scheduler = pauses ? *pauses : platformPauses;
  if (line.command == "list") return RunList(line, store, output);
  if (TakesNames(line.command) && line.listChoices) {
    return RunListChoices(line.command == "allow" ? ChoiceList::Allow : ChoiceList::Deny, store, output);
  }

  char hostsPath[kHostsPathSize] = "";
  // Where the system's hosts file is, and what status tells of that.
  const HostsLocation location = line.hostsGiven ? HostsLocation{line.hostsPath, {}} : LocateHostsFile();
  const bool pathTooLong = location.path.size() >= kHostsPathSize;
  if (!pathTooLong) std::strcpy(hostsPath, location.path.c_str());
  const bool status = line.command == "status";
  const bool refresh = line.command == "refresh";
  const bool unblock = line.command == "unblock";
  if (pathTooLong) {
    const Reason reason{ReasonKind::PathTooLong, line.hostsPath, std::to_string(kHostsPathSize - 1), {}};
    if (!status && !TakesWords(line.command)) {
      output.err += std::string(unblock ? kUnblockFailedText : kBlockFailedText) + "\n\n";
    }
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  const bool verify = line.command == "verify";
  if (status || refresh || verify) {
    // The change commands refuse these paths, and finish an interrupted
    // change, themselves under the lock.
    Reason reason;
    if (!CheckHostsPathGiven(hostsPath, reason) || !CheckHostsPathFolders(hostsPath, reason) ||
        !FinishInterruptedChange(hostsPath, &reason)) {
      if (refresh) output.err += std::string(kBlockFailedText) + "\n\n";
      output.err += WordReason(reason) + '\n';
      return kCliFailure;
    }
  }
  if (status || refresh || TakesNames(line.command)) EndPauseThatIsOver(hostsPath, store, scheduler);
  if (status) {
    const int code = RunStatus(hostsPath, store, output);
    // A moved hosts file is worth knowing; a setting Windows may follow
    // while Nimbrel cannot is a warning.
    if (!location.note.empty()) {
      (location.note.kind == ReasonKind::HostsFolderMoved ? output.out : output.err) +=
          WordReason(location.note) + '\n';
    }
    return code;
  }
  if (refresh) return RunRefresh(hostsPath, store, output);
  if (verify) return RunVerify(hostsPath, output);
  if (TakesNames(line.command)) return RunChangeChoices(line, hostsPath, store, output);
  if (line.command == "pause") return RunPause(line, hostsPath, store, scheduler, output);
  if (line.command == "resume") return RunResume(line, hostsPath, store, scheduler, output);
  ConsoleView view(output);
  // The installer's removal takes the section out whatever a policy keeps:
  // nothing would be left to keep it up to date.
  return RunBlockCommand(hostsPath, unblock ? BlockAction::Unblock : BlockAction::Block, view, nullptr,
                         line.removing ? nullptr : &store)
             ? kCliSuccess
             : kCliFailure;
}
