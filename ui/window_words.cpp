#include "ui/window_words.h"

#include "reasons/reason_text.h"
#include "res/resource.h"

CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

namespace {

std::string ReasonSentenceOfStringTable(ReasonKind kind) {
  return std::string(LoadText(IDS_REASON_FIRST + static_cast<UINT>(kind)));
}

}  // namespace

std::string WordWindowReason(const Reason& reason) { return WordReason(reason, ReasonSentenceOfStringTable); }
