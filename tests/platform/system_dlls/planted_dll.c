/* A DLL planted beside a test program: it must load only while the program
   still searches its own folder (system_dlls_test.cpp). */
__declspec(dllexport) int PlantedDllMarker(void) { return 42; }
