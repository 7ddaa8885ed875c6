// The entry points the host calls, as the launcher defines them.
#pragma once

#include "host/far_abi.hpp"

extern "C" {
int FAR_API GetMinFarVersion();
void FAR_API SetStartupInfo(const PluginStartupInfo *Info);
void FAR_API GetPluginInfo(PluginInfo *Info);
HANDLE FAR_API OpenFilePlugin(char *Name, const unsigned char *Data,
                              int DataSize);
HANDLE FAR_API OpenPlugin(int OpenFrom, INT_PTR Item);
}

// The launcher's own file as the host named it at start-up: MAX_PATH bytes,
// not necessarily ending in a NUL.
const char *LauncherModuleName();
