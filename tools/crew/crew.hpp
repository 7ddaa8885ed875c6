// A crew of worker threads that write numbered volumes, the volumes in
// progress close together and begun in order. The host thread plans the
// work, starts the workers, watches them and cleans up after them; the
// workers touch only files and the plan. What a volume is (a file made from
// one source, or a source written into one file) is the tool's own.
#pragma once

#include <windows.h>

#include "tools/files/output_file.hpp"
#include "tools/kernels/crc32.hpp"

// An unchecked plan has at most kPlainWorkers workers. A checked one has
// the CRC to take besides the writes, and up to twice as many: those that
// cannot begin a volume read in and take the CRC ahead of the writers.
enum { kPlainWorkers = 4, kMaxWorkers = 2 * kPlainWorkers };

// A disk that reads sequentially is not made to seek between far places:
// the volumes in progress and the next one lie within this span.
enum : DWORD { kVolumeSpan = 64u * 1024 * 1024 };

// The pure arithmetic of the volumes of a whole.

// Volumes of a whole of `size` bytes: an empty one still gets one, empty
// volume. 0 when the count does not fit an int.
int VolumeCount(ULONGLONG size, ULONGLONG volume_size);
ULONGLONG VolumeOffset(int volume, ULONGLONG volume_size);
ULONGLONG VolumeLength(int volume, ULONGLONG volume_size, ULONGLONG size);
// Whether the next volume may begin while the lowest volume in progress has
// its first unwritten byte at `unwritten`.
bool SpanAllows(ULONGLONG unwritten, ULONGLONG next_end);
// min(kPlainWorkers, processors, volumes), at least 1.
int WorkerCount(int processors, int volumes);
// The workers on a plan: `workers` (WorkerCount), or when the plan is
// checked twice as many, within the processors.
int CrewSize(int workers, int processors, bool checked);
// How many of the workers can have a volume in progress at the same time
// under the span rule: they share the bound of the windows.
int WritersAtOnce(int workers, ULONGLONG volume_size);

// Processors in the process's affinity mask (1 when it cannot be read).
int ProcessorsOfProcess();

// What the host thread settles before any worker starts: volumes 1..count
// of a whole of `total` bytes, each of volume_size bytes but the last.
struct CrewPlan {
  int count;
  int limit;  // volumes that may be begun: count, or fewer
  ULONGLONG volume_size;
  ULONGLONG total;
  DWORD granularity;  // of the sources' windows
  // Whether every volume is read from one source at its own offset in the
  // whole; else each volume is a source of its own, read from its start.
  bool one_source;
  // Writes the volume with the worker's writer, whose source is for the
  // callee to fill in; on a worker's thread, or on the host thread when no
  // thread could be made. `worker` is 0..kMaxWorkers-1, the same for every
  // call on one thread. A window the writer is left with stays mapped for
  // the next volume unless the crew unmaps it; a callee whose sources go
  // away unmaps it itself. TRUE when every byte was written.
  BOOL (*write)(void *context, int worker, const VolumeWriter &writer, int volume);
  void *context;
  // Whether the workers take the CRC-32 of the bytes they write, or read in
  // ahead of another's writes, so that EndCrew can give the CRC of the
  // whole. A byte that cannot be read for it fails its volume.
  bool checked;
};

struct VolumeCrew;

// Whether no worker of a crew is busy, *busy read under `lock`; when some
// are, waits up to `milliseconds` on `done`, the auto-reset event the last
// of them sets, and reads again. The task crew waits the same way.
bool AwaitIdle(CRITICAL_SECTION *lock, const int *busy, HANDLE done, DWORD milliseconds);

// Taken on the host thread, once per run, with the CRC-32 chosen for the
// run (the kernels' crc32); null without memory. Its worker threads are
// made as wholes need them and live until FreeCrew, which waits for every
// one of them to end.
VolumeCrew *CreateCrew(Crc32Function crc32);
void FreeCrew(VolumeCrew *crew);

// Sets CrewSize workers on the plan, fewer when a thread cannot be made;
// with none, the calling thread writes every volume itself before this
// returns.
void StartCrew(VolumeCrew *crew, const CrewPlan *plan);
// True when every worker is done with the plan; waits up to `milliseconds`
// for that.
bool WaitCrew(VolumeCrew *crew, DWORD milliseconds);
// While held, no worker begins a volume.
void HoldCrew(VolumeCrew *crew, bool hold);
// Ends the writing within one block of each worker.
void StopCrew(VolumeCrew *crew);

struct VolumeStatus {
  int finished;       // volumes complete
  ULONGLONG written;  // bytes written of the volumes
};
void ReadCrewStatus(VolumeCrew *crew, VolumeStatus *status);

// How the plan ended, once every worker is done with it.
struct CrewOutcome {
  int begun;       // volumes 1..begun were begun
  int finished;    // of them, those complete
  int failed;      // the lowest volume that failed, or 0
  int unfinished;  // the lowest volume left unfinished on purpose, or 0
  bool stopped;    // StopCrew was called
  // The CRC-32 of the whole, from the shares of the pieces the workers
  // took, when the plan is checked and AllWritten; else 0.
  DWORD crc;
};
void EndCrew(VolumeCrew *crew, CrewOutcome *outcome);
// Every volume of the plan written, none failed or left unfinished.
bool AllWritten(const CrewPlan &plan, const CrewOutcome &outcome);
