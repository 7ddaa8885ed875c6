/*
 * Works out which volume sets a selection touches and, after the run, clears the selection of
 * those dealt with. FindSelectedSets allocates three arrays, GatherSets fills them in one pass,
 * and FreeSelectedSets releases them; the NameSet that spots repeats lives just for that pass. The
 * numbers in set_of tie it together: they index name here and the caller's done array in
 * ShowDoneSets.
 */
#include "tools/sets/selected_sets.hpp"

#include "tools/ui/host.hpp"
#include "tools/sets/name_set.hpp"
#include "tools/ui/selection.hpp"
#include "tools/sets/volume_set.hpp"

namespace {

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

int SetNameOf(const PluginPanelItem &item) {
  return IsDirectory(item) ? 0 : SetNameLength(item.FindData.cFileName);
}

// The set whose name is at `name` in sets.names; the sets are in the order
// of their names there.
int SetAt(const SelectedSets &sets, const char *name) {
  // Names are packed at rising addresses, so a binary search on the pointers themselves finds the
  // set. It needs the very pointer that was given to AddName, not an equal string elsewhere.
  int low = 0, high = sets.count - 1;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (sets.name[middle] < name) low = middle + 1; else high = middle;
  }
  return low;
}

void GatherSets(SelectedSets &sets, const PluginPanelItem *selected, int items, NameSet *known) {
  char *next = sets.names;
  for (int i = 0; i < items; ++i) {
    const int length = SetNameOf(selected[i]);
    sets.set_of[i] = -1;
    if (length == 0) continue;
    // The count includes the terminator: "a.001" has length 1, so 2 bytes store "a". A repeated
    // name leaves next where it is, and the following copy overwrites it.
    lstrcpynA(next, selected[i].FindData.cFileName, length + 1);
    if (const char *same = FindName(known, next)) {
      sets.set_of[i] = SetAt(sets, same);
      continue;
    }
    AddName(known, next);
    sets.name[sets.count] = next;
    sets.set_of[i] = sets.count++;
    next += length + 1;
  }
}

}  // namespace

bool FindSelectedSets(const PluginPanelItem *selected, int items, SelectedSets *sets) {
  SIZE_T bytes = 0;
  for (int i = 0; i < items; ++i) bytes += SetNameOf(selected[i]) + 1;
  sets->count = 0;
  sets->names = static_cast<char *>(Allocate(bytes));
  sets->set_of = static_cast<int *>(Allocate(sizeof(int) * (items + 1)));
  sets->name = static_cast<const char **>(Allocate(sizeof(char *) * (items + 1)));
  BuildNameFold(sets->fold);
  NameSet known;
  // All three pointers are assigned before this test, so after a failure FreeSelectedSets can
  // release whichever were obtained.
  if (!sets->names || !sets->set_of || !sets->name || !CreateNameSet(&known, items, sets->fold))
    return false;
  GatherSets(*sets, selected, items, &known);
  FreeNameSet(&known);
  return true;
}

void FreeSelectedSets(SelectedSets *sets) {
  Free(sets->names);
  Free(sets->set_of);
  Free(sets->name);
  sets->names = nullptr;
  sets->set_of = nullptr;
  sets->name = nullptr;
  sets->count = 0;
}

void ShowDoneSets(PanelInfo &panel, int items, const SelectedSets &sets, const BYTE *done) {
  BYTE *item_done = static_cast<BYTE *>(Allocate(items + 1));
  if (!item_done) return;
  // Items of no set hold -1, which must be ruled out before done is indexed.
  for (int i = 0; i < items; ++i) item_done[i] = sets.set_of[i] >= 0 && done[sets.set_of[i]];
  ShowDoneItems(panel, items, item_done);
  Free(item_done);
}
