// The block section in the hosts file: put it in place, detect it, remove it.
// A change opens the file by name once, reads it in one pass, works out the
// new content from what it read and hands it to the durable-file layer.
// A failed call puts its reason in `whyNot` when one is given.
#pragma once

#include <string>

#include "durable/durable.h"
#include "hosts/section_stream.h"
#include "reasons/reason.h"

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

// The same, and where the file is blocked, how the rows of its sections
// compare with `expected` (see CompareSectionRows below): one open, one read.
BlockStatus ReadBlockStatus(const char* hostsPath, SectionRows& rows, Reason* whyNot,
                            const SectionList& expected = BuiltInSectionList());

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

// The hosts file as one run reads it, and as a command under the lock
// changes it: the file is opened by name once and read in one pass; the
// command decides from that read, and Write works the new content out of the
// same open file and hands it to the file layer. Only a read-only file is
// opened a second time: once `lock` has set its attribute aside, since the
// first open could only read it.
class HostsFile {
 public:
  explicit HostsFile(const char* hostsPath) : path_(hostsPath) {}

  // ForReading: what a status reads. ForChange: for reading and writing where
  // the run may write the file, else for reading. ForBlock: the same, and a
  // missing file is created.
  enum class Open { ForReading, ForChange, ForBlock };
  // Opens and reads the file. A missing file, unless created, is unblocked.
  // False, with the reason, when the file cannot be read or a change would
  // refuse it (UTF-16 text).
  bool Read(Open open, Reason& reason);
  // After a successful Read.
  bool blocked() const { return scan_.blocked; }
  // The rows of the file's block sections against `expected`, read again
  // through the same open file.
  bool CompareRows(const SectionList& expected, SectionRows& rows, Reason& reason);
  // The file's text as read (through the same open file), for what checks
  // the names of its section; empty for a missing file.
  bool ReadText(std::string& text, Reason& reason);

  // After a Read for a change: blocks with `block`'s rows, or, where it is null, unblocks, as
  // AddDnsToFile and RemoveDNSFromFile describe; `changed` says whether any
  // byte changed. A read-only file is refused unless `lock` sets its
  // attribute aside for the change (its RestoreReadOnly puts it back).
  bool Write(const SectionList* block, hostfs::ChangeLock* lock, bool& changed, Reason& reason);

 private:
  bool MakeWritable(hostfs::ChangeLock* lock, Reason& reason);

  std::string path_;
  hostfs::File file_;
  bool writable_ = false;  // file_ is open for reading and writing
  bool missing_ = false;   // no file, none created
  bool readOnly_ = false;  // the file's read-only attribute was set
  Reason openFailure_;     // why it could not be opened for writing
  SectionScan scan_;
};
