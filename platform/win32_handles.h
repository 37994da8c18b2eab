// The owners of the Win32 handle kinds the program uses, each a UniqueHandle
// with the release function the platform documentation names for it. GDI
// objects have their own owners in winlib/gdi.h.
#pragma once

#include <windows.h>

#include "platform/unique_handle.h"

namespace platform {

// A kernel object that a failed open answers with null (mutex, token, event).
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static bool Close(Type handle) { return ::CloseHandle(handle) != FALSE; }
};
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// A file, which CreateFile answers with INVALID_HANDLE_VALUE when it fails.
struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Close(Type handle) { return ::CloseHandle(handle) != FALSE; }
};
using FileHandle = UniqueHandle<FileHandleTraits>;

// A FindFirstFile search.
struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static bool Close(Type handle) { return ::FindClose(handle) != FALSE; }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

// A library that LoadLibrary loaded.
struct LibraryTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static bool Close(Type module) { return ::FreeLibrary(module) != FALSE; }
};
using Library = UniqueHandle<LibraryTraits>;

// An open registry key (RegOpenKeyEx, RegCreateKeyEx).
struct RegistryKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static bool Close(Type key) { return ::RegCloseKey(key) == ERROR_SUCCESS; }
};
using RegistryKey = UniqueHandle<RegistryKeyTraits>;

// Memory the system allocated with LocalAlloc for the caller (security
// descriptors, SID strings, FormatMessage buffers).
template <typename Pointer>
struct LocalMemoryTraits {
  using Type = Pointer;
  static Type Invalid() { return nullptr; }
  static bool Close(Type memory) { return ::LocalFree(memory) == nullptr; }
};
template <typename Pointer>
using LocalMemory = UniqueHandle<LocalMemoryTraits<Pointer>>;

// Movable global memory (GlobalAlloc).
struct GlobalMemoryTraits {
  using Type = HGLOBAL;
  static Type Invalid() { return nullptr; }
  static bool Close(Type memory) { return ::GlobalFree(memory) == nullptr; }
};
using GlobalMemory = UniqueHandle<GlobalMemoryTraits>;

// A SID from AllocateAndInitializeSid.
struct AllocatedSidTraits {
  using Type = PSID;
  static Type Invalid() { return nullptr; }
  static bool Close(Type sid) { return ::FreeSid(sid) == nullptr; }
};
using AllocatedSid = UniqueHandle<AllocatedSidTraits>;

// A window that belongs to no window object of the class layer.
struct WindowTraits {
  using Type = HWND;
  static Type Invalid() { return nullptr; }
  static bool Close(Type window) { return ::DestroyWindow(window) != FALSE; }
};
using Window = UniqueHandle<WindowTraits>;

// A menu that no window holds (CreatePopupMenu).
struct MenuTraits {
  using Type = HMENU;
  static Type Invalid() { return nullptr; }
  static bool Close(Type menu) { return ::DestroyMenu(menu) != FALSE; }
};
using Menu = UniqueHandle<MenuTraits>;

// A string SysAllocString made (COM's BSTR).
struct BstrTraits {
  using Type = BSTR;
  static Type Invalid() { return nullptr; }
  static bool Close(Type text) {
    ::SysFreeString(text);
    return true;
  }
};
using Bstr = UniqueHandle<BstrTraits>;

// One reference to a COM object.
template <typename Interface>
struct ComTraits {
  using Type = Interface*;
  static Type Invalid() { return nullptr; }
  static bool Close(Type object) {
    object->Release();
    return true;
  }
};
template <typename Interface>
using ComRef = UniqueHandle<ComTraits<Interface>>;

}  // namespace platform
