// The volumes of one source, written by worker threads of the tool's own.
// The host thread plans the source, starts the workers, watches them and
// cleans up after them; the workers touch only files and the plan.
#pragma once

#include <windows.h>

#include "tools/cut/mapped_file.hpp"

enum { kMaxWorkers = 4 };

// A disk that reads sequentially is not made to seek between far places:
// the volumes in progress and the next one lie within this span.
enum : DWORD { kVolumeSpan = 64u * 1024 * 1024 };

// What the host thread settles before any worker starts.
struct SourcePlan {
  const MappedFile *source;
  const char *directory;  // full path, ending in a backslash
  const char *part;       // the name part that volume names are made from
  DWORD volume_size;
  int count;  // volumes of the source
  int limit;  // volumes that may be begun: count, or fewer when a volume's
              // name is a selected file
};

// The pure arithmetic of the plan.

// Volumes of a source of `size` bytes: an empty one still gets one, empty
// volume. 0 when the count does not fit an int.
int VolumeCount(ULONGLONG size, DWORD volume_size);
ULONGLONG VolumeOffset(int volume, DWORD volume_size);
DWORD VolumeLength(int volume, DWORD volume_size, ULONGLONG size);
// Whether the next volume may begin while the lowest volume in progress has
// its first unwritten byte at `unwritten`.
bool SpanAllows(ULONGLONG unwritten, ULONGLONG next_end);
// min(kMaxWorkers, processors, volumes), at least 1.
int WorkerCount(int processors, int volumes);
// How many of the workers can have a volume in progress at the same time
// under the span rule: they share the bound of the windows.
int WritersAtOnce(int workers, DWORD volume_size);

// Processors in the process's affinity mask (1 when it cannot be read).
int ProcessorsOfProcess();

struct VolumeCrew;

// Taken on the host thread, once per run; null without memory. Its worker
// threads are made as sources need them and live until FreeCrew, which
// waits for every one of them to end.
VolumeCrew *CreateCrew();
void FreeCrew(VolumeCrew *crew);

// Sets min(kMaxWorkers, processors, volumes to begin) workers on the plan,
// fewer when a thread cannot be made; with none, the calling thread writes
// every volume itself before this returns.
void StartVolumes(VolumeCrew *crew, const SourcePlan *plan);
// True when every worker is done with the source; waits up to
// `milliseconds` for that.
bool WaitVolumes(VolumeCrew *crew, DWORD milliseconds);
// While held, no worker begins a volume.
void HoldVolumes(VolumeCrew *crew, bool hold);
// Ends the writing within one window of each worker.
void StopVolumes(VolumeCrew *crew);

struct VolumeStatus {
  int finished;       // volumes complete
  ULONGLONG written;  // bytes written into volumes
};
void ReadVolumeStatus(VolumeCrew *crew, VolumeStatus *status);

// Waits for the workers to be done with the source, then removes the
// volumes that must not stay. True when every volume was written.
bool FinishVolumes(VolumeCrew *crew);
