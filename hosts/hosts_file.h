// The block section in the hosts file: append it, detect it, remove it.
// Each call opens, uses and closes the file; nothing is kept between calls.
// A failed call puts its reason in `whyNot` when one is given.
#pragma once

#include "hosts/reason.h"
#include "hosts/section_stream.h"

// Appends the block section at the end of the file, creating the file when it
// does not exist; it opens with a line end only when the file's last line has
// none, so a removal gives back a file that ended with a line end, or was
// empty, byte for byte. False when the file is read-only, UTF-16 text or
// cannot be opened, or when any write fails; a failed append leaves the file
// as long as it was.
bool AddDnsToFile(const char* hostsPath, Reason* whyNot = nullptr);

enum class BlockStatus { Unblocked, Blocked, Unreadable };

// Blocked when a piece of some line holds the start marker's text, in any
// case. A missing file is unblocked; one that cannot be read is Unreadable.
BlockStatus ReadBlockStatus(const char* hostsPath, Reason* whyNot = nullptr);

// Whether ReadBlockStatus finds the file blocked: unreadable counts as not.
bool CheckDNSInFile(const char* hostsPath);

// The rows of the file's block sections against the built-in list (see the
// stream's CompareSectionRows); a missing file has every row missing. False,
// with the reason, when the file cannot be read.
bool CompareSectionRows(const char* hostsPath, SectionRows& rows, Reason* whyNot = nullptr);

// Rewrites the file without every block section, through a new file that
// replaces it in one step (or, where that cannot be done, overwrites it in
// place); true once the new content is in place. A file that needs no change
// is left as it is. A file that is missing, read-only, UTF-16 text or cannot
// be rewritten completely stays as it was.
bool RemoveDNSFromFile(const char* hostsPath, Reason* whyNot = nullptr);
