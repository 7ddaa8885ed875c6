#include "tools/common/host.hpp"

PluginStartupInfo *Info;
FarStandardFunctions *FSF;
