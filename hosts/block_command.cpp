#include "hosts/block_command.h"

#include <string>

#include "hosts/ascii_case.h"
#include "hosts/dns_flush.h"
#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/hosts_file.h"
#include "hosts/hosts_path.h"
#include "hosts/path_check.h"
#include "hosts/reason_text.h"
#include "hosts/resolver_check.h"
#include "hosts/running_programs.h"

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

// Whether the file holds a block section with other rows than this version's
// list; false, with the reason, when that cannot be told.
bool HoldsAnotherList(const char* hostsPath, bool& another, Reason& reason) {
  switch (ReadBlockStatus(hostsPath, &reason)) {
    case BlockStatus::Unblocked:
      another = false;
      return true;
    case BlockStatus::Blocked: {
      SectionRows rows;
      if (!CompareSectionRows(hostsPath, rows, &reason)) return false;
      another = !rows.MatchList();
      return true;
    }
    default:
      return false;
  }
}

enum class Outcome { Changed, NothingToRenew, AlreadyBlocked, NotBlocked };

// Whether the system's resolver reads this file, so that asking it tells something.
bool IsSystemHostsFile(const char* hostsPath) {
  const std::string system = LocateHostsFile().path;
#ifdef _WIN32
  return !system.empty() && EqualsIgnoringAsciiCase(system, hostsPath);
#else
  return system == hostsPath;
#endif
}

// The warning paragraph when the resolver does not answer `names` as the file
// now says; empty when it does, or cannot tell.
std::string ResolverWarning(const char* hostsPath, const std::vector<std::string>& names, bool block) {
  ResolverCheck check;
  if (names.empty() || !CheckResolver(hostsPath, names, check) || check.verdict != ResolverVerdict::DoesNotFollow) {
    return "";
  }
  for (const NameCheck& name : check.names) {
    if (JudgeName(name) != ResolverVerdict::DoesNotFollow) continue;
    std::string answered;
    for (const std::string& address : name.answered) answered += (answered.empty() ? "" : ", ") + address;
    return FillSentence(block ? kBlockNotFollowedText : kUnblockNotFollowedText, name.name, answered);
  }
  return "";
}

bool ChangeHostsFile(const char* hostsPath, BlockAction action, Outcome& outcome, Reason& reason) {
  outcome = Outcome::NothingToRenew;
  if (!CheckHostsPathGiven(hostsPath, reason) || !CheckHostsFolderExists(hostsPath, reason) ||
      !CheckHostsPathFolders(hostsPath, reason)) {
    return false;
  }
  hostfs::ChangeLock lock;
  if (!lock.Acquire(hostsPath, reason)) return false;
  // Decided under the lock, so that another run's unblock in the meantime is
  // never undone.
  if (action == BlockAction::Refresh) {
    bool another = false;
    if (!HoldsAnotherList(hostsPath, another, reason)) {
      if (reason.empty()) reason = {ReasonKind::StateUnknown, hostsPath, "", {}};
      return false;
    }
    if (!another) return true;
  }
  if (!lock.SetReadOnlyAside(hostsPath, reason)) return false;
  // One durable step either way: a block replaces any section already there.
  bool changed = false;
  const bool done = action == BlockAction::Unblock ? RemoveDNSFromFile(hostsPath, &reason, &changed)
                                                   : AddDnsToFile(hostsPath, &reason, &changed);
  lock.RestoreReadOnly();
  outcome = changed                          ? Outcome::Changed
            : action == BlockAction::Unblock ? Outcome::NotBlocked
            : action == BlockAction::Block   ? Outcome::AlreadyBlocked
                                             : Outcome::NothingToRenew;
  return done;
}

}  // namespace

bool RunBlockCommand(const char* hostsPath, BlockAction action, BlockCommandView& view, bool* changed) {
  const bool block = action != BlockAction::Unblock;
  Reason reason;
  Outcome outcome = Outcome::NothingToRenew;
  // What an unblock asks the resolver about are names the section held.
  const bool systemFile = IsSystemHostsFile(hostsPath);
  std::vector<std::string> names;
  if (systemFile && !block) NamesToCheck(hostsPath, names);
  // The outcome is shown once the lock is let go: a message waiting for its
  // OK must not keep another run from its change.
  const bool succeeded = ChangeHostsFile(hostsPath, action, outcome, reason);
  if (changed) *changed = succeeded && outcome == Outcome::Changed;
  if (!succeeded) {
    std::string text = block ? kBlockFailedText : kUnblockFailedText;
    if (!reason.empty()) text += "\n\n" + view.WordFailure(reason);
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
  FlushDnsResolverCache();  // so the change does not wait for cached answers to expire
  std::string warning, advice;
  if (systemFile) {
    if (block) NamesToCheck(hostsPath, names);
    warning = ResolverWarning(hostsPath, names, block);
    if (FirefoxIsRunning()) advice = kRestartFirefoxText;
  }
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
