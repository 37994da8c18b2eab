#pragma once
// nimbrel-cli's own wording: the one block of the sentences it prints.

namespace cli {

// Every sentence nimbrel-cli prints of its own, whole, with %1 and %2 for
// what FillSentence puts in. The failure reasons are hosts/reason_text.cpp's;
// the block command's messages are the window's. Usage errors are worded
// where the command line is read, with the words they name.
struct Says {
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
};
inline constexpr Says kSays{};

}  // namespace cli
