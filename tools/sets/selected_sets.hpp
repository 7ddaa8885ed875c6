// The volume sets a selection names: each selected volume's set, each set
// once however many of its volumes are selected, names compared as the file
// system compares them; and the panel's selection after the sets are dealt
// with.
#pragma once

#include "host/far_abi.hpp"

struct SelectedSets {
  BYTE fold[256];     // how the file system folds the names' case
  char *names;        // the sets' names, one after another
  int *set_of;        // for each selected item, its set, or -1
  const char **name;  // each set's name, in the order of its first volume selected
  int count;
};

// False without memory for the bookkeeping; *sets is then empty but may
// be freed all the same.
bool FindSelectedSets(const PluginPanelItem *selected, int items, SelectedSets *sets);
void FreeSelectedSets(SelectedSets *sets);

// The panel's first `items` selected ones lose their selection where
// done[set] is set for their set; the rest keep it.
void ShowDoneSets(PanelInfo &panel, int items, const SelectedSets &sets, const BYTE *done);
