#pragma once
// Wrappers of the standard controls the dialogs use.

#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include "winlib/wnd.h"

class CButton : public CWnd {
 public:
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }

  // Owner-drawn buttons paint here: the parent's WM_DRAWITEM is reflected to it.
  virtual void DrawItem(DRAWITEMSTRUCT* /*dis*/) {}

 protected:
  BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

class CStatic : public CWnd {};

// A tooltip window. It is created by this object and destroyed with it.
class CToolTipCtrl : public CWnd {
 public:
  ~CToolTipCtrl() override;

  // A tooltip owned by parent's window; style adds TTS_* bits to WS_POPUP.
  bool Create(CWnd* parent, DWORD style = 0);

  // A tool for wnd: with rc null and id 0 the whole window (TTF_IDISHWND),
  // otherwise the rectangle rc (client coordinates of wnd) under id.
  bool AddTool(CWnd* wnd, const char* text, const RECT* rc = nullptr, UINT_PTR id = 0);
  void UpdateTipText(const char* text, CWnd* wnd, UINT_PTR id = 0);
  // A tool (id not 0) that shows only when Track shows it, where Track puts it.
  bool AddTrackingTool(CWnd* wnd, const char* text, UINT_PTR id);
  // Shows the tracking tool with its top left at `at` (screen coordinates), or hides it.
  void Track(CWnd* wnd, UINT_PTR id, bool show, POINT at = {});
  void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Activate(bool activate) { SendMessage(TTM_ACTIVATE, activate); }
  void SetMaxTipWidth(int width) { SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }
  void Pop() { SendMessage(TTM_POP); }
  void Update() { SendMessage(TTM_UPDATE); }

 private:
  static void FillToolInfo(TTTOOLINFOA& info, CWnd* wnd, UINT_PTR id);
};
