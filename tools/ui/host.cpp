/*
 * Keeps the host's records for the run and answers simple questions about its panels.
 */
#include "tools/ui/host.hpp"

PluginStartupInfo *Info;
FarStandardFunctions *FSF;

bool BeginRun(PluginStartupInfo *info, PanelInfo *panel, char *destination) {
  Info = info;
  FSF = info->FSF;
  Info->Control(INVALID_HANDLE_VALUE, FCTL_GETANOTHERPANELINFO, panel);
  if (panel->Plugin) return false;
  // The folder is copied now because the next call fills the same *panel with the active panel.
  lstrcpynA(destination, panel->CurDir, MAX_PATH);
  Info->Control(INVALID_HANDLE_VALUE, FCTL_GETPANELINFO, panel);
  return !panel->Plugin;
}

bool IsDirectory(const PluginPanelItem &item) {
  return (item.FindData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int SelectedCount(const PanelInfo &panel) {
  return panel.SelectedItems && panel.SelectedItemsNumber > 0 ? panel.SelectedItemsNumber : 0;
}
