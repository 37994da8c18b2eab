#pragma once
// Allowed and blocked sites: the names a person allows (with every name below
// them) and blocks of their own, beside the policy's entries, which show as
// set by policy and cannot be removed. A name is checked as it is typed, the
// refusal shown under the field; Allow and Block add it to a list, Remove
// takes the selected name out. Nothing is stored until OK, which makes each
// list's additions and removals one change each; Cancel drops them.

#include <functional>
#include <string>
#include <vector>

#include "reasons/reason.h"
#include "settings/choice_store.h"
#include "ui/dialog_look.h"
#include "winlib/afx.h"

// Makes one change of the machine's own choices: adds `names` to `list`, or
// takes them out of it (`remove`). False with the reason.
using ChoiceChange =
    std::function<bool(ChoiceList list, bool remove, const std::vector<std::string>& names, Reason& reason)>;

class CSitesDlg : public CShadedDialog {
 public:
  // `store` gives the lists as they stand; `change` stores what OK applies.
  CSitesDlg(CWnd* parent, ChoiceStore& store, ChoiceChange change);
  ~CSitesDlg() override;

  // What the dialog says when a list change could not be stored, before the reason.
  static constexpr char kSaveFailedText[] = "Nimbrel could not save the allowed and blocked sites.";
  // What a policy entry shows after its name.
  static constexpr char kPolicySuffix[] = " (set by policy)";

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  void OnOK() override;
  void OnCancel() override;
  bool IsLabel(int id) const override;

 private:
  // One list as the dialog has it.
  struct SiteList {
    std::vector<std::string> policy;  // shown, never removed here
    std::vector<std::string> stored;  // the machine's own, as stored now
    std::vector<std::string> shown;   // the machine's own, as the dialog has them
  };
  SiteList& ListOf(ChoiceList list) { return m_lists[list == ChoiceList::Allow ? 0 : 1]; }
  static int BoxOf(ChoiceList list);
  static int RemoveButtonOf(ChoiceList list);

  void ShowList(ChoiceList list, const std::string& select = {});
  void ShowNote(const std::string& text);
  std::string TypedName() const;
  void OnNameChanged();
  void OnAdd(ChoiceList list);
  void OnRemove(ChoiceList list);
  void EnableRemove(ChoiceList list);
  // Disables every change, with `why` under the field.
  void RefuseChanges(const std::string& why);

  ChoiceStore& m_store;
  ChoiceChange m_change;
  SiteList m_lists[2];
  bool m_bChangesAllowed = true;
  bool m_bApplying = false;  // OK stores the changes; nothing else runs meanwhile
};
