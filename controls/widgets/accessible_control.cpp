#include "controls/widgets/accessible_control.h"

#include <new>

#include "platform/system_library.h"
#include "platform/win32_handles.h"

namespace {

using CreateStdAccessibleObjectCall = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using LresultFromObjectCall = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);

struct Oleacc {
  platform::Library module{platform::LoadSystemLibrary("oleacc.dll")};
  CreateStdAccessibleObjectCall createStandard =
      platform::FindExport<CreateStdAccessibleObjectCall>(module.Get(), "CreateStdAccessibleObject");
  LresultFromObjectCall lresultFromObject =
      platform::FindExport<LresultFromObjectCall>(module.Get(), "LresultFromObject");
  bool Ready() const { return createStandard && lresultFromObject; }
};

// Loaded once, kept for the process: objects handed out may outlive any window.
const Oleacc& OleaccCalls() {
  static const Oleacc calls;
  return calls;
}

HRESULT StringResult(const std::string& text, BSTR* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 0) return E_FAIL;
  *out = ::SysAllocStringLen(nullptr, static_cast<UINT>(length - 1));
  if (!*out) return E_OUTOFMEMORY;
  ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, *out, length);
  return S_OK;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

}  // namespace

// An IAccessible that answers role, name, description and default action of
// the control itself from its source, and everything else through the
// window's standard object. COM interfaces have no virtual destructor: the
// object deletes itself in Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AccessibleHolder::Object final : public IAccessible {
 public:
  Object(AccessibleSource& source, IAccessible* standard) : m_source(&source), m_standard(standard) {}

  void Disconnect() {
    m_source = nullptr;
    if (m_standard) m_standard->Release();
    m_standard = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_references)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = ::InterlockedDecrement(&m_references);
    if (left == 0) {
      Disconnect();
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // IDispatch: screen readers use the IAccessible methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible: the control's own answers.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    if (!IsSelf(child)) return m_standard->get_accName(child, name);
    return StringResult(m_source->AccessibleName(), name);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    if (!IsSelf(child)) return m_standard->get_accDescription(child, description);
    return StringResult(m_source->AccessibleDescription(), description);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    if (!IsSelf(child)) return m_standard->get_accRole(child, role);
    if (!role) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = m_source->AccessibleRole();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    if (!IsSelf(child)) return m_standard->get_accDefaultAction(child, action);
    const std::string own = m_source->AccessibleDefaultAction();
    return own.empty() ? m_standard->get_accDefaultAction(child, action) : StringResult(own, action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    if (!IsSelf(child) || m_source->AccessibleDefaultAction().empty()) return m_standard->accDoDefaultAction(child);
    m_source->DoAccessibleDefaultAction();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!m_source) return CO_E_OBJNOTCONNECTED;
    const HRESULT result = m_standard->get_accState(child, state);
    // A link is one whatever the standard object makes of a static control.
    if (SUCCEEDED(result) && IsSelf(child) && state->vt == VT_I4 && m_source->AccessibleRole() == ROLE_SYSTEM_LINK)
      state->lVal |= STATE_SYSTEM_LINKED;
    return result;
  }

  // The rest as the system describes the window.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return m_standard ? m_standard->get_accParent(parent) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    return m_standard ? m_standard->get_accChildCount(count) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return m_standard ? m_standard->get_accChild(child, out) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return m_standard ? m_standard->get_accValue(child, value) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    return m_standard ? m_standard->get_accHelp(child, help) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return m_standard ? m_standard->get_accHelpTopic(file, child, topic) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return m_standard ? m_standard->get_accKeyboardShortcut(child, shortcut) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return m_standard ? m_standard->get_accFocus(focus) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return m_standard ? m_standard->get_accSelection(selection) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return m_standard ? m_standard->accSelect(flags, child) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override {
    return m_standard ? m_standard->accLocation(left, top, width, height, child) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return m_standard ? m_standard->accNavigate(direction, start, end) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return m_standard ? m_standard->accHitTest(x, y, child) : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  ~Object() = default;

  LONG m_references = 1;
  AccessibleSource* m_source;
  IAccessible* m_standard;
};
#pragma GCC diagnostic pop

bool AccessibleHolder::Handle(HWND window, AccessibleSource& source, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_DESTROY) Disconnect();
  if (msg != WM_GETOBJECT) return false;
  result = Answer(window, source, wp, lp);
  return result != 0;
}

LRESULT AccessibleHolder::Answer(HWND window, AccessibleSource& source, WPARAM wp, LPARAM lp) {
  if (static_cast<LONG>(lp) != OBJID_CLIENT) return 0;
  const Oleacc& oleacc = OleaccCalls();
  if (!oleacc.Ready()) return 0;
  if (!m_object) {
    IAccessible* standard = nullptr;
    if (FAILED(
            oleacc.createStandard(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))) ||
        !standard)
      return 0;
    m_object = new (std::nothrow) Object(source, standard);
    if (!m_object) {
      standard->Release();
      return 0;
    }
  }
  return oleacc.lresultFromObject(__uuidof(IAccessible), wp, static_cast<IAccessible*>(m_object));
}

void AccessibleHolder::Disconnect() {
  if (!m_object) return;
  m_object->Disconnect();
  m_object->Release();
  m_object = nullptr;
}
