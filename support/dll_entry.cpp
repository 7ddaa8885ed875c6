// The DLL entry point: there is nothing to set up or tear down, so every
// reason is answered with TRUE.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) {
  return TRUE;
}
