/*
 * Turns a Reason and the reasons nested in it into the text a user reads. The kind picks a
 * sentence by its position in a constant table, FillSentence puts the path and the detail into it,
 * and WordReason joins the result with the text of each reason in `then`, calling itself for them.
 * Where the sentences come from is a parameter, so another table gets the same filling and
 * joining. Apart from that constant table the functions share no state, so they can be called in
 * any order.
 */
#include "reasons/reason_text.h"

namespace {

// How to get the rights a change needs, from a console.
#ifdef _WIN32
#define FROM_AN_ADMINISTRATORS_CONSOLE "from an elevated command prompt"
// A macro and not a constant, because the table joins it to the literals around it at compile
// time. It opens a sentence and the table goes on with ", then try again.", so it starts with a
// capital and ends without a full stop or space.
#define CLEAR_READ_ONLY                "Clear its read-only attribute (attrib -r and the path)"
#else
// Stands in mid-sentence, after "Run nimbrel-cli " or "unblock " and before a comma or " to finish
// it", so the spaces around it belong to the table's literals.
#define FROM_AN_ADMINISTRATORS_CONSOLE "as root (with sudo)"
#define CLEAR_READ_ONLY                "Give its owner the right to write it (chmod u+w and the path)"
#endif

// Worded for the console: the window's string table (res/Nimbrel.rc,
// IDS_REASON_FIRST on) says the same where the same advice fits both, and a
// test compares them; where the window's advice names what to click, this
// table says what to type.
constexpr const char* kSentences[] = {
    "",
    "Nimbrel needs administrator rights to change the hosts file. Run nimbrel-cli " FROM_AN_ADMINISTRATORS_CONSOLE
    ", then try again. (%1: %2)",
    "The disk is full. Free some space on it, then try again. (%1: %2)",
    "Another program is using the hosts file. Close it, or wait a moment, then try again. (%1: %2)",
    "A file could not be read. Check the disk, then try again. (Cannot read %1: %2)",
    "A file could not be written. Check the disk, then try again. (Cannot write %1: %2)",
    "A file could not be created. Check that the folder can be written to, then try again. (Cannot create %1: %2)",
    "The hosts file is not a regular file. Put a plain text file in its place, then try again. (%1)",
    "The hosts file is read-only. " CLEAR_READ_ONLY ", then try again. (%1)",
    "The hosts file is saved as UTF-16 text. Open it in Notepad, choose Save As, pick the UTF-8 encoding, then try "
    "again. (%1)",
    "Another program changed the hosts file while Nimbrel was reading it. Wait a moment, then try again. (%1)",
    "Another run of Nimbrel is changing the hosts file and did not finish within %2 seconds. Wait until it has "
    "finished, then try again. (%1)",
    "Nimbrel could not take its lock on the hosts file. Restart the computer, then try again. (%1: %2)",
    "Nimbrel could not make a folder of its own for its working files. Check that the temporary folder can be "
    "written to, then try again. (%1)",
    "Nimbrel could not make a temporary file beside the hosts file. Try again; if it fails again, restart the "
    "computer. (%1: %2)",
    "The hosts file disappeared while Nimbrel was changing it. Its new content is kept; copy it into place if you "
    "want it. (%1, new content in %2)",
    "The next run of Nimbrel finishes this change. (Kept in %1)",
    "Nimbrel could not finish a change that an earlier run left unfinished. Run nimbrel-cli block or "
    "unblock " FROM_AN_ADMINISTRATORS_CONSOLE ", then try again. (%1)",
    "A change of the hosts file was interrupted and is not finished. Run nimbrel-cli block or "
    "unblock " FROM_AN_ADMINISTRATORS_CONSOLE " to finish it. (%1)",
    "Nimbrel cannot tell where the hosts file is: Windows did not give the Windows folder. Restart the computer, "
    "then try again.",
    "Nimbrel runs as root and does not change this hosts file: another account could put a file or a link in its "
    "place. Make the folders on its path belong to root and writable by root only, then try again. (%1)",
    "The hosts path is too long. Give a path of at most %2 characters. (%1)",
    "Nimbrel cannot tell whether the hosts file is blocked. Check the file, then try again. (%1)",
    "The folder %1 belongs to user %2, not to root.",
    "The folder %1 can be written by every account.",
    "The folder %1 can be written by group %2.",
    "In that folder, %1 belongs to user %2, not to root.",
    "Nothing is called %1 in that folder yet, so another account could make it first.",
    "Nimbrel could not finish an interrupted change of the hosts file: the file was replaced or changed since, so "
    "the change no longer fits it, and nothing was written to it. Check the file; then delete %2 to give the change "
    "up, and try again. (%1)",
    "Nimbrel keeps its working files only in a folder that no other account can change, and another account owns "
    "this one. Delete the folder (Nimbrel makes it anew), then try again. (%1 belongs to %2)",
    "Nimbrel keeps its working files only in a folder that no other account can change, and another account can "
    "change this one. Delete the folder (Nimbrel makes it anew), then try again. (%2 can change %1)",
    "The folder %2 does not exist. Check the path of the hosts file, then try again. (%1)",
    "This account may not read the hosts file. Check the file's permissions, then try again. (%1: %2)",
    "Windows reads its hosts file from another folder, as its DataBasePath setting says, so Nimbrel uses the hosts "
    "file there. (%1)",
    "Windows' DataBasePath setting names no folder, or a link, so Nimbrel uses the hosts file in the Windows folder, "
    "which Windows may not read. Correct or delete the setting, then try again. (%1)",
    "Windows' DataBasePath setting names a folder that not only administrators can change, so Nimbrel uses the hosts "
    "file in the Windows folder, which Windows may not read. Let only administrators change that folder, or correct "
    "the setting, then try again. (%2 can change %1)",
    "Windows' DataBasePath setting cannot be used, so Nimbrel uses the hosts file in the Windows folder, which Windows "
    "may not read. Correct or delete the setting, then try again. (%1: %2)",
    "A name is needed. Type a host name, such as ads.example.com. (\"%1\")",
    "A host name holds no spaces. Type the name alone, without spaces or tabs. (\"%1\")",
    "A host name holds no \"#\", which starts a comment in the hosts file. Type the name alone. (\"%1\")",
    "The hosts file knows no wildcards. Type each host name in full, such as ads.example.com; an allowed name also "
    "allows every name below it. (\"%1\")",
    "This is an IP address, not a host name. Type the host name instead, such as ads.example.com. (\"%1\")",
    "The hosts file holds international names in their xn-- form. Type that form of the name, such as "
    "xn--bcher-kva.example. (\"%1\")",
    "A host name holds only letters, digits, hyphens and dots. Type the name without other characters. (\"%1\")",
    "Names of localhost stand for this computer and stay as the system has them. Type another host name. (\"%1\")",
    "A host name is at most 253 characters long. Check the name, then type it again. (\"%1\")",
    "A host name has no empty part: no dot at its start or end, and never two dots in a row. Type the name without "
    "them. (\"%1\")",
    "Each part of a host name between its dots is at most 63 characters long. Check the name, then type it again. "
    "(\"%1\")",
    "No part of a host name starts or ends with a hyphen. Check the name, then type it again. (\"%1\")",
    "A host name has at least two parts with a dot between them, such as example.com. Type the whole name. (\"%1\")",
    "Microsoft Defender resets the whole hosts file, every block with it, when the file blocks a name of %2, one of "
    "Microsoft's own service domains. Leave this name unblocked. (\"%1\")",
    "At most %2 names of your own can be blocked, so that the hosts file stays small enough for the DNS Client. Remove "
    "some of them first, then try again. (\"%1\")",
    "An administrator keeps ads blocked on this computer. Ask them to allow the name a site needs instead. (%1)",
    "An administrator's policy sets this name, so it cannot be changed here. Ask your administrator to change the "
    "policy. (\"%1\" in %2)",
    "An administrator's policy decides which names are allowed and blocked on this computer, so choices made here do "
    "not count. Ask your administrator to change the policy. (%1)",
    "A stored list of allowed or blocked names holds an entry that is not a host name. Correct or delete that entry, "
    "then try again. (%1: \"%2\")",
    "Nimbrel runs as root and does not use this list of names: another account could put a file or a link in its "
    "place. Make the folders on its path belong to root and writable by root only, then try again. (%1)",
    "Nimbrel could not read or write its choices in the registry. Check that key in Registry Editor, or ask your "
    "administrator, then try again. (%1: %2)",
    "Nimbrel could not arrange with the Task Scheduler to block ads again when the pause ends, so it did not pause. "
    "Check that the Task Scheduler service runs, then try again. (%1: %2)",
    "Ads are not blocked, so there is nothing to pause. Block them first, then pause. (%1)",
};
// The array takes its length from its entries, so a kind added without a sentence stops the build
// here. So does a comma lost between two entries, which would join them into one. Two sentences in
// swapped places keep the count and pass, so their order must be checked against ReasonKind by
// eye.
static_assert(sizeof kSentences / sizeof *kSentences == static_cast<unsigned>(ReasonKind::Count),
              "one sentence for each reason kind");

// A SentenceSource returns std::string, and a pointer to a function returning const char* does not
// convert to it. This wrapper has the right signature and makes the string from the table's
// literal.
std::string EnglishSentence(ReasonKind kind) { return ReasonSentence(kind); }

}  // namespace

// The pointer is to a literal or to "", so it is never null, stays valid for the whole run and
// must not be freed.
const char* ReasonSentence(ReasonKind kind) {
  const auto index = static_cast<unsigned>(kind);
  // Count is the number of sentences, so it and any value above it would read past the table. The
  // index is unsigned, so no check for a negative one is needed. None passes the check and finds
  // the empty entry at 0.
  return index < static_cast<unsigned>(ReasonKind::Count) ? kSentences[index] : "";
}

// One pass from left to right that does not look again at what it put in, so a % inside a path or
// a system text stays as it is: "(%1: %2)" with "a%2" and "b" gives "(a%2: b)". Two replacements
// one after the other would fill the %2 that came with the path. The markers may come in either
// order, repeat or be absent.
std::string FillSentence(std::string_view sentence, std::string_view first, std::string_view second) {
  std::string text;
  for (std::size_t i = 0; i < sentence.size(); ++i) {
    // The length is checked before the next character is read, so a % at the very end is copied.
    // Just one digit counts: "%10" becomes `first` followed by "0".
    if (sentence[i] == '%' && i + 1 < sentence.size() && (sentence[i + 1] == '1' || sentence[i + 1] == '2')) {
      // The increment steps onto the digit, and the loop's own then steps past it, so neither
      // character of the marker is copied.
      text += sentence[++i] == '1' ? first : second;
    } else {
      text += sentence[i];
    }
  }
  return text;
}

// Depth first: a reason's own `then` is worded before its next sibling. RootRefusesPath for
// /srv/hosts, followed by FolderOfAnotherUser with "/srv" and "1000", gives its own sentence, a
// blank line and "The folder /srv belongs to user 1000, not to root." `sentenceOf` is called
// without a null check.
std::string WordReason(const Reason& reason, SentenceSource sentenceOf) {
  // This looks at the kind alone, so reasons in the `then` of a None reason are not worded either.
  if (reason.empty()) return "";
  std::string text = FillSentence(sentenceOf(reason.kind), reason.path, reason.detail);
  for (const Reason& next : reason.then) {
    const std::string more = WordReason(next, sentenceOf);
    // A follower without text adds no separator, which would otherwise leave an empty paragraph.
    if (!more.empty()) text += "\n\n" + more;
  }
  return text;
}

std::string WordReason(const Reason& reason) { return WordReason(reason, EnglishSentence); }
