// The host's services, as this run's FarMain was given them.
#pragma once

#include "host/far_abi.hpp"

// Set by FarMain at the start of every run; the dialogs, the progress box
// and the run reach the host only through these.
extern PluginStartupInfo *Info;
extern FarStandardFunctions *FSF;

// Takes the host's records for this run, then the panels: the other
// panel's folder into `destination` (MAX_PATH bytes) and the active panel
// into *panel. False when either is a plug-in panel, where the tools do
// nothing.
bool BeginRun(PluginStartupInfo *info, PanelInfo *panel, char *destination);

// The selected items of the panel (the one under the cursor when nothing
// is selected), as many as the host lists.
int SelectedCount(const PanelInfo &panel);

// Whether the panel's item is a folder.
bool IsDirectory(const PluginPanelItem &item);
