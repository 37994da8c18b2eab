#include "ui/sites_dlg.h"

#include <algorithm>
#include <utility>

#include "controls/drawing/shade_effects.h"
#include "controls/widgets/keyboard_cues.h"
#include "hosts/host_name.h"
#include "res/resource.h"
#include "ui/dialog_look.h"
#include "ui/window_words.h"

namespace {

constexpr char kAllowedNotOnListNote[] =
    "The list blocks no name equal to it or below it now. It stays allowed, so that a later list cannot block it.";
constexpr char kBlockedButAllowedNote[] = "An allowed name covers it, and an allowed name wins: it stays unblocked.";
constexpr char kBlockedOnListNote[] = "The list blocks it already; it stays blocked should a later list drop it.";
constexpr char kAlreadyThereNote[] = "It is in that list already.";
constexpr char kSetByPolicyNote[] = "An administrator's policy puts it in that list already.";
constexpr char kNameLeftInFieldNote[] =
    "Choose Allow or Block for the name in the field, or clear the field, then choose OK.";

// Item data of a list box entry: whether a policy sets it.
constexpr LPARAM kLocalEntry = 0;
constexpr LPARAM kPolicyEntry = 1;

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The names of `from` that `other` does not hold, in their order.
std::vector<std::string> Without(const std::vector<std::string>& from, const std::vector<std::string>& other) {
  std::vector<std::string> left;
  for (const std::string& name : from)
    if (!Holds(other, name)) left.push_back(name);
  return left;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

constexpr ChoiceList kLists[] = {ChoiceList::Allow, ChoiceList::Deny};

}  // namespace

CSitesDlg::CSitesDlg(CWnd* parent, ChoiceStore& store, ChoiceChange change)
    : CShadedDialog(IDD_SITES, parent, ShadeEffect::CornerBump), m_store(store), m_change(std::move(change)) {}

bool CSitesDlg::IsLabel(int id) const {
  switch (id) {
    case IDC_SITES_NAME_LABEL:
    case IDC_SITES_NOTE:
    case IDC_SITES_ALLOWED_LABEL:
    case IDC_SITES_BLOCKED_LABEL:
      return true;
    default:
      return false;
  }
}

CSitesDlg::~CSitesDlg() = default;

int CSitesDlg::BoxOf(ChoiceList list) { return list == ChoiceList::Allow ? IDC_SITES_ALLOWED : IDC_SITES_BLOCKED; }

int CSitesDlg::RemoveButtonOf(ChoiceList list) {
  return list == ChoiceList::Allow ? IDC_SITES_ALLOWED_REMOVE : IDC_SITES_BLOCKED_REMOVE;
}

BOOL CSitesDlg::OnInitDialog() {
  CShadedDialog::OnInitDialog();
  // Long enough for any name the check refuses as too long, with room to spare.
  ::SendDlgItemMessageA(m_hWnd, IDC_SITES_NAME, EM_LIMITTEXT, 1024, 0);
  // A list box shows no text of its own; its label's, without the access
  // key, names it for screen readers that do not look at the label before it.
  for (const auto& [label, box] :
       {std::pair{IDC_SITES_ALLOWED_LABEL, IDC_SITES_ALLOWED}, std::pair{IDC_SITES_BLOCKED_LABEL, IDC_SITES_BLOCKED}}) {
    char text[128] = "";
    ::GetDlgItemTextA(m_hWnd, label, text, sizeof text);
    ::SetDlgItemTextA(m_hWnd, box, WithoutAccessKey(text).c_str());
  }

  StoredChoices stored;
  Reason reason;
  if (!m_store.Load(stored, reason)) {
    RefuseChanges(WordWindowReason(reason));
  } else {
    for (const ChoiceList list : kLists) {
      SiteList& shown = ListOf(list);
      shown.policy = stored.Policy(list);
      shown.stored = shown.shown = stored.Local(list);
    }
    if (!stored.localChoicesCount) {
      RefuseChanges(WordWindowReason({ReasonKind::LocalChoicesOff, m_store.PolicyPlace(), "", {}}));
    }
  }
  for (const ChoiceList list : kLists) {
    ShowList(list);
    EnableRemove(list);
  }
  ::SetFocus(::GetDlgItem(m_hWnd, m_bChangesAllowed ? IDC_SITES_NAME : IDC_SITES_ALLOWED));
  return FALSE;
}

void CSitesDlg::RefuseChanges(const std::string& why) {
  m_bChangesAllowed = false;
  for (const int id : {IDC_SITES_NAME, IDC_SITES_ALLOW, IDC_SITES_BLOCK})
    ::EnableWindow(::GetDlgItem(m_hWnd, id), FALSE);
  ShowNote(why);
}

void CSitesDlg::ShowList(ChoiceList list, const std::string& select) {
  const SiteList& names = ListOf(list);
  HWND box = ::GetDlgItem(m_hWnd, BoxOf(list));
  ::SendMessageA(box, WM_SETREDRAW, FALSE, 0);
  ::SendMessageA(box, LB_RESETCONTENT, 0, 0);
  const auto add = [box](const std::string& text, LPARAM data) {
    const LRESULT at = ::SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) ::SendMessageA(box, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
    return at;
  };
  for (const std::string& name : Sorted(names.policy)) add(name + kPolicySuffix, kPolicyEntry);
  for (const std::string& name : Sorted(names.shown)) {
    const LRESULT at = add(name, kLocalEntry);
    if (name == select) ::SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  ::SendMessageA(box, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(box, nullptr, TRUE);
}

void CSitesDlg::EnableRemove(ChoiceList list) {
  HWND box = ::GetDlgItem(m_hWnd, BoxOf(list));
  HWND button = ::GetDlgItem(m_hWnd, RemoveButtonOf(list));
  const LRESULT selected = ::SendMessageA(box, LB_GETCURSEL, 0, 0);
  const bool removable = m_bChangesAllowed && selected != LB_ERR &&
                         ::SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0) == kLocalEntry;
  // A disabled button keeps no focus: it goes to the list the button works on.
  if (!removable && ::GetFocus() == button) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(box), TRUE);
  ::EnableWindow(button, removable);
}

void CSitesDlg::ShowNote(const std::string& text) {
  HWND note = ::GetDlgItem(m_hWnd, IDC_SITES_NOTE);
  char shown[2048] = "";
  ::GetWindowTextA(note, shown, sizeof shown);
  if (text == shown) return;
  ::SetWindowTextA(note, text.c_str());
  // The label has no background of its own: what lies under it is painted
  // again, then the new text over it.
  RECT area;
  ::GetWindowRect(note, &area);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
  RedrawWindow(&area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // Screen readers hear the new note.
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, note, OBJID_CLIENT, CHILDID_SELF);
}

std::string CSitesDlg::TypedName() const {
  char typed[1100] = "";
  ::GetDlgItemTextA(m_hWnd, IDC_SITES_NAME, typed, sizeof typed);
  return typed;
}

void CSitesDlg::OnNameChanged() {
  const std::string typed = TypedName();
  std::string name;
  Reason refusal;
  // A name only the block refuses (one Defender guards) says so too.
  if (typed.empty() || CheckNameToBlock(typed, name, refusal))
    ShowNote("");
  else
    ShowNote(WordWindowReason(refusal));
}

void CSitesDlg::OnAdd(ChoiceList list) {
  const std::string typed = TypedName();
  std::string name;
  Reason refusal;
  SiteList& names = ListOf(list);
  const bool checked =
      list == ChoiceList::Allow ? CheckHostName(typed, name, refusal) : CheckNameToBlock(typed, name, refusal);
  if (checked && list == ChoiceList::Deny && !Holds(names.shown, name) && names.shown.size() >= kMaxOwnNames) {
    refusal = {ReasonKind::TooManyOwnNames, typed, std::to_string(kMaxOwnNames), {}};
  }
  HWND field = ::GetDlgItem(m_hWnd, IDC_SITES_NAME);
  if (!refusal.empty()) {
    const std::string text = WordWindowReason(refusal);
    ShowNote(text);
    MessageBox(text.c_str(), "Nimbrel", MB_OK | MB_ICONWARNING);
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);  // selects the text, to type it anew
    return;
  }
  std::string note;
  if (Holds(names.policy, name)) {
    note = kSetByPolicyNote;
  } else if (Holds(names.shown, name)) {
    note = kAlreadyThereNote;
  } else {
    names.shown.push_back(name);
    Choices allowed;
    for (const std::vector<std::string>* from : {&ListOf(ChoiceList::Allow).policy, &ListOf(ChoiceList::Allow).shown})
      for (const std::string& entry : *from) allowed.allowed.push_back({entry, ChoiceOrigin::Local});
    if (list == ChoiceList::Allow && !ListHasNameOrBelow(name))
      note = kAllowedNotOnListNote;
    else if (list == ChoiceList::Deny && IsAllowed(allowed, name))
      note = kBlockedButAllowedNote;
    else if (list == ChoiceList::Deny && ListHasName(name))
      note = kBlockedOnListNote;
  }
  ::SetWindowTextA(field, "");  // clears the note with it
  ShowList(list, name);
  EnableRemove(list);
  ShowNote(note.empty() ? "" : "\"" + name + "\": " + note);
  SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
}

void CSitesDlg::OnRemove(ChoiceList list) {
  HWND box = ::GetDlgItem(m_hWnd, BoxOf(list));
  const LRESULT selected = ::SendMessageA(box, LB_GETCURSEL, 0, 0);
  if (selected == LB_ERR || ::SendMessageA(box, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0) != kLocalEntry)
    return;
  char name[300] = "";
  if (::SendMessageA(box, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0) >= static_cast<LRESULT>(sizeof name)) return;
  ::SendMessageA(box, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(name));
  std::vector<std::string>& shown = ListOf(list).shown;
  shown.erase(std::remove(shown.begin(), shown.end(), std::string(name)), shown.end());
  ShowList(list);
  // The entry that took its place is the next to remove.
  const LRESULT count = ::SendMessageA(box, LB_GETCOUNT, 0, 0);
  if (count > 0) ::SendMessageA(box, LB_SETCURSEL, static_cast<WPARAM>(std::min(selected, count - 1)), 0);
  EnableRemove(list);
}

BOOL CSitesDlg::OnCommand(WPARAM wp, LPARAM lp) {
  if (m_bApplying) return TRUE;  // the waits of a change handle messages: no second command meanwhile
  const UINT code = HIWORD(wp);
  switch (LOWORD(wp)) {
    case IDC_SITES_NAME:
      if (code == EN_CHANGE) OnNameChanged();
      return TRUE;
    case IDC_SITES_ALLOWED:
    case IDC_SITES_BLOCKED:
      if (code == LBN_SELCHANGE) EnableRemove(LOWORD(wp) == IDC_SITES_ALLOWED ? ChoiceList::Allow : ChoiceList::Deny);
      return TRUE;
    default:
      break;
  }
  if (code == BN_CLICKED) {
    switch (LOWORD(wp)) {
      case IDC_SITES_ALLOW:
        OnAdd(ChoiceList::Allow);
        return TRUE;
      case IDC_SITES_BLOCK:
        OnAdd(ChoiceList::Deny);
        return TRUE;
      case IDC_SITES_ALLOWED_REMOVE:
        OnRemove(ChoiceList::Allow);
        return TRUE;
      case IDC_SITES_BLOCKED_REMOVE:
        OnRemove(ChoiceList::Deny);
        return TRUE;
      default:
        break;
    }
  }
  return CShadedDialog::OnCommand(wp, lp);
}

void CSitesDlg::OnOK() {
  if (!TypedName().empty()) {
    // Enter in the field is not an add: which list the name is for is the person's to say.
    ShowNote(kNameLeftInFieldNote);
    ::MessageBeep(MB_ICONWARNING);
    SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(::GetDlgItem(m_hWnd, IDC_SITES_NAME)), TRUE);
    return;
  }
  m_bApplying = true;
  // Removals first: they make room under the limit of own names.
  for (const ChoiceList list : kLists) {
    SiteList& names = ListOf(list);
    for (const bool remove : {true, false}) {
      const std::vector<std::string> changed =
          remove ? Without(names.stored, names.shown) : Without(names.shown, names.stored);
      if (changed.empty()) continue;
      Reason reason;
      if (!m_change(list, remove, changed, reason)) {
        m_bApplying = false;
        // What was stored stays stored; OK again tries the rest.
        std::string text = kSaveFailedText;
        if (!reason.empty()) text += "\n\n" + WordWindowReason(reason);
        MessageBox(text.c_str(), "Nimbrel", MB_OK | MB_ICONERROR);
        return;
      }
      if (remove)
        names.stored = Without(names.stored, changed);
      else
        names.stored.insert(names.stored.end(), changed.begin(), changed.end());
    }
  }
  m_bApplying = false;
  EndDialog(IDOK);
}

void CSitesDlg::OnCancel() {
  if (m_bApplying) return;
  CShadedDialog::OnCancel();
}
