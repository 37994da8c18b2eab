// The block/unblock toggle command, apart from any window: the caller supplies
// the status display and the message box through BlockCommandView.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/hosts_file.h"
#include "engine/pause.h"
#include "hosts/choices.h"
#include "reasons/reason.h"

enum class MessageIcon { Error, Information, Warning };

extern const char kBlockFailedText[];
extern const char kBlockSucceededText[];
extern const char kUnblockFailedText[];
extern const char kUnblockSucceededText[];
// What a block of a file that already ends with this version's section, and
// an unblock of a file without a block section, show: nothing was changed.
extern const char kAlreadyBlockedText[];
extern const char kNotBlockedText[];
// The paragraphs a success message may get: the system's resolver does not
// follow the block or the unblock (%1 a name, %2 what the resolver answered),
// and Firefox runs.
extern const char kBlockNotFollowedText[];
extern const char kUnblockNotFollowedText[];
extern const char kRestartFirefoxText[];

class BlockCommandView {
 public:
  virtual void ShowBlockStatus(bool bBlocked) = 0;
  // Shows the outcome and returns once the user has closed the message.
  virtual void ShowMessage(const char* text, MessageIcon icon) = 0;
  // The reason in this view's words; the English table's by default.
  virtual std::string WordFailure(const Reason& reason);
  // A change's success `text`, then, each a paragraph of its own when not
  // empty, the `warning` that the system's resolver does not follow the file
  // and the `advice` on which browser to restart. One message by default, with
  // the warning icon when there is a warning.
  virtual void ShowChanged(const char* text, const std::string& warning, const std::string& advice);

 protected:
  ~BlockCommandView() = default;
};

enum class BlockAction { Block, Unblock, Refresh };

// Adds the block section (`Block`) or removes it (`Unblock`); `Refresh` is a
// block where the file holds a block section with other rows than this
// version's list, decided under the lock, and changes nothing (and shows
// nothing) elsewhere. A block of a file that already ends with exactly this
// version's section, and an unblock of a file without one, change no byte and
// show the state with a message saying so. `changed` tells whether any byte
// changed. The change
// holds the hosts file's lock, so that runs in other processes take turns; a
// read-only hosts file is made writable for the change and read-only again
// before the lock is let go and the outcome shown, whatever the outcome.
// A failure message gets the reason, when known and worded by the view, as
// its second paragraph.
// After a successful change the system's DNS resolver cache is flushed. When
// `hostsPath` is the system's hosts file, the system's resolver is then asked
// for two names of the section (after an unblock, two the section held): when
// it does not answer as the file now says, the success message gets a warning
// paragraph that says so; and when Firefox runs, one that names it as the
// browser to restart.
// With `choices`, the section holds the list less what is allowed plus what
// is denied, read under the lock; an unblock that a policy refuses fails with
// that reason alone. True on success.
bool RunBlockCommand(const char* hostsPath, BlockAction action, BlockCommandView& view, bool* changed = nullptr,
                     ChoiceStore* choices = nullptr);

// What a change of the choices did with one name.
enum class NameOutcome {
  Added,
  AddedNotOnList,   // allowed, though the list names nothing equal to it or below it
  AddedOnList,      // denied, though the list blocks it already
  AddedButAllowed,  // denied, though an allowed name wins over it
  AlreadyThere,
  Removed,
  NotThere,
};

struct ChoiceResult {
  std::vector<std::pair<std::string, NameOutcome>> names;  // each name as stored, lower case
  BlockStatus fileStatus = BlockStatus::Unblocked;
  bool fileChanged = false;
};

// Adds the names to (or, `remove`, takes them out of) the machine's own list
// of allowed or denied names. Every name is checked first: a refusal stores
// nothing. Under the hosts file's lock the list is stored in one durable
// step and, where the file is blocked, the section is then put in place as
// the new choices make it, in one durable step of its own: an interruption
// between the two leaves the choice stored and the file as it was, which
// status reports and refresh mends. A policy's entries cannot be removed, and
// where the policy lets only its own lists count, nothing is changed. False
// with the reason (and further refusals in its `then`).
bool ChangeChoices(const char* hostsPath, ChoiceStore& store, ChoiceList list, bool remove,
                   const std::vector<std::string>& typed, ChoiceResult& result, Reason& reason);

// Pauses the block, under the hosts file's lock: where the file is blocked
// and no policy keeps it so, arranges through `scheduler` that it is blocked
// again at `endsAt`, stores the pause, then unblocks in one durable step; a
// failure on the way takes back what was done before it. A block or an
// unblock by RunBlockCommand later ends the pause. After the unblock the
// system's DNS resolver cache is flushed. False with the reason.
bool PauseBlock(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler, std::int64_t endsAt,
                Reason& reason);

enum class ResumeOutcome { Blocked, AlreadyBlocked, OtherPause };

// Ends a pause under the lock: forgets the stored one, takes back what was
// arranged for its end and blocks with the choices (a file blocked already
// stays as it is). With `onlyEndingAt` (not 0) it does so only where the
// stored pause is the one that ends then: a block, an unblock or another
// pause since wins, and nothing changes (OtherPause) but that the
// arrangement of a pause no longer stored is taken back. False with the
// reason.
bool ResumeBlock(const char* hostsPath, ChoiceStore& store, PauseScheduler& scheduler, std::int64_t onlyEndingAt,
                 ResumeOutcome& outcome, Reason& reason);

// Finishes, under the hosts file's lock, a change that an interrupted run
// left, and clears away what else it left (see hostfs::ChangeLock). True when
// no change is pending afterwards; false with the reason when one is and this
// run cannot finish it.
bool FinishInterruptedChange(const char* hostsPath, Reason* whyNot = nullptr);
