#pragma once
// Nimbrel runs elevated (and nimbrel-cli often as SYSTEM), so whatever DLL it
// loads runs with those rights. A DLL dropped beside the program, say in a
// Downloads folder, must never be one of them: every DLL comes from System32.
//
// Two halves, both from system_dlls.cpp, which nimbrel_system_dlls_only() in
// CMake adds to a program together with the post-link step that makes Windows
// read the second half:
// - LoadDllsFromSystem32Only(), the first statement of each entry point, for
//   every DLL loaded after start-up, including those the shell loads for us;
// - the executable's load configuration, whose dependent-load flags make
//   Windows 10 and later resolve the static imports from System32 as well.

#ifdef _WIN32
// Restricts the process's DLL search to System32 where the system can
// (SetDefaultDllDirectories, looked up at run time so older systems still start).
void LoadDllsFromSystem32Only();
#else
inline void LoadDllsFromSystem32Only() {}
#endif
