// Where the machine's choices are kept: files on POSIX, the registry on
// Windows (hosts/registry_choices_win32.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "hosts/choices.h"
#include "hosts/reason.h"

// The names of a list as stored in a file: one a line, '#' and what follows
// it on the line a comment, blanks around names and empty lines ignored.
// False, with a ChoiceNotAName reason naming `where` and the line, when a
// line holds something that is not a host name; `names` are in lower case.
bool ParseChoiceList(std::string_view text, const std::string& where, std::vector<std::string>& names, Reason& reason);

// What a list's file holds: a comment line saying what it is, then the names.
std::string ChoiceListText(ChoiceList list, const std::vector<std::string>& names);

#ifndef _WIN32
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

  std::string PathOf(ChoiceList list) const;

 private:
  std::string folder_;
};
#endif
