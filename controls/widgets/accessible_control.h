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

// The result of WM_GETOBJECT for `window`, whose procedure got (wp, lp): an
// accessible object from `source` for OBJID_CLIENT, else 0 for the system's
// own answer. `holder` keeps the object while the window lives, so that one
// object answers every request; Disconnect it when the window goes.
class AccessibleHolder {
 public:
  AccessibleHolder() = default;
  ~AccessibleHolder() { Disconnect(); }
  AccessibleHolder(const AccessibleHolder&) = delete;
  AccessibleHolder& operator=(const AccessibleHolder&) = delete;

  LRESULT Answer(HWND window, AccessibleSource& source, WPARAM wp, LPARAM lp);
  // The source is gone: clients that still hold the object get CO_E_OBJNOTCONNECTED.
  void Disconnect();

 private:
  class Object;
  Object* m_object = nullptr;
};
