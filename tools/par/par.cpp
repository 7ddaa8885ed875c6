// The protecting tool's run: the volume sets named by the selection in the
// active panel, the dialog, every sound set given PAR2 recovery files
// beside its volumes, and the panel's selection showing which sets were
// protected.
#include "host/tool.hpp"
#include "tools/ui/destination.hpp"
#include "tools/sets/find_set.hpp"
#include "tools/ui/host.hpp"
#include "tools/ui/progress.hpp"
#include "tools/sets/selected_sets.hpp"
#include "tools/crew/watch.hpp"
#include "tools/platform/platform.hpp"
#include "tools/par/par_dialog.hpp"
#include "tools/par/protect.hpp"
#include "tools/par2/recovery_code.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

struct Set {
  VolumeSet volumes;
  bool ready;  // sound, and within what one slice a volume can code
};

struct Run {
  char folder[MAX_PATH];  // the panel's, as a full path ending in '\'
  int asked;              // recovery slices the user asked for
  SelectedSets found;
  Set *sets;  // found's, in its order
  BYTE *done;  // each set: protected
  Kernels kernels;  // chosen for the run, before any worker starts
  TaskCrew *crew;
  Progress progress;
  bool stopped;  // the user said to stop
};

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// An empty volume has no slice (par2cmdline passes such files over), and
// a volume past 32 bits would need a slice larger than one of our words.
bool Codable(const VolumeSet &set) {
  return set.sound && set.sizes.count <= kMaxInputSlices && set.sizes.last > 0 &&
         set.sizes.first <= kMaxSliceSize;
}

ULONGLONG CheckSets(Run &run) {
  ULONGLONG total = 0;
  for (int s = 0; s < run.found.count; ++s) {
    Set &set = run.sets[s];
    FindVolumeSet(run.folder, run.found.name[s], run.found.fold, &set.volumes);
    set.ready = Codable(set.volumes);
    if (set.ready) total += set.volumes.sizes.total;
  }
  return total;
}

bool ProtectOne(Run &run, int s) {
  const VolumeSet &volumes = run.sets[s].volumes;
  const DWORD most = (DWORD)volumes.sizes.count;
  const DWORD recovery = (DWORD)run.asked < most ? (DWORD)run.asked : most;
  const ProtectJob job = {run.folder, run.found.name[s], &volumes, recovery, &run.kernels};
  return ProtectSet(run.crew, &run.progress, &run.stopped, job);
}

void ProtectSets(Run &run) {
  if (!ResolveFolder("", run.folder)) return;
  BeginProgress(&run.progress, CheckSets(run), "Защита", "Прервать защиту?");
  for (int s = 0; s < run.found.count && !run.stopped; ++s) {
    const Set &set = run.sets[s];
    if (set.ready) {
      run.done[s] = ProtectOne(run, s);
      ProgressSourceDone(&run.progress, set.volumes.sizes.total);
    }
    WatchBetween(&run.progress, &run.stopped, s + 1 < run.found.count);
  }
  EndProgress(&run.progress);
}

bool FindSets(Run &run, const PanelInfo &panel, int count) {
  if (!FindSelectedSets(panel.SelectedItems, count, &run.found)) return false;
  run.sets = static_cast<Set *>(Allocate(sizeof(Set) * (run.found.count + 1)));
  run.done = static_cast<BYTE *>(Allocate(run.found.count + 1));
  return run.sets && run.done;
}

}  // namespace

extern "C" int WINAPI FarMain(PluginStartupInfo *info, int, char **, int) {
  PanelInfo panel;
  Run run{};
  char unused[MAX_PATH];
  if (!BeginRun(info, &panel, unused)) return 0;
  const int count = SelectedCount(panel);
  run.kernels = ChooseKernels(FeaturesHere(SystemSavesXmm()));
  // Without memory for the bookkeeping nothing is written.
  if (FindSets(run, panel, count) && run.found.count > 0 && ShowParDialog(&run.asked) &&
      (run.crew = CreateTaskCrew()) != nullptr) {
    ProtectSets(run);
    ShowDoneSets(panel, count, run.found, run.done);
  }
  FreeTaskCrew(run.crew);
  Free(run.sets);
  Free(run.done);
  FreeSelectedSets(&run.found);
  return 0;
}
