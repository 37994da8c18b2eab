#include <taskschd.h>
#include <windows.h>

#include <string>

#include "durable/durable.h"
#include "engine/pause.h"
#include "platform/win32_handles.h"

namespace {

using platform::Bstr;
using platform::ComRef;

// `text` in the ANSI code page as a BSTR, straight into the BSTR's own
// buffer: std::wstring would bring the library's whole wide-string code
// (about 35 KB) into the console program. Null when it cannot be made.
Bstr BstrOf(const std::string& text) {
  const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  Bstr wide(SysAllocStringLen(nullptr, static_cast<UINT>(length)));
  if (wide && length > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.Get(), length);
  }
  return wide;
}

bool Failed(HRESULT result, const char* step, Reason& reason) {
  SetLastError(static_cast<DWORD>(result));
  reason = hostfs::LastErrorReason(ReasonKind::PauseNotScheduled, step);
  return false;
}

// COM on this thread while it lives, when this call started it.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // A thread where COM runs already, in another apartment, serves as well.
  bool Ready() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// The Task Scheduler's root folder, connected as this process's account.
bool RootFolder(ComRef<ITaskFolder>& folder, Reason& reason) {
  ITaskService* service = nullptr;
  HRESULT result = CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                    reinterpret_cast<void**>(&service));
  if (FAILED(result)) return Failed(result, "the Task Scheduler", reason);
  const ComRef<ITaskService> owned(service);
  const VARIANT none{};
  result = service->Connect(none, none, none, none);
  if (FAILED(result)) return Failed(result, "the Task Scheduler", reason);
  const Bstr root = BstrOf("\\");
  ITaskFolder* opened = nullptr;
  result = service->GetFolder(root.Get(), &opened);
  if (FAILED(result)) return Failed(result, "the Task Scheduler's root folder", reason);
  folder = ComRef<ITaskFolder>(opened);
  return true;
}

}  // namespace

bool TaskSchedulerPauses::Schedule(const PendingPause& pause, Reason& reason) {
  char program[MAX_PATH * 2] = "";
  const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  if (length == 0 || length >= sizeof program) return Failed(HRESULT_FROM_WIN32(GetLastError()), "", reason);
  return Register(PauseTaskXml(pause, program), reason);
}

void TaskSchedulerPauses::Cancel() { Delete(); }

bool TaskSchedulerPauses::Register(const std::string& xml, Reason& reason) {
  const ComScope com;
  if (!com.Ready()) return Failed(com.result(), "COM", reason);
  ComRef<ITaskFolder> folder;
  if (!RootFolder(folder, reason)) return false;
  const Bstr name = BstrOf(kPauseTaskName);
  const Bstr text = BstrOf(xml);
  // The account the task runs as: SYSTEM, a service account without a password.
  VARIANT system{};
  system.vt = VT_BSTR;
  const Bstr systemName = BstrOf("S-1-5-18");
  system.bstrVal = systemName.Get();
  const VARIANT none{};
  IRegisteredTask* registered = nullptr;
  const HRESULT result = folder->RegisterTask(name.Get(), text.Get(), TASK_CREATE_OR_UPDATE, system, none,
                                              TASK_LOGON_SERVICE_ACCOUNT, none, &registered);
  if (FAILED(result)) return Failed(result, kPauseTaskName, reason);
  registered->Release();
  return true;
}

void TaskSchedulerPauses::Delete() {
  const ComScope com;
  Reason ignored;
  ComRef<ITaskFolder> folder;
  if (!com.Ready() || !RootFolder(folder, ignored)) return;
  const Bstr name = BstrOf(kPauseTaskName);
  folder->DeleteTask(name.Get(), 0);  // a task already gone is what is wanted
}
