#pragma once
// What a screen reader learns of a control of ours that the system's own
// description gets wrong: a link label that the system takes for static text,
// a picture button whose caption is not drawn, a state's reason. The control
// answers WM_GETOBJECT (OBJID_CLIENT) with an AccessibleControl: it takes
// from its AccessibleSource what the source knows and asks the system's
// standard object of the window for the rest (place, parent, navigation,
// hit testing). oleacc.dll is loaded from System32 on the first request, so
// a program that no screen reader asks never loads it.

#include <windows.h>
// After windows.h, whose types it uses.
#include <oleacc.h>

#include <string>

// What a control tells screen readers about itself.
class AccessibleSource {
 public:
  virtual LONG AccessibleRole() const = 0;
  virtual std::string AccessibleName() const = 0;
  virtual std::string AccessibleDescription() const { return {}; }
  // Empty: no default action.
  virtual std::string AccessibleDefaultAction() const { return {}; }
  virtual void DoAccessibleDefaultAction() {}

 protected:
  ~AccessibleSource() = default;
};

// The accessible object of a control's window. The holder keeps it while the
// window lives, so that one object answers every request, and disconnects it
// when the window goes: clients that still hold it then get
// CO_E_OBJNOTCONNECTED.
class AccessibleHolder {
 public:
  AccessibleHolder() = default;
  ~AccessibleHolder() { Disconnect(); }
  AccessibleHolder(const AccessibleHolder&) = delete;
  AccessibleHolder& operator=(const AccessibleHolder&) = delete;

  // Called first by the window procedure of `window` with each message:
  // answers WM_GETOBJECT for OBJID_CLIENT with an object from `source` (true,
  // with `result`), and lets the object go on WM_DESTROY. False for what the
  // procedure handles itself, WM_DESTROY and the system's own answers included.
  bool Handle(HWND window, AccessibleSource& source, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

 private:
  LRESULT Answer(HWND window, AccessibleSource& source, WPARAM wp, LPARAM lp);
  void Disconnect();

  class Object;
  Object* m_object = nullptr;
};
