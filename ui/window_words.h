#pragma once
// The window's words from its string table (res/Nimbrel.rc): captions, menu
// items and the sentences of failure reasons.

#include <string>

#include "reasons/reason.h"
#include "winlib/afx.h"

// A text of the string table; "" when it has none.
CString LoadText(UINT id);

// The reason, with those that follow it, in the window's words.
std::string WordWindowReason(const Reason& reason);
