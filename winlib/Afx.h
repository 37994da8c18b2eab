#pragma once
// The whole class layer in one include.

#include "winlib/CString.h"
#include "winlib/Controls.h"
#include "winlib/Dialog.h"
#include "winlib/Gdi.h"
#include "winlib/WinApp.h"
#include "winlib/Wnd.h"
