// The block section in the hosts file: append it, detect it, remove it.
// Each call opens, uses and closes the file; nothing is kept between calls.
// A failed call puts its reason in `whyNot` when one is given.
#pragma once

#include "reasons/reason.h"
#include "hosts/section_stream.h"

// Blocks: the file then holds this version's block section, once, at its
// end, and every other byte it held outside block sections; a missing file is
// created. The section opens with a line end only when the file's last line
// has none, so a removal gives back a file that ended with a line end, or was
// empty, byte for byte. The change is worked out in one pass and put in place
// in one durable step (see RemoveDNSFromFile). False when the file is
// read-only, UTF-16 text or cannot be changed; the file then stays as it was.
// A file that already ends with exactly the section a block would write there
// is left as it is, and `changed` (when given) says whether any byte changed.
// The section holds `rows`: the built-in list's unless the choices change it.
bool AddDnsToFile(const char* hostsPath, Reason* whyNot = nullptr, bool* changed = nullptr,
                  const SectionList& rows = BuiltInSectionList());

enum class BlockStatus { Unblocked, Blocked, Unreadable };

// Blocked when a piece of some line holds the start marker's text, in any
// case. A missing file is unblocked, unless its folder is missing too. A file
// that cannot be read, or that a change would refuse for its content (UTF-16
// text), is Unreadable, with the reason.
BlockStatus ReadBlockStatus(const char* hostsPath, Reason* whyNot = nullptr);

// Whether ReadBlockStatus finds the file blocked: unreadable counts as not.
bool CheckDNSInFile(const char* hostsPath);

// The rows of the file's block sections against the rows a block writes (see
// the stream's CompareSectionRows); a missing file has every row missing.
// False, with the reason, when the file cannot be read.
bool CompareSectionRows(const char* hostsPath, SectionRows& rows, Reason* whyNot = nullptr,
                        const SectionList& expected = BuiltInSectionList());

// Rewrites the file without every block section in one durable step: where
// at most half of the file changes, only the changed tail is written, through
// a journal; otherwise a new file replaces it by name (or, where that cannot
// be done, overwrites it in place through a journal). An interruption at any
// moment leaves the old or the new file once the next run has taken the lock.
// True once the new content is in place. A file that needs no change, one
// without a block section among them, is left as it is, and `changed` (when
// given) says whether any byte changed. A file that is missing, read-only,
// UTF-16 text or cannot be rewritten completely stays as it was.
bool RemoveDNSFromFile(const char* hostsPath, Reason* whyNot = nullptr, bool* changed = nullptr);
