// The tool runner: checks that a file is a tool, loads it, calls its
// FarMain once and unloads it.
#pragma once

#include "host/far_abi.hpp"

// DataSize < 0: command mode, Data is an argument vector of -DataSize
// elements. DataSize >= 0: Name is a file the user opened and becomes the
// only argument. Returns (HANDLE)-2 when FarMain ran, INVALID_HANDLE_VALUE
// otherwise.
HANDLE RunTool(PluginStartupInfo *info, const char *Name,
               const unsigned char *Data, int DataSize);
