/*
 * Pairs the selected items with the panel's own list by name, clears the finished ones and passes
 * the result to the host.
 */
#include "tools/ui/selection.hpp"

#include "tools/ui/host.hpp"

void DeselectDoneItems(PluginPanelItem *items, int item_count,
                        const PluginPanelItem *selected, int selected_count,
                        const BYTE *done) {
  int s = 0;
  for (int i = 0; i < item_count && s < selected_count; ++i) {
    if (lstrcmpA(items[i].FindData.cFileName, selected[s].FindData.cFileName))
      continue;
    if (done[s]) items[i].Flags &= ~PPIF_SELECTED;
    // s moves on only after a match, which keeps done[s] in step; a selected name absent from
    // items would leave all later ones selected.
    ++s;
  }
}

void ShowDoneItems(PanelInfo &panel, int count, const BYTE *done) {
  if (panel.PanelItems)
    DeselectDoneItems(panel.PanelItems, panel.ItemsNumber, panel.SelectedItems, count, done);
  Info->Control(INVALID_HANDLE_VALUE, FCTL_SETSELECTION, &panel);
  Info->Control(INVALID_HANDLE_VALUE, FCTL_REDRAWPANEL, nullptr);
}
