// The durable-file layer: what it promises, and the headers that keep it.
//
// Exactly the old or the new bytes. A change of a file goes through a
// ReplacementFile (a new file, flushed, put in the old one's place by one
// rename) or a TailRewrite (the new bytes from an offset on, flushed into a
// journal and committed by its name before the file is touched). Whatever
// stops a run (a kill, a power loss, a full disk) leaves the file with its
// old bytes or its new ones once the next run has taken the lock: that run
// finishes a committed journal and deletes what was never committed.
//
// Whose journals it trusts. Only journals in a folder no other account can
// write (beside the file, or the running account's own folder: 0700 on
// POSIX; for Administrators and SYSTEM only on Windows for an elevated run),
// only files of the running account's own, and only when a journal's
// checksums vouch for it: that it was written whole, and that the file it
// names is the very file, with the very bytes before the change, that it
// was made for. Anything else is left alone and named in the reason.
//
// Who may take the lock. Runs that change files of one folder take turns on
// a ChangeLock: on Windows a mutex in a namespace only administrators can
// open, on POSIX flock on a lock file in a folder only the running account
// (root: /run/nimbrel) can write. No other account can take it first.
//
// Path checks (path_check.h) refuse a hosts path another account could swap
// under a change; file_attributes.h reads and sets the read-only attribute.
#pragma once

#include "durable/change_lock.h"
#include "durable/file.h"
#include "durable/folder.h"
#include "durable/replacement.h"
#include "durable/sweep.h"
