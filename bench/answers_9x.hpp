// A tool DLL's imports made to answer as Windows 9x does for what chooses
// its kernels: there KERNEL32 has no IsProcessorFeaturePresent, so nothing
// says that the XMM registers are saved and the 486 code runs. Everything
// else keeps the real answers, so that a run differs only in its kernels.
#pragma once

#include <windows.h>

namespace bench {

// Puts the refusing GetProcAddress into the module's import slot; false
// when the module does not import GetProcAddress.
bool Answer9xForKernels(HMODULE module);

// How often a DLL so patched has been refused IsProcessorFeaturePresent.
long RefusedLookups();

}  // namespace bench
