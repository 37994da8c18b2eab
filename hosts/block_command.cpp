#include "hosts/block_command.h"

#include <string>

#include "hosts/dns_flush.h"
#include "hosts/file_attributes.h"
#include "hosts/file_system.h"
#include "hosts/hosts_file.h"
#include "hosts/path_check.h"
#include "hosts/reason_text.h"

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

std::string BlockCommandView::WordFailure(const Reason& reason) { return WordReason(reason); }

namespace {

bool Block(const char* hostsPath, Reason& reason) {
  // A section already there goes first, so that a block never leaves two; a
  // missing file needs no removal, the append creates it.
  if (!hostfs::IsMissing(hostsPath) && !RemoveDNSFromFile(hostsPath, &reason)) return false;
  return AddDnsToFile(hostsPath, &reason);
}

bool ChangeHostsFile(const char* hostsPath, bool block, Reason& reason) {
  if (!CheckHostsPathGiven(hostsPath, reason) || !CheckHostsPathFolders(hostsPath, reason)) return false;
  hostfs::ChangeLock lock;
  if (!lock.Acquire(hostsPath, reason) || !lock.SetReadOnlyAside(hostsPath, reason)) return false;
  const bool changed = block ? Block(hostsPath, reason) : RemoveDNSFromFile(hostsPath, &reason);
  lock.RestoreReadOnly();
  return changed;
}

}  // namespace

bool RunBlockCommand(const char* hostsPath, BlockAction action, BlockCommandView& view) {
  const bool block = action == BlockAction::Block;
  Reason reason;
  // The outcome is shown once the lock is let go: a message waiting for its
  // OK must not keep another run from its change.
  if (!ChangeHostsFile(hostsPath, block, reason)) {
    std::string text = block ? kBlockFailedText : kUnblockFailedText;
    if (!reason.empty()) text += "\n\n" + view.WordFailure(reason);
    view.ShowMessage(text.c_str(), MessageIcon::Error);
    return false;
  }
  FlushDnsResolverCache();  // so the change does not wait for cached answers to expire
  view.ShowBlockStatus(block);
  view.ShowMessage(block ? kBlockSucceededText : kUnblockSucceededText, MessageIcon::Information);
  return true;
}

bool FinishInterruptedChange(const char* hostsPath, Reason* whyNot) {
  if (!hostfs::InterruptedChangePending(hostsPath)) return true;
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
