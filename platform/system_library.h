// DLLs that the programs load at run time, and their exports. A DLL loaded
// by an elevated program runs with its rights, so it comes from System32 and
// never from the program's folder (see system_dlls.h).
#pragma once

#include <windows.h>

#include <cstring>

namespace platform {

// What loading goes through: the system's own calls, or a test's.
struct LibraryLoadCalls {
  HMODULE(WINAPI* loadLibraryEx)(LPCSTR, HANDLE, DWORD) = &::LoadLibraryExA;
  UINT(WINAPI* getSystemDirectory)(LPSTR, UINT) = &::GetSystemDirectoryA;
};

// The DLL `name` ("bcrypt.dll") from System32. Null, with the loader's error,
// when it cannot be loaded from there.
inline HMODULE LoadSystemLibrary(const char* name, const LibraryLoadCalls& calls = {}) {
  if (const HMODULE module = calls.loadLibraryEx(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  // Vista and 7 without update KB2533623 do not know the flag and refuse it as
  // an invalid parameter: name the file by its full path there, and let its
  // own imports be looked for in its folder first.
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  char path[MAX_PATH];
  const UINT length = calls.getSystemDirectory(path, MAX_PATH);
  const std::size_t nameLength = std::strlen(name);
  if (length == 0 || length + 1 + nameLength >= MAX_PATH) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  path[length] = '\\';
  std::memcpy(path + length + 1, name, nameLength + 1);
  return calls.loadLibraryEx(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// An export's address as the function type it has: through the generic
// function type, which converts to any other without a warning.
template <typename FunctionPointer>
FunctionPointer AsFunction(FARPROC address) {
  return reinterpret_cast<FunctionPointer>(reinterpret_cast<void (*)()>(address));
}

// The export `name` of `module`; null when it or the module is missing.
template <typename FunctionPointer>
FunctionPointer FindExport(HMODULE module, const char* name) {
  return module ? AsFunction<FunctionPointer>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace platform
