// The one entry point every tool DLL exports, undecorated, as "FarMain".
#pragma once

#include "far_abi.hpp"

typedef int(FAR_API *FarMainFn)(PluginStartupInfo *Info, int argc, char **argv,
                                int Reserved);

#define TOOL_ENTRY_NAME "FarMain"
