#include "engine/block_command.h"

#include <algorithm>
#include <string>

#include "durable/durable.h"
#include "durable/file_attributes.h"
#include "durable/path_check.h"
#include "engine/hosts_file.h"
#include "engine/running_programs.h"
#include "hosts/ascii_case.h"
#include "hosts/host_name.h"
#include "reasons/reason_text.h"
#include "resolver/dns_flush.h"
#include "resolver/hosts_path.h"
#include "resolver/resolver_check.h"

const char kBlockFailedText[] =
    "Failed to Block Ads on your system. Make sure you have admin permissions and try again.";
const char kBlockSucceededText[] =
    "Successfully Blocked All Ads on your system.\n\nYou may have to close and open the browsers "
    "(like Firefox, Chrome, IE etc) for changes to take effect.";
const char kUnblockFailedText[] =
    "Failed to Unblock Ads on your system. Make sure you have admin permissions and try again.";
const char kUnblockSucceededText[] =
    "Successfully Unblocked All Ads on your system.\n\nYou may have to close and open the browsers "
    "(like Firefox, Chrome, IE etc) for changes to take effect.";

const char kAlreadyBlockedText[] =
    "The block section already holds this version's list, so the hosts file stays as it is.";
const char kNotBlockedText[] = "The hosts file is not blocked, so it stays as it is.";

const char kBlockNotFollowedText[] =
    "But the system still answers ad hosts with real addresses (%1: %2), so the block does not take effect. "
    "Windows may read its hosts file from another folder, or a security program may have put the file back: "
    "check the hosts file and your security program, then block again.";
const char kUnblockNotFollowedText[] =
    "But the system still answers hosts of the list with the null address (%1: %2), so they stay blocked. "
    "Another line of the hosts file, or a hosts file that Windows reads from another folder, may still name "
    "them: check the hosts file, then unblock again.";
const char kRestartFirefoxText[] =
    "Firefox is running: restart it. Firefox with DNS over HTTPS reads the hosts file only when it starts.";

std::string BlockCommandView::WordFailure(const Reason& reason) { return WordReason(reason); }

void BlockCommandView::ShowChanged(const char* text, const std::string& warning, const std::string& advice) {
  std::string message = text;
  for (const std::string* paragraph : {&warning, &advice}) {
    if (!paragraph->empty()) message += "\n\n" + *paragraph;
  }
  ShowMessage(message.c_str(), warning.empty() ? MessageIcon::Information : MessageIcon::Warning);
}

namespace {

enum class Outcome { Changed, NothingToRenew, AlreadyBlocked, NotBlocked };

// The paragraph that says the system's resolver does not follow the change;
// empty when it does, or cannot tell.
std::string ResolverWarning(const char* hostsPath, const std::vector<std::string>& names, bool block) {
  NameCheck name;
  if (!FlushAndCheckResolver(hostsPath, names, name)) return "";
  std::string answered;
  for (const std::string& address : name.answered) answered += (answered.empty() ? "" : ", ") + address;
  return FillSentence(block ? kBlockNotFollowedText : kUnblockNotFollowedText, name.name, answered);
}

bool CheckPathAndLock(const char* hostsPath, hostfs::ChangeLock& lock, Reason& reason) {
  return CheckHostsPathGiven(hostsPath, reason) && CheckHostsFolderExists(hostsPath, reason) &&
         CheckHostsPathFolders(hostsPath, reason) && lock.Acquire(hostsPath, reason);
}

// The rows a block writes as the stored choices make them, read under the lock.
bool RowsOf(ChoiceStore* store, SectionList& rows, bool& keepBlocked, Reason& reason) {
  keepBlocked = false;
  if (!store) {
    rows = BuiltInSectionList();
    return true;
  }
  StoredChoices stored;
  if (!store->Load(stored, reason)) return false;
  keepBlocked = stored.keepBlocked;
  rows = ComposeSectionRows(stored.Effective());
  return true;
}

bool ForgetPause(ChoiceStore& store, Reason& reason) {
  PendingPause pause;
  if (!store.LoadPause(pause, reason)) return false;
  return !pause.IsPending() || store.SavePause(PendingPause{}, reason);
}

// The change, under the lock: the file read once, the decision made on what
// was read, the new content worked out of the same open file. For the
// system's hosts file, `names` gets what the resolver is to be asked after
// the change: after an unblock names the section held, after a block names
// of the section written.
bool ChangeHostsFile(const char* hostsPath, BlockAction action, ChoiceStore* store, bool systemFile, Outcome& outcome,
                     std::vector<std::string>& names, Reason& reason) {
  outcome = Outcome::NothingToRenew;
  hostfs::ChangeLock lock;
  if (!CheckPathAndLock(hostsPath, lock, reason)) return false;
  SectionList rows;
  bool keepBlocked = false;
  if (!RowsOf(store, rows, keepBlocked, reason)) return false;
  if (action == BlockAction::Unblock && keepBlocked) {
    reason = {ReasonKind::PolicyKeepsBlocked, store->PolicyPlace(), "", {}};
    return false;
  }
  // A person's block or unblock ends a pause, before the change: what was
  // arranged for its end then finds nothing to do.
  if (store && action != BlockAction::Refresh && !ForgetPause(*store, reason)) return false;
  HostsFile file(hostsPath);
  if (!file.Read(action == BlockAction::Block ? HostsFile::Open::ForBlock : HostsFile::Open::ForChange, reason)) {
    if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
    return false;
  }
  // Decided under the lock, so that another run's unblock in the meantime is
  // never undone.
  if (action == BlockAction::Refresh) {
    SectionRows held;
    if (!file.blocked()) return true;
    if (!file.CompareRows(rows, held, reason)) return false;
    if (held.MatchList()) return true;
  }
  std::string text;
  Reason unread;  // no names to ask, and no reason to fail the change
  if (systemFile && action == BlockAction::Unblock && file.ReadText(text, unread)) names = NamesToCheckIn(text);
  // One durable step either way: a block replaces any section already there.
  bool changed = false;
  const bool done = file.Write(action == BlockAction::Unblock ? nullptr : &rows, &lock, changed, reason);
  lock.RestoreReadOnly();
  if (systemFile && changed && action != BlockAction::Unblock) names = NamesToCheckOfRows(rows);
  outcome = changed                          ? Outcome::Changed
            : action == BlockAction::Unblock ? Outcome::NotBlocked
            : action == BlockAction::Block   ? Outcome::AlreadyBlocked
                                             : Outcome::NothingToRenew;
  return done;
}

}  // namespace

bool RunBlockCommand(const char* hostsPath, BlockAction action, BlockCommandView& view, bool* changed,
                     ChoiceStore* choices) {
  const bool block = action != BlockAction::Unblock;
  Reason reason;
  Outcome outcome = Outcome::NothingToRenew;
  // Only the system's hosts file is one the resolver can be asked about.
  const bool systemFile = IsSystemHostsFile(hostsPath);
  std::vector<std::string> names;
  // The outcome is shown once the lock is let go: a message waiting for its
  // OK must not keep another run from its change.
  const bool succeeded = ChangeHostsFile(hostsPath, action, choices, systemFile, outcome, names, reason);
  if (changed) *changed = succeeded && outcome == Outcome::Changed;
  if (!succeeded) {
    // A policy's refusal is no matter of rights: its reason says it all.
    const bool byPolicy = reason.kind == ReasonKind::PolicyKeepsBlocked;
    std::string text = byPolicy ? "" : block ? kBlockFailedText : kUnblockFailedText;
    if (!reason.empty()) text += (byPolicy ? "" : "\n\n") + view.WordFailure(reason);
    view.ShowMessage(text.c_str(), MessageIcon::Error);
    return false;
  }
  switch (outcome) {
    case Outcome::NothingToRenew:  // a refresh that found nothing to renew shows nothing
      return true;
    case Outcome::AlreadyBlocked:
    case Outcome::NotBlocked:
      // The file is in the state asked for; the success sentences, and their
      // advice to restart the browsers, are for changes only.
      view.ShowBlockStatus(block);
      view.ShowMessage(block ? kAlreadyBlockedText : kNotBlockedText, MessageIcon::Information);
      return true;
    case Outcome::Changed:
      break;
  }
  const std::string warning = ResolverWarning(hostsPath, names, block);
  const std::string advice = systemFile && FirefoxIsRunning() ? kRestartFirefoxText : "";
  view.ShowBlockStatus(block);
  view.ShowChanged(block ? kBlockSucceededText : kUnblockSucceededText, warning, advice);
  return true;
}

bool FinishInterruptedChange(const char* hostsPath, Reason* whyNot) {
  // Also what an interrupted run left that is not a committed change: the
  // lock's holder clears it away.
  if (!hostfs::LeftoversPresent(hostsPath)) return true;
  Reason reason;
  {
    hostfs::ChangeLock lock;
    lock.Acquire(hostsPath, reason);
  }
  if (!hostfs::InterruptedChangePending(hostsPath)) return true;
  if (whyNot) {
    *whyNot = {ReasonKind::ChangePending, hostsPath, "", {}};
    if (!reason.empty()) whyNot->then.push_back(reason);
  }
  return false;
}

namespace {

// Every typed name checked, in lower case; false with the first refusal and
// the others after it.
bool CheckNames(ChoiceList list, bool remove, const std::vector<std::string>& typed, std::vector<std::string>& names,
                Reason& reason) {
  std::vector<Reason> refusals;
  for (const std::string& name : typed) {
    std::string checked;
    Reason refusal;
    // Removing a name needs only its form: the name may have been stored before a rule was added.
    const bool good = list == ChoiceList::Deny && !remove ? CheckNameToBlock(name, checked, refusal)
                                                          : CheckHostName(name, checked, refusal);
    if (good) {
      names.push_back(checked);
    } else {
      refusals.push_back(refusal);
    }
  }
  if (refusals.empty()) return true;
  reason = refusals.front();
  reason.then.assign(refusals.begin() + 1, refusals.end());
  return false;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The new list of the machine's own names, and what became of each name.
bool ApplyChange(const StoredChoices& stored, ChoiceList list, bool remove, const std::vector<std::string>& names,
                 const std::string& policyPlace, std::vector<std::string>& local, ChoiceResult& result,
                 Reason& reason) {
  const Choices before = stored.Effective();
  for (const std::string& name : names) {
    NameOutcome outcome = NameOutcome::AlreadyThere;
    if (remove) {
      if (Holds(stored.Policy(list), name)) {
        reason = {ReasonKind::PolicySetsEntry, name, policyPlace, {}};
        return false;
      }
      const auto at = std::find(local.begin(), local.end(), name);
      outcome = at == local.end() ? NameOutcome::NotThere : NameOutcome::Removed;
      if (at != local.end()) local.erase(at);
    } else if (!Holds(local, name) && !Holds(stored.Policy(list), name)) {
      if (list == ChoiceList::Deny && local.size() >= kMaxOwnNames) {
        reason = {ReasonKind::TooManyOwnNames, name, std::to_string(kMaxOwnNames), {}};
        return false;
      }
      local.push_back(name);
      outcome = list == ChoiceList::Allow
                    ? (ListHasNameOrBelow(name) ? NameOutcome::Added : NameOutcome::AddedNotOnList)
                : IsAllowed(before, name) ? NameOutcome::AddedButAllowed
                : ListHasName(name)       ? NameOutcome::AddedOnList
                                          : NameOutcome::Added;
    }
    result.names.emplace_back(name, outcome);
  }
  return true;
}

}  // namespace

bool ChangeChoices(const char* hostsPath, ChoiceStore& store, ChoiceList list, bool remove,
                   const std::vector<std::string>& typed, ChoiceResult& result, Reason& reason) {
  result = ChoiceResult{};
  std::vector<std::string> names;
  if (!CheckNames(list, remove, typed, names, reason)) return false;
  hostfs::ChangeLock lock;
  if (!CheckPathAndLock(hostsPath, lock, reason)) return false;
  StoredChoices stored;
  if (!store.Load(stored, reason)) return false;
  if (!stored.localChoicesCount) {
    reason = {ReasonKind::LocalChoicesOff, store.PolicyPlace(), "", {}};
    return false;
  }
  // Known before anything is stored: a file whose state cannot be told gets no change at all.
  HostsFile file(hostsPath);
  if (!file.Read(HostsFile::Open::ForChange, reason)) {
    result.fileStatus = BlockStatus::Unreadable;
    if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
    return false;
  }
  result.fileStatus = file.blocked() ? BlockStatus::Blocked : BlockStatus::Unblocked;
  std::vector<std::string> local = stored.Local(list);
  if (!ApplyChange(stored, list, remove, names, store.PolicyPlace(), local, result, reason)) return false;
  if (local == stored.Local(list)) return true;
  if (!store.Save(list, local, reason)) return false;
  if (result.fileStatus != BlockStatus::Blocked) return true;
  stored.Local(list) = local;
  const SectionList rows = ComposeSectionRows(stored.Effective());
  const bool done = file.Write(&rows, &lock, result.fileChanged, reason);
  lock.RestoreReadOnly();
  if (result.fileChanged) FlushDnsResolverCache();
  return done;
}

bool PauseBlock(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler, std::int64_t endsAt,
                Reason& reason) {
  hostfs::ChangeLock lock;
  if (!CheckPathAndLock(hostsPath, lock, reason)) return false;
  SectionList rows;
  bool keepBlocked = false;
  if (!RowsOf(&store, rows, keepBlocked, reason)) return false;
  if (keepBlocked) {
    reason = {ReasonKind::PolicyKeepsBlocked, store.PolicyPlace(), "", {}};
    return false;
  }
  HostsFile file(hostsPath);
  if (!file.Read(HostsFile::Open::ForChange, reason)) {
    if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
    return false;
  }
  if (!file.blocked()) {
    reason = {ReasonKind::PauseNotBlocked, hostsPath, "", {}};
    return false;
  }
  const PendingPause pause{endsAt};
  if (!scheduler.Schedule(pause, reason)) return false;
  if (!store.SavePause(pause, reason)) {
    scheduler.Cancel();
    return false;
  }
  bool changed = false;
  const bool done = file.Write(nullptr, &lock, changed, reason);
  lock.RestoreReadOnly();
  if (!done) {
    Reason ignored;  // the file stays blocked: a pending pause would only block it again
    store.SavePause(PendingPause{}, ignored);
    scheduler.Cancel();
    return false;
  }
  if (changed) FlushDnsResolverCache();
  return true;
}

bool ResumeBlock(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler, std::int64_t onlyEndingAt,
                 ResumeOutcome& outcome, Reason& reason) {
  outcome = ResumeOutcome::OtherPause;
  hostfs::ChangeLock lock;
  if (!CheckPathAndLock(hostsPath, lock, reason)) return false;
  PendingPause pause;
  if (!store.LoadPause(pause, reason)) return false;
  if (onlyEndingAt != 0 && pause.endsAt != onlyEndingAt) {
    // The end of a pause that a block or an unblock ended: its task, the one
    // running this, goes. A later pause's task replaced it and stays.
    if (!pause.IsPending()) scheduler.Cancel();
    return true;
  }
  // What was arranged for the end is no longer needed: the task that runs
  // this deletes itself.
  scheduler.Cancel();
  SectionList rows;
  bool keepBlocked = false;
  if (!RowsOf(&store, rows, keepBlocked, reason)) return false;
  bool changed = false;
  HostsFile file(hostsPath);
  const bool done = file.Read(HostsFile::Open::ForBlock, reason) && file.Write(&rows, &lock, changed, reason);
  lock.RestoreReadOnly();
  // The pause is forgotten only once the file is blocked: an interruption in
  // between leaves it pending, and the next run after its end blocks (again).
  if (!done || (pause.IsPending() && !store.SavePause(PendingPause{}, reason))) return false;
  outcome = changed ? ResumeOutcome::Blocked : ResumeOutcome::AlreadyBlocked;
  if (changed) FlushDnsResolverCache();
  return true;
}
