// Why an operation on the hosts file failed, or a note on where the file is:
// the kind of reason and its details, never a worded sentence. Each program words it from its own table
// (hosts/reason_text.h, the window's string table).
#pragma once

#include <string>
#include <vector>

// The order is that of the sentence tables: add new kinds at the end, before
// Count, and give each table its sentence.
enum class ReasonKind : unsigned char {
  None,
  AccessDenied,      // %1 path, %2 system text
  DiskFull,          // %1 path, %2 system text
  FileInUse,         // %1 path, %2 system text
  CannotRead,        // %1 path, %2 system text
  CannotWrite,       // %1 path, %2 system text
  CannotCreate,      // %1 path, %2 system text
  NotRegularFile,    // %1 path
  ReadOnly,          // %1 path
  Utf16,             // %1 path
  ChangedWhileRead,  // %1 path
  LockBusy,          // %1 folder, %2 whole seconds waited
  LockFailed,        // %1 lock, %2 system text
  NoOwnFolder,       // %1 folder of the file being changed
  NoTemporaryName,   // %1 folder, %2 system text
  TargetVanished,    // %1 path, %2 where its new content is
  ChangeKept,        // %1 journal
  UnfinishedChange,  // %1 path
  ChangePending,     // %1 path
  EmptyPath,         // no details
  RootRefusesPath,   // %1 path; followed by what is wrong on it, from the kinds below
  PathTooLong,       // %1 path, %2 longest length
  StateUnknown,      // %1 path
  // What another account could change on a path root refuses; these only
  // follow RootRefusesPath.
  FolderOfAnotherUser,    // %1 folder, %2 its owner's user id
  FolderWritableByAll,    // %1 folder
  FolderWritableByGroup,  // %1 folder, %2 the group's id
  EntryOfAnotherUser,     // %1 the entry in a sticky folder, %2 its owner's user id
  EntryMissing,           // %1 the name not yet taken in a sticky folder
  JournalUnmatched,       // %1 path, %2 journal
  // A folder for working files that another account owns or can change (on
  // Windows, where an elevated run keeps its journals).
  FolderOwnedByAnother,       // %1 folder, %2 its owner
  FolderChangeableByAnother,  // %1 folder, %2 the account that can change it
  FolderMissing,              // %1 path, %2 its folder, which does not exist
  ReadDenied,                 // %1 path, %2 system text: a read, which needs no elevation
  // Where the hosts file is, on Windows: notes rather than failures, for
  // status and the window's status tool tip.
  HostsFolderMoved,               // %1 the hosts path in the folder DataBasePath names
  DataBaseNotFolder,              // %1 what DataBasePath names: no folder, or a link
  DataBaseNotAdministratorsOnly,  // %1 that folder, %2 an account that can change it
  DataBaseUnusable,               // %1 the value or its folder, %2 what is wrong with it
  // A name to allow or block that is refused.
  NameEmpty,           // %1 the name as typed
  NameHasSpace,        // %1 the name as typed
  NameHasHash,         // %1 the name as typed
  NameIsWildcard,      // %1 the name as typed
  NameIsAddress,       // %1 the name as typed
  NameNotAscii,        // %1 the name as typed
  NameBadCharacter,    // %1 the name as typed
  NameIsLocalhost,     // %1 the name as typed
  NameTooLong,         // %1 the name as typed
  NameEmptyLabel,      // %1 the name as typed
  NameLabelTooLong,    // %1 the name as typed
  NameHyphenAtEdge,    // %1 the name as typed
  NameOneLabel,        // %1 the name as typed
  NameDefenderResets,  // %1 the name as typed, %2 the guarded domain
  TooManyOwnNames,     // %1 the name as typed, %2 the most there may be
  // The choices beside the list, and an administrator's policy on them.
  PolicyKeepsBlocked,  // %1 where the policy is set
  PolicySetsEntry,     // %1 the name, %2 where the policy is set
  LocalChoicesOff,     // %1 where the policy is set
  ChoiceNotAName,      // %1 where it is stored, %2 the entry
  RootRefusesChoices,  // %1 the list's path; followed by what is wrong on it, as RootRefusesPath is
  RegistryFailed,      // %1 the registry key or value, %2 system text
  // A pause, and what ends it.
  PauseNotScheduled,  // %1 what refused, %2 system text
  PauseNotBlocked,    // %1 path of the hosts file, which is not blocked
  Count
};

struct Reason {
  ReasonKind kind = ReasonKind::None;
  std::string path;    // %1
  std::string detail;  // %2: the system's own text, a number or a second path
  // Further reasons, worded after this one: the cause of an unfinished
  // change, or where a failed change is kept.
  std::vector<Reason> then;

  bool empty() const { return kind == ReasonKind::None; }
};
