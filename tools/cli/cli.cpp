#include "tools/cli/cli.h"

#include <cstring>
#include <string>

#include "hosts/block_command.h"
#include "hosts/block_list.h"
#include "hosts/hosts_file.h"
#include "hosts/hosts_path.h"
#include "hosts/list_export.h"
#include "hosts/path_check.h"
#include "hosts/reason_text.h"

namespace {

constexpr char kUsage[] =
    "usage: nimbrel-cli [--hosts PATH] status|block|unblock|refresh\n"
    "       nimbrel-cli list [--format hosts|domains|dnsmasq|unbound]\n"
    "       nimbrel-cli --version|--help\n";

constexpr char kHelp[] =
    "\n"
    "  status    prints BLOCKED or UNBLOCKED; the exit code tells the state\n"
    "  block     adds the block section (an old one is replaced)\n"
    "  unblock   removes every block section\n"
    "  refresh   where the hosts file is blocked, puts this version's list in place;\n"
    "            an unblocked file is left as it is\n"
    "  --hosts   works on PATH instead of the system hosts file\n"
    "  list      prints the built-in list for DNS blockers that serve a network\n"
    "\n"
    "exit codes: 0 done, or blocked with this version's list; 1 failed (the reason\n"
    "goes to standard error); 2 wrong arguments; 3 unblocked; 4 blocked with a\n"
    "section that differs from this version's list\n";

// Every sentence nimbrel-cli prints of its own, whole, with %1 and %2 for
// what FillSentence puts in. The failure reasons are hosts/reason_text.cpp's;
// the block command's messages are the window's.
constexpr struct {
  const char* notBlocked = "The hosts file is not blocked, so it stays as it is.";
  const char* alreadyCurrent = "The block section already holds this version's list, so the hosts file stays as it is.";
  const char* changedMeanwhile =
      "Another run changed the hosts file meanwhile, and it no longer holds an older list, so it stays as it is.";
  const char* differs = "The block section differs from this version's list.";
  const char* oneRowMissing = "One of the list's %2 rows is missing.";
  const char* rowsMissing = "%1 of the list's %2 rows are missing.";
  const char* oneRowForeign = "One row is not in the list.";
  const char* rowsForeign = "%1 rows are not in the list.";
  const char* noEndMarker = "The section has no end marker.";
  const char* refreshMends = "Run refresh to put this version's list in place.";
} kSays{};

// The console's stand-in for the dialog: the outcome becomes output.
class ConsoleView final : public BlockCommandView {
 public:
  explicit ConsoleView(CliOutput& output) : output_(output) {}
  void ShowBlockStatus(bool) override {}
  void ShowMessage(const char* text, MessageIcon icon) override {
    (icon == MessageIcon::Error ? output_.err : output_.out) += std::string(text) + '\n';
  }

 private:
  CliOutput& output_;
};

// `list [--format NAME]`, argv[0] being "list": the built-in list, as
// hosts-file rows unless another format is named.
int RunList(int argc, const char* const argv[], CliOutput& output) {
  ListFormat format = ListFormat::Hosts;
  const bool formatNamed = argc == 3 && std::strcmp(argv[1], "--format") == 0;
  if (argc != 1 && !(formatNamed && ParseListFormat(argv[2], format))) {
    output.err += kUsage;
    return kCliUsage;
  }
  output.out += ExportBlockList(format);
  return kCliSuccess;
}

enum class HostsState { Unblocked, Current, Outdated, Unreadable };

// Whether the file is blocked and, where it is, whether with this version's list.
HostsState ReadHostsState(const char* hostsPath, SectionRows& rows, Reason& reason) {
  switch (ReadBlockStatus(hostsPath, &reason)) {
    case BlockStatus::Unblocked:
      return HostsState::Unblocked;
    case BlockStatus::Blocked:
      if (!CompareSectionRows(hostsPath, rows, &reason)) return HostsState::Unreadable;
      return rows.MatchList() ? HostsState::Current : HostsState::Outdated;
    default:
      // Unreadable, or a state that allows no answer; the reason says why.
      if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
      return HostsState::Unreadable;
  }
}

// How a blocked file's section differs from this version's list, in whole
// sentences on one line.
std::string Difference(const SectionRows& rows) {
  const std::string listRows = std::to_string(kBlockListRows);
  std::string text = kSays.differs;
  const auto add = [&text](const char* sentence, const std::string& first, const std::string& second) {
    text += ' ' + FillSentence(sentence, first, second);
  };
  if (rows.missing == 1) add(kSays.oneRowMissing, "", listRows);
  if (rows.missing > 1) add(kSays.rowsMissing, std::to_string(rows.missing), listRows);
  if (rows.foreign == 1) add(kSays.oneRowForeign, "", "");
  if (rows.foreign > 1) add(kSays.rowsForeign, std::to_string(rows.foreign), "");
  if (rows.unclosed) add(kSays.noEndMarker, "", "");
  add(kSays.refreshMends, "", "");
  return text;
}

int RunStatus(const char* hostsPath, CliOutput& output) {
  SectionRows rows;
  Reason reason;
  switch (ReadHostsState(hostsPath, rows, reason)) {
    case HostsState::Current:
      output.out += "BLOCKED\n";
      return kCliSuccess;
    case HostsState::Outdated:
      output.out += "BLOCKED\n" + Difference(rows) + '\n';
      return kCliOutdated;
    case HostsState::Unblocked:
      output.out += "UNBLOCKED\n";
      return kCliUnblocked;
    case HostsState::Unreadable:
      break;
  }
  output.err += WordReason(reason) + '\n';
  return kCliFailure;
}

// A block where the file is blocked with another list; nothing changes elsewhere.
int RunRefresh(const char* hostsPath, CliOutput& output) {
  SectionRows rows;
  Reason reason;
  switch (ReadHostsState(hostsPath, rows, reason)) {
    case HostsState::Unblocked:
      output.out += std::string(kSays.notBlocked) + '\n';
      return kCliSuccess;
    case HostsState::Current:
      output.out += std::string(kSays.alreadyCurrent) + '\n';
      return kCliSuccess;
    case HostsState::Outdated: {
      // Looked at again under the lock: another run may have changed it since.
      ConsoleView view(output);
      bool changed = false;
      if (!RunBlockCommand(hostsPath, BlockAction::Refresh, view, &changed)) return kCliFailure;
      if (!changed) output.out += std::string(kSays.changedMeanwhile) + '\n';
      return kCliSuccess;
    }
    case HostsState::Unreadable:
      break;
  }
  output.err += std::string(kBlockFailedText) + "\n\n" + WordReason(reason) + '\n';
  return kCliFailure;
}

}  // namespace

int RunCli(int argc, const char* const argv[], CliOutput& output) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    output.out += "nimbrel-cli " NIMBREL_CLI_VERSION "\n";
    return kCliSuccess;
  }
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "/?") == 0)) {
    output.out += std::string(kUsage) + kHelp;
    return kCliSuccess;
  }
  if (argc >= 2 && std::strcmp(argv[1], "list") == 0) return RunList(argc - 1, argv + 1, output);
  char hostsPath[kHostsPathSize] = "";
  bool pathTooLong = false;
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "--hosts") == 0) {
    if (next + 1 >= argc || argv[next + 1][0] == '\0') {
      output.err += kUsage;
      return kCliUsage;
    }
    pathTooLong = std::strlen(argv[next + 1]) >= kHostsPathSize;
    if (!pathTooLong) std::strcpy(hostsPath, argv[next + 1]);
    next += 2;
  } else {
    GetHostsFilePath(hostsPath);
  }
  if (next + 1 != argc) {
    output.err += kUsage;
    return kCliUsage;
  }

  const char* command = argv[next];
  const bool status = std::strcmp(command, "status") == 0;
  const bool refresh = std::strcmp(command, "refresh") == 0;
  const bool unblock = std::strcmp(command, "unblock") == 0;
  if (!status && !refresh && !unblock && std::strcmp(command, "block") != 0) {
    output.err += kUsage;
    return kCliUsage;
  }
  if (pathTooLong) {
    const Reason reason{ReasonKind::PathTooLong, argv[next - 1], std::to_string(kHostsPathSize - 1), {}};
    if (!status) output.err += std::string(unblock ? kUnblockFailedText : kBlockFailedText) + "\n\n";
    output.err += WordReason(reason) + '\n';
    return kCliFailure;
  }
  if (status || refresh) {
    // The change commands refuse an empty path, and finish an interrupted
    // change, themselves under the lock.
    Reason reason;
    if (!CheckHostsPathGiven(hostsPath, reason) || !FinishInterruptedChange(hostsPath, &reason)) {
      if (refresh) output.err += std::string(kBlockFailedText) + "\n\n";
      output.err += WordReason(reason) + '\n';
      return kCliFailure;
    }
  }
  if (status) return RunStatus(hostsPath, output);
  if (refresh) return RunRefresh(hostsPath, output);
  ConsoleView view(output);
  return RunBlockCommand(hostsPath, unblock ? BlockAction::Unblock : BlockAction::Block, view) ? kCliSuccess
                                                                                               : kCliFailure;
}
