// The join tool's run: the volume sets named by the selection in the active
// panel, the dialog, every sound set joined into one file in the
// destination, and the panel's selection showing which sets were joined.
#include "host/tool.hpp"
#include "tools/crew/crew.hpp"
#include "tools/ui/destination.hpp"
#include "tools/sets/find_set.hpp"
#include "tools/ui/host.hpp"
#include "tools/ui/progress.hpp"
#include "tools/sets/selected_sets.hpp"
#include "tools/crew/watch.hpp"
#include "tools/platform/platform.hpp"
#include "tools/join/join_dialog.hpp"
#include "tools/join/join_set.hpp"
#include "tools/join/par_join.hpp"
#include "tools/join/par_set.hpp"
#include "tools/join/set_check.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

struct Set {
  const char *name;  // in Run::found
  VolumeSet volumes;
  ParSet par;  // the recovery set that codes it, when the folder has one
  SetCheck check;
  bool ready;  // sound, and as its NAME.crc says, if it has one
  bool joined;
};

struct Run {
  char destination[MAX_PATH];
  char folder[MAX_PATH];  // the destination as a full path, ending in '\'
  char source[MAX_PATH];  // the panel's folder, the same way
  SelectedSets found;
  Set *sets;     // found's, in its order
  int set_count;
  Kernels kernels;  // chosen for the run, before any worker starts
  VolumeCrew *crew;
  TaskCrew *tasks;
  ParLibrary library;  // the PAR2 files of the panel's folder
  Progress progress;
  bool stopped;  // the user said to stop
};

void *Allocate(SIZE_T bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void Free(void *block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

// Each selected volume's set once; false without memory for the
// bookkeeping.
bool FindSets(Run &run, const PluginPanelItem *selected, int count) {
  if (!FindSelectedSets(selected, count, &run.found)) return false;
  run.sets = static_cast<Set *>(Allocate(sizeof(Set) * (run.found.count + 1)));
  if (!run.sets) return false;
  run.set_count = run.found.count;
  for (int s = 0; s < run.set_count; ++s) run.sets[s].name = run.found.name[s];
  return true;
}

// The size the joined set will have: the recovery set's word on it when
// one codes the set, else the volumes'.
ULONGLONG SetTotal(const Set &set) {
  return set.par.found ? set.par.total : set.volumes.sizes.total;
}

// A set that PAR2 recovery files code is joined by them, whatever the
// volumes look like: they say what the volumes were.
void FindRecoverySet(Run &run, Set &set) {
  if (run.library.packet_count == 0) return;
  SetListing listing;
  if (!ListSetVolumes(run.source, set.name, run.found.fold, &listing)) return;
  FindParSet(run.library, run.source, set.name, run.found.fold, listing, &set.par);
  FreeListing(&listing);
}

// Every set, and its NAME.crc, is checked before anything is written. A
// size other than the set's also catches higher-numbered volumes left of
// an earlier, longer split of the same name.
ULONGLONG CheckSets(Run &run) {
  ReadParLibrary(run.source, &run.library);
  ULONGLONG total = 0;
  for (int s = 0; s < run.set_count; ++s) {
    Set &set = run.sets[s];
    FindRecoverySet(run, set);
    // The recovery set says what the volumes are; the folder's sizes say
    // it only where there is none. PAR2 files of the set's own that cannot
    // vouch for it never let it be joined unchecked.
    if (!set.par.found) FindVolumeSet(run.source, set.name, run.found.fold, &set.volumes);
    const bool sound = set.par.found ? set.par.sound : set.volumes.sound && !set.par.unvouched;
    if (!sound) continue;
    ReadSetCheck(run.source, set.name, &set.check);
    set.ready = CheckAllows(set.check, SetTotal(set));
    if (set.ready) total += SetTotal(set);
  }
  return total;
}

bool JoinOne(Run &run, Set &set) {
  const DWORD *crc = set.check.present ? &set.check.values.crc : nullptr;
  if (set.par.found) {
    const ParJob job = {run.source, run.folder, set.name, &run.library, &set.par, crc,
                        &run.kernels};
    return JoinParSet(run.tasks, &run.progress, &run.stopped, job);
  }
  const SetJoin job = {run.source, run.folder, set.name, &set.volumes.sizes,
                       set.volumes.first_number, crc};
  return JoinSet(run.crew, &run.progress, &run.stopped, job);
}

void JoinSets(Run &run) {
  const bool have_folders = ResolveFolder(run.destination, run.folder) &&
                            ResolveFolder("", run.source);
  if (!have_folders) return;
  BeginProgress(&run.progress, CheckSets(run), "Склейка", "Прервать склейку?");
  for (int s = 0; s < run.set_count && !run.stopped; ++s) {
    Set &set = run.sets[s];
    if (set.ready) {
      set.joined = JoinOne(run, set);
      ProgressSourceDone(&run.progress, SetTotal(set));
    }
    WatchBetween(&run.progress, &run.stopped, s + 1 < run.set_count);
  }
  EndProgress(&run.progress);
}

void ShowJoined(Run &run, PanelInfo &panel, int count) {
  BYTE *done = static_cast<BYTE *>(Allocate(run.set_count + 1));
  if (!done) return;
  for (int s = 0; s < run.set_count; ++s) done[s] = run.sets[s].joined;
  ShowDoneSets(panel, count, run.found, done);
  Free(done);
}

void FreeRun(Run &run) {
  FreeCrew(run.crew);
  FreeTaskCrew(run.tasks);
  for (int s = 0; s < run.set_count; ++s) FreeParSet(&run.sets[s].par);
  FreeParLibrary(&run.library);
  FreeSelectedSets(&run.found);
  Free(run.sets);
}

}  // namespace

extern "C" int WINAPI FarMain(PluginStartupInfo *info, int, char **, int) {
  PanelInfo panel;
  Run run{};
  if (!BeginRun(info, &panel, run.destination)) return 0;
  const int count = SelectedCount(panel);
  run.kernels = ChooseKernels(FeaturesHere(SystemSavesXmm()));
  // Without memory for the bookkeeping nothing is written.
  if (FindSets(run, panel.SelectedItems, count) && run.set_count > 0 &&
      ShowJoinDialog(run.destination) &&
      (run.crew = CreateCrew(run.kernels.crc32)) != nullptr &&
      (run.tasks = CreateTaskCrew()) != nullptr) {
    JoinSets(run);
    ShowJoined(run, panel, count);
  }
  FreeRun(run);
  return 0;
}
