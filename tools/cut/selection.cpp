/*
 * Clears the selection flag of panel items marked done, matching names in one pass that needs both
 * lists in the same order.
 */
#include "tools/cut/selection.hpp"

void DeselectSplitItems(PluginPanelItem *items, int item_count,
                        const PluginPanelItem *selected, int selected_count,
                        const BYTE *done) {
  int s = 0;
  for (int i = 0; i < item_count && s < selected_count; ++i) {
    if (lstrcmpA(items[i].FindData.cFileName, selected[s].FindData.cFileName))
      continue;
    if (done[s]) items[i].Flags &= ~PPIF_SELECTED;
    ++s;
  }
}
