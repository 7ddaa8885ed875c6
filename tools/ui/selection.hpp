// Giving the panel back its selection after a run: the items whose work was
// done completely lose it, every other item keeps what it had.
#pragma once

#include "host/far_abi.hpp"

// Clears PPIF_SELECTED in `items` for each selected[s] with done[s] set.
// The host lists the selection in panel order, so one walk over the panel
// pairs them up: a name comparison per panel item at most.
void DeselectDoneItems(PluginPanelItem *items, int item_count,
                        const PluginPanelItem *selected, int selected_count,
                        const BYTE *done);

// The same on the panel's items for its first `count` selected ones, then
// the selection handed to the host and the panel redrawn once.
void ShowDoneItems(PanelInfo &panel, int count, const BYTE *done);
