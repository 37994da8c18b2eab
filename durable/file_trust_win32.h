// Whose files and folders the Windows file layer trusts. In Admin Approval
// Mode an elevated window and every unelevated program of the same person
// share one user SID and one %TEMP%, so an elevated run (or SYSTEM) trusts
// only what Administrators and SYSTEM could have written; a run that is not
// elevated trusts its own account as well.
#pragma once

#include <windows.h>

#include <string>

#include "reasons/reason.h"

namespace hostfs::win32 {

struct RunningAccount {
  // An elevated token, a member of Administrators or SYSTEM. When the token
  // cannot be asked, the run counts as elevated: those rules trust the least.
  bool elevated = true;
  std::string user;  // the token's user SID, as text
  // Under Wine every process of the one account is fully elevated, and that
  // account shows as the owner of every file, whatever was asked: no code of
  // that account has fewer rights than the run, so it counts as
  // Administrators there.
  bool userIsAdministrators = false;
};
RunningAccount TheRunningAccount();

// SDDL for the file layer's own files, and for the folder Folder::Private
// makes: Administrators and SYSTEM only, Administrators the owner; for a run
// that is not elevated its own account too, as the owner it gets anyway.
std::string OwnFileSecurity(const RunningAccount& account);
std::string PrivateFolderSecurity(const RunningAccount& account);

// The temporary folder of the running account (GetTempPathA).
std::string UserTemporaryFolder();
// Where the run keeps journals that cannot lie beside the hosts file:
// %ProgramData%\Nimbrel for an elevated run, %TEMP%\Nimbrel otherwise. Empty
// when the system does not say where ProgramData is.
std::string PrivateFolderPath(const RunningAccount& account);

// Looks at the folder at `path` itself, no link followed. `isFolder` tells
// whether it is a folder and no link; the answer says why the run must not
// trust it (another account owns it or can change it, or its security cannot
// be read), and is empty when the run may.
Reason JudgeFolder(const std::string& path, const RunningAccount& account, bool& isFolder);

// Whether the open file `file` (at `path`) is one the run may take for its
// own: owned by Administrators or SYSTEM (or, when not elevated, by the
// running account), and no other account may change it.
bool IsOwnFile(HANDLE file, const std::string& path, const RunningAccount& account);

}  // namespace hostfs::win32
