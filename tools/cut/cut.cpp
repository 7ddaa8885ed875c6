// The split tool's run: the destination from the passive panel, the dialog,
// then every file selected in the active panel cut into volumes, and the
// panel's selection showing which files were split.
#include "host/tool.hpp"
#include "tools/sets/check_text.hpp"
#include "tools/ui/destination.hpp"
#include "tools/ui/host.hpp"
#include "tools/files/mapped_file.hpp"
#include "tools/sets/name_set.hpp"
#include "tools/files/output_file.hpp"
#include "tools/platform/platform.hpp"
#include "tools/ui/progress.hpp"
#include "tools/ui/selection.hpp"
#include "tools/crew/watch.hpp"
#include "tools/cut/cut_dialog.hpp"
#include "tools/cut/join_script.hpp"
#include "tools/cut/volumes.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

struct Run {
  char destination[MAX_PATH];
  char folder[MAX_PATH];  // the destination as a full path, ending in '\'
  bool have_folder;
  DWORD volume_size;
  int make_script;
  // Set when the destination is the sources' own folder: only then can an
  // output file be one of the selected files.
  bool guard;
  NameSet selected;
  BYTE fold[256];
  VolumeCrew *crew;
  Progress progress;
  bool stopped;  // the user said to stop
};

bool IsSelectedName(Run &run, const char *name) {
  return run.guard && HasName(&run.selected, name);
}

// A leftover script or NAME.crc of an earlier run would rebuild or check
// the source against a mix of new and stale volumes.
void RemoveLeftover(Run &run, const char *name) {
  if (IsSelectedName(run, name)) return;
  char path[MAX_PATH];
  if (JoinOutputPath(path, run.folder, name)) DeleteFileA(path);
}

// The volumes that may be begun: up to the first whose name is a selected
// file, which must not be written over.
int VolumesBeforeSelected(Run &run, const char *part, int count) {
  if (!run.guard) return count;
  char volume[kVolumeNameSize];
  for (int v = 1; v <= count; ++v) {
    FormatVolumeName(volume, part, v);
    if (HasName(&run.selected, volume)) return v - 1;
  }
  return count;
}

// What a source split completely comes to.
struct Split {
  int count;  // volumes
  ULONGLONG size;
  DWORD crc;  // of its bytes, when asked for
};

// Volumes 1..count of the source; an empty source gets one empty volume.
// True when every byte reached a volume.
bool WriteVolumes(Run &run, const char *name, const char *part, Split *split) {
  MappedFile source;
  source.Open(name);
  bool done = false;
  if (source.IsOpen()) {
    SourcePlan plan{};
    plan.source = &source;
    plan.directory = run.folder;
    plan.part = part;
    plan.volume_size = run.volume_size;
    plan.count = VolumeCount(source.Size(), run.volume_size);
    plan.limit = VolumesBeforeSelected(run, part, plan.count);
    plan.checked = run.make_script != 0;
    ProgressSource(&run.progress, name, plan.count);
    StartVolumes(run.crew, &plan);
    WatchCrew(run.crew, &run.progress, &run.stopped);
    done = FinishVolumes(run.crew, plan, &split->crc);
    ShowCrewStatus(run.crew, &run.progress);
    split->count = plan.count;
    split->size = source.Size();
  }
  source.Close();
  return done;
}

bool WriteScript(Run &run, const char *script, const char *part, int count) {
  HANDLE out = CreateOutputFile(run.folder, script);
  BOOL written = out != INVALID_HANDLE_VALUE && WriteJoinScript(out, part, count);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  return written;
}

bool WriteCheck(Run &run, const char *check, const char *part, const Split &split) {
  char text[kCheckTextSize];
  const int length = FormatCheckText(text, part, split.size, split.crc);
  HANDLE out = CreateOutputFile(run.folder, check);
  if (out == INVALID_HANDLE_VALUE) return false;
  const BOOL written = WriteBlock(out, text, (DWORD)length);
  return CloseHandle(out) && written;
}

// The files beside the volumes of one source.
struct Companions {
  char script[kVolumeNameSize];
  char check[kVolumeNameSize];
};

// Asked for the join script, a selected file under either name stands in
// the way: the source is not split.
bool CompanionInTheWay(Run &run, const Companions &names) {
  return run.make_script &&
         (IsSelectedName(run, names.script) || IsSelectedName(run, names.check));
}

// True when the source was split completely (and its script and NAME.crc
// written, if asked for). A source that fails gets neither, and none is
// left of an earlier run; a NAME.crc is left of none when none is asked
// for, since it would describe other volumes.
bool SplitSource(Run &run, const char *name) {
  if (!run.have_folder) return false;
  const char *part = FSF->PointToName(name);
  Companions names;
  FormatScriptName(names.script, part);
  FormatCheckName(names.check, part);
  Split split = {};
  bool done = !CompanionInTheWay(run, names) && WriteVolumes(run, name, part, &split);
  // A script or a NAME.crc cut short could still rebuild a shorter file, or
  // refuse a sound set.
  if (done && run.make_script)
    done = WriteScript(run, names.script, part, split.count) &&
           WriteCheck(run, names.check, part, split);
  if (!done && run.make_script) RemoveLeftover(run, names.script);
  if (!done || !run.make_script) RemoveLeftover(run, names.check);
  return done;
}

void TrimEndSlash(char *path) {
  int length = lstrlenA(path);
  if (length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/'))
    path[length - 1] = 0;
}

// Resolves a folder to the form in which two spellings of it compare equal;
// false when it does not fit.
bool CanonicalFolder(const char *folder, char *out) {
  DWORD n = GetFullPathNameA(folder, MAX_PATH, out, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  char uniform[MAX_PATH];  // one spelling of 8.3 and long names, when the folder exists
  n = UniformPathName(out, uniform, MAX_PATH);
  if (n > 0 && n < MAX_PATH) lstrcpyA(out, uniform);
  TrimEndSlash(out);
  return true;
}

bool IsFolder(const char *path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A link or another drive letter is a spelling no text comparison sees
// through; the file system's own identity of the folder is. Where the
// system cannot tell it (Windows 9x), an existing folder may still be the
// same one under another name (a SUBST drive, a network path), and is
// taken as the same: at worst a source whose volume would bear a selected
// name stays unsplit. A folder that does not exist yet is not the
// sources', which does.
bool MaybeSameFolder(const char *here, const char *there) {
  BY_HANDLE_FILE_INFORMATION x, y;
  if (ReadFolderIdentity(here, &x) && ReadFolderIdentity(there, &y))
    return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  return IsFolder(there);
}

// Sources are named relative to the current folder. When either folder
// cannot be resolved, the names are checked anyway.
bool DestinationIsSourceFolder(Run &run) {
  char here[MAX_PATH], there[MAX_PATH];
  if (!CanonicalFolder(".", here) ||
      !CanonicalFolder(run.destination[0] ? run.destination : ".", there))
    return true;
  return SameName(here, there, run.fold) || MaybeSameFolder(here, there);
}

bool GuardSelection(Run &run, const PluginPanelItem *selected, int count) {
  run.selected.slots = nullptr;
  BuildNameFold(run.fold);
  run.guard = DestinationIsSourceFolder(run);
  if (!run.guard) return true;
  if (!CreateNameSet(&run.selected, count, run.fold)) return false;
  for (int i = 0; i < count; ++i) AddName(&run.selected, selected[i].FindData.cFileName);
  return true;
}

ULONGLONG PanelSize(const PluginPanelItem &item) {
  if (IsDirectory(item)) return 0;
  return ((ULONGLONG)item.FindData.nFileSizeHigh << 32) | item.FindData.nFileSizeLow;
}

ULONGLONG SelectedSize(const PluginPanelItem *selected, int count) {
  ULONGLONG total = 0;
  for (int i = 0; i < count; ++i) total += PanelSize(selected[i]);
  return total;
}

void SplitItems(Run &run, const PluginPanelItem *selected, int count, BYTE *done) {
  BeginProgress(&run.progress, SelectedSize(selected, count), "Резка", "Прервать резку?");
  for (int i = 0; i < count && !run.stopped; ++i) {
    const PluginPanelItem &item = selected[i];
    if (!IsDirectory(item)) done[i] = SplitSource(run, item.FindData.cFileName);
    ProgressSourceDone(&run.progress, PanelSize(item));
    WatchBetween(&run.progress, &run.stopped, i + 1 < count);
  }
  EndProgress(&run.progress);
}

// Without memory for the bookkeeping nothing is written: no source could be
// protected, nor its outcome shown.
void SplitSelection(Run &run, PanelInfo &panel) {
  const int count = SelectedCount(panel);
  BYTE *done = static_cast<BYTE *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count + 1));
  if (!done) return;
  // Chosen before any worker starts, and anew each run.
  run.crew = CreateCrew(ChooseCrc32Kernel(FeaturesHere(SystemSavesXmm())).crc32);
  if (run.crew && GuardSelection(run, panel.SelectedItems, count)) {
    run.have_folder = ResolveFolder(run.destination, run.folder);
    SplitItems(run, panel.SelectedItems, count, done);
    ShowDoneItems(panel, count, done);
  }
  FreeNameSet(&run.selected);
  FreeCrew(run.crew);
  HeapFree(GetProcessHeap(), 0, done);
}

}  // namespace

extern "C" int WINAPI FarMain(PluginStartupInfo *info, int, char **, int) {
  PanelInfo panel;
  Run run{};
  if (!BeginRun(info, &panel, run.destination)) return 0;
  run.volume_size = kDefaultVolumeSize;
  run.make_script = 0;
  if (!ShowCutDialog(run.destination, &run.volume_size, &run.make_script)) return 0;
  SplitSelection(run, panel);
  return 0;
}
