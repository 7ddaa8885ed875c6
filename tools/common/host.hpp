// The host's services, as this run's FarMain was given them.
#pragma once

#include "host/far_abi.hpp"

// Set by FarMain at the start of every run; the dialogs, the progress box
// and the run reach the host only through these.
extern PluginStartupInfo *Info;
extern FarStandardFunctions *FSF;
