// nimbrel-cli's commands: what each reads or changes through the engine, and
// the outcome put in words (kSays) as output.
#include "tools/cli/commands.h"

#include <string>
#include <vector>

#include "engine/block_command.h"
#include "engine/hosts_file.h"
#include "hosts/block_list.h"
#include "hosts/choices.h"
#include "hosts/list_export.h"
#include "reasons/reason_text.h"
#include "resolver/resolver_check.h"
#include "tools/cli/says.h"

namespace cli {
namespace {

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

// The file against the rows the stored choices make, with what status and
// refresh report: one read of the choices, one of the file.
struct FileAgainstChoices {
  HostsState state = HostsState::Unreadable;
  SectionRows rows;
  SectionList expected;
  bool withChoices = false;
  Reason reason;
};

FileAgainstChoices ReadAgainstChoices(const char* hostsPath, ChoiceStore& store) {
  FileAgainstChoices file;
  if (ExpectedRows(store, file.expected, file.withChoices, file.reason)) {
    file.state = ReadHostsState(hostsPath, file.expected, file.rows, file.reason);
  }
  return file;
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

}  // namespace

int RunStatus(const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  FileAgainstChoices file = ReadAgainstChoices(hostsPath, store);
  Reason& reason = file.reason;
  switch (file.state) {
    case HostsState::Current:
      output.out += "BLOCKED\n";
      return kCliSuccess;
    case HostsState::Outdated:
      output.out += "BLOCKED\n" + Difference(file.rows, file.expected.size(), file.withChoices) + '\n';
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

int RunRefresh(const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  FileAgainstChoices file = ReadAgainstChoices(hostsPath, store);
  Reason& reason = file.reason;
  switch (file.state) {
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

int RunBlockOrUnblock(const CommandLine& line, const char* hostsPath, ChoiceStore& store, CliOutput& output) {
  ConsoleView view(output);
  // The installer's removal takes the section out whatever a policy keeps:
  // nothing would be left to keep it up to date.
  return RunBlockCommand(hostsPath, line.command == "unblock" ? BlockAction::Unblock : BlockAction::Block, view,
                         nullptr, line.removing ? nullptr : &store)
             ? kCliSuccess
             : kCliFailure;
}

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

void EndPauseThatIsOver(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler) {
  PendingPause pause;
  Reason ignored;
  if (!store.LoadPause(pause, ignored) || !pause.IsPending() || NowSeconds() < pause.endsAt) return;
  ResumeOutcome outcome = ResumeOutcome::OtherPause;
  ResumeBlock(hostsPath, store, scheduler, pause.endsAt, outcome, ignored);
}

}  // namespace cli
