#pragma once
// CWnd: a C++ object bound to a window handle.
//
// Binding is a comctl32 window subclass (SetWindowSubclass) whose reference
// data is the object, plus a window property naming the object, so the system
// itself keeps the handle-to-object map: FromHandlePermanent asks it. Every
// message of a bound window passes through one dispatch point, WindowProc, which turns the messages the dialogs and
// controls use into virtual On... members; a class handles a message by
// overriding its On... member, and handles a message of its own (a private
// message, BM_SETCHECK, ...) by overriding WindowProc and passing the rest to
// its base. Default() hands the current message to the next procedure in the
// chain (the control's or dialog's own window procedure).
//
// Control notifications travel back to the control that sent them: WM_COMMAND
// from a child, WM_DRAWITEM (found by DRAWITEMSTRUCT::hwndItem) and
// WM_CTLCOLOR* are first offered to the child's OnChildNotify. For the
// control-colour messages the parent's OnCtlColor does it: its default asks
// the child's CtlColor and falls back to Default(), so an override can call
// CWnd::OnCtlColor first and then adjust the DC, as dialogs here do.
//
// Handlers run inside a noexcept dispatcher: an exception leaving a handler
// ends the program there instead of unwinding through user32.

#include <windows.h>

#include <memory>
#include <unordered_map>

#include "winlib/c_string.h"
#include "winlib/gdi.h"

// <windowsx.h> defines SubclassWindow as a macro; this layer has a member of that name.
#undef SubclassWindow

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }  // NOLINT

  // The object bound to hwnd, or nullptr.
  static CWnd* FromHandlePermanent(HWND hwnd);

  // Binds this object to an existing window: PreSubclassWindow runs first
  // (with m_hWnd set), then the subclass is installed. False when hwnd is not
  // a window, is already bound, or this object is bound already.
  bool SubclassWindow(HWND hwnd);
  bool SubclassDlgItem(int id, CWnd* parent);

  // A control of this window by dialog id: its bound object, else a non-owning
  // wrapper kept by this window until it is destroyed. nullptr when no such control.
  CWnd* GetDlgItem(int id);
  // Same for any window handle (the child of a control-colour message, the parent).
  CWnd* Wrap(HWND hwnd);

  // Thin Win32 calls on m_hWnd.
  LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const { return ::SendMessageA(m_hWnd, msg, wp, lp); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
  // Clears remove and sets add in the style; true when the style changed.
  bool ModifyStyle(DWORD remove, DWORD add);
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  bool ShowWindow(int command) { return ::ShowWindow(m_hWnd, command) != FALSE; }
  bool IsIconic() const { return ::IsIconic(m_hWnd) != FALSE; }
  void Invalidate(bool erase = true) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  bool RedrawWindow(const RECT* rc = nullptr, HRGN region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, rc, region, flags) != FALSE;
  }
  void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
  void GetClientRect(RECT* rc) const { ::GetClientRect(m_hWnd, rc); }
  void GetWindowRect(RECT* rc) const { ::GetWindowRect(m_hWnd, rc); }
  void ClientToScreen(POINT* pt) const { ::ClientToScreen(m_hWnd, pt); }
  bool SetWindowPos(HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, cx, cy, flags) != FALSE;
  }
  HMENU GetSystemMenu(bool revert) const { return ::GetSystemMenu(m_hWnd, revert); }
  HICON SetIcon(HICON icon, bool big) {
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
  }
  void SetFont(HFONT font, bool redraw = true) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
  HFONT GetFont() const { return reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  bool HasCapture() const { return m_hWnd && ::GetCapture() == m_hWnd; }
  int MessageBox(const char* text, const char* caption, UINT type) {
    return ::MessageBoxA(m_hWnd, text, caption, type);
  }
  // Centres this top-level window over its owner (or alternateOwner), or over
  // the monitor's work area when there is no visible owner; kept inside the work area.
  void CenterWindow(HWND alternateOwner = nullptr);
  bool DestroyWindow();

  // Called by the message loops of modal dialogs for every message bound for
  // this window or its children before it is dispatched; true swallows it.
  virtual BOOL PreTranslateMessage(MSG* msg);

 protected:
  // The one dispatch point. Overrides handle their own messages and pass the rest on.
  virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
  // The current message to the next window procedure in the chain.
  LRESULT Default();

  // Runs when a window is bound, before the subclass is installed.
  virtual void PreSubclassWindow() {}
  // Runs after WM_NCDESTROY, when m_hWnd is already null.
  virtual void PostNcDestroy() {}

  // Notifications reflected from the parent; true when handled (result in *result).
  // The default routes WM_CTLCOLOR* to CtlColor and WM_COMMAND to OnCommandReflect.
  virtual BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
  virtual HBRUSH CtlColor(CDC* /*dc*/, UINT /*ctlColor*/) { return nullptr; }  // nullptr: not handled
  virtual BOOL OnCommandReflect(UINT /*notifyCode*/) { return FALSE; }
  // Offers the current message to the bound object of child; true when it handled it.
  bool ReflectToChild(HWND child, LRESULT* result);

  // Message handlers. Each default passes the message on with Default().
  // Commands (menu, accelerator, control notification not handled by the control):
  // return TRUE when handled.
  virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
  virtual HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  virtual void OnPaint() { Default(); }
  virtual BOOL OnEraseBkgnd(CDC* /*dc*/) { return static_cast<BOOL>(Default()); }
  virtual void OnSize(UINT /*type*/, int /*cx*/, int /*cy*/) { Default(); }
  virtual void OnSysCommand(UINT /*id*/, LPARAM /*lp*/) { Default(); }
  virtual HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
  virtual void OnMouseMove(UINT /*flags*/, CPoint /*point*/) { Default(); }
  virtual void OnLButtonDown(UINT /*flags*/, CPoint /*point*/) { Default(); }
  virtual void OnLButtonUp(UINT /*flags*/, CPoint /*point*/) { Default(); }
  virtual void OnLButtonDblClk(UINT /*flags*/, CPoint /*point*/) { Default(); }
  virtual void OnMouseLeave() { Default(); }
  virtual void OnKillFocus(HWND /*newFocus*/) { Default(); }
  virtual void OnKeyDown(UINT /*key*/, UINT /*repeat*/, UINT /*flags*/) { Default(); }
  virtual BOOL OnSetCursor(HWND /*wnd*/, UINT /*hitTest*/, UINT /*message*/) { return static_cast<BOOL>(Default()); }

  // Binds without PreSubclassWindow (dialogs bind themselves at WM_INITDIALOG).
  bool Bind(HWND hwnd);
  // Set when this object created the window and so destroys it with itself.
  bool m_bOwnsWindow = false;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) noexcept;
  void Unbind();

  struct CurrentMessage {
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    bool valid = false;
  };
  CurrentMessage m_current;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> m_wrappers;
};
