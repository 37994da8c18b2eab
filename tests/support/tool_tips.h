#pragma once
// A control's tool tip as the user meets it: found and read through the
// tooltip messages, not through the control's members.

#include <windows.h>

#include <string>

// The tooltip window of this thread that holds the tool (owner, id); id 0 is
// the whole window owner (TTF_IDISHWND). nullptr when none holds it.
HWND ToolTipOf(HWND owner, UINT_PTR id = 0);

// The tool's whole text (TTM_GETTEXTA stops at 79 characters under Wine, so
// the text is read wide). Empty when no tooltip holds the tool.
std::string ToolTipText(HWND owner, UINT_PTR id = 0);
