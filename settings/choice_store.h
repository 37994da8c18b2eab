// Where the machine's choices are kept: files on POSIX, the registry on
// Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/choices.h"
#include "reasons/reason.h"

// The pause the hosts file is in, if any: when it ends, in seconds since 1970
// (UTC). A later pause replaces it; a block or an unblock by a person ends it.
struct PendingPause {
  std::int64_t endsAt = 0;  // 0: none

  bool IsPending() const { return endsAt != 0; }
};

// The machine's choices in the platform's place for them: the registry on
// Windows, files on POSIX.
class ChoiceStore {
 public:
  // False, with the reason, when what is stored cannot be read or holds
  // something that is not a host name; nothing is then taken as chosen.
  virtual bool Load(StoredChoices& choices, Reason& reason) = 0;
  // Replaces one of the machine's own lists in one durable step.
  virtual bool Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) = 0;
  // Where the policy is set, for the reasons that name it.
  virtual std::string PolicyPlace() const = 0;
  // The pause the hosts file is in: none where nothing is stored.
  virtual bool LoadPause(PendingPause& pause, Reason& reason) = 0;
  // Stores `pause` (none: takes a stored one away) in one durable step.
  virtual bool SavePause(const PendingPause& pause, Reason& reason) = 0;

 protected:
  ~ChoiceStore() = default;
};

// One stored entry, blanks around it ignored: appended to `names` in lower
// case when it is a host name, nothing when it is blank; otherwise false with
// a ChoiceNotAName reason naming `where`.
bool AddStoredName(std::string_view entry, const std::string& where, std::vector<std::string>& names, Reason& reason);

// The names of a list as stored in a file: one a line, '#' and what follows
// it on the line a comment, blanks around names and empty lines ignored.
// False, with a ChoiceNotAName reason naming `where` and the line, when a
// line holds something that is not a host name; `names` are in lower case.
bool ParseChoiceList(std::string_view text, const std::string& where, std::vector<std::string>& names, Reason& reason);

// What a list's file holds: a comment line saying what it is, then the names.
std::string ChoiceListText(ChoiceList list, const std::vector<std::string>& names);

#ifdef _WIN32
// The choices in the registry (settings/policy_names.h names every key and
// value), below HKEY_LOCAL_MACHINE in its 64-bit view, where Group Policy
// writes on 64-bit Windows: the machine's own in SOFTWARE\Nimbrel, each list
// a REG_MULTI_SZ value that a save replaces in one write and flushes; an
// administrator's below SOFTWARE\Policies\Nimbrel as the Group Policy
// templates write them: the Allow and Deny keys with one string value an
// entry, whatever the values' names, and the AllowLocalChoices and
// KeepBlocked switches (REG_DWORD). A missing key or value holds none; a
// value of another type, or an entry that is not a host name, fails the load.
// Anyone may read; only an administrator may save.
class RegistryChoiceStore final : public ChoiceStore {
 public:
  bool Load(StoredChoices& choices, Reason& reason) override;
  bool Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) override;
  std::string PolicyPlace() const override;
  // The value Pause (REG_QWORD) beside the lists; deleted where there is none.
  bool LoadPause(PendingPause& pause, Reason& reason) override;
  bool SavePause(const PendingPause& pause, Reason& reason) override;
};
#else
// The folder that holds allow.list and deny.list unless --settings names another.
constexpr const char kDefaultSettingsFolder[] = "/etc/nimbrel";

// The choices in `folder`'s allow.list and deny.list; a missing folder or
// file holds none. As root, a file another account could put in a list's way
// is refused as a hosts path is. A save replaces the list's file by name in
// one durable step (a new file flushed, renamed over the old one, the folder
// flushed), making the folder (0755) when it is missing; the file is 0644, so
// that anyone may read the choices that status compares with.
class FileChoiceStore final : public ChoiceStore {
 public:
  explicit FileChoiceStore(std::string folder) : folder_(std::move(folder)) {}
  bool Load(StoredChoices& choices, Reason& reason) override;
  bool Save(ChoiceList list, const std::vector<std::string>& names, Reason& reason) override;
  // POSIX has no policy: nothing names a place for one.
  std::string PolicyPlace() const override { return folder_; }
  // In the file `pause`: a comment line, then the end as a number.
  bool LoadPause(PendingPause& pause, Reason& reason) override;
  bool SavePause(const PendingPause& pause, Reason& reason) override;

  std::string PathOf(ChoiceList list) const;
  std::string PausePath() const;

 private:
  // Replaces the file at `path`, in the folder, with `text` in one durable step.
  bool Replace(const std::string& path, const std::string& text, Reason& reason);
  // What the file at `path` holds; empty where it is missing.
  bool ReadText(const std::string& path, std::string& text, Reason& reason) const;

  std::string folder_;
};
#endif
