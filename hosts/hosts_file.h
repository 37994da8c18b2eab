// The block section in the hosts file: append it, detect it, remove it.
// Each call opens, uses and closes the file; nothing is kept between calls.
#pragma once

// Appends the block section at the end of the file, creating the file when it
// does not exist. False when the file is read-only or cannot be opened, or
// when any write fails; a failed append leaves the file as long as it was.
bool AddDnsToFile(const char* hostsPath);

// True when a piece of some line holds the start marker's text, in any case.
// A file that cannot be read counts as not blocked.
bool CheckDNSInFile(const char* hostsPath);

// Rewrites the file without every block section, through a new file beside it
// that replaces it in one step; true once the new content is in place. A file
// that is missing, read-only or cannot be rewritten completely stays as it was.
bool RemoveDNSFromFile(const char* hostsPath);
