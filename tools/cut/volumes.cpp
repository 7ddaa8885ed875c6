#include "tools/cut/volumes.hpp"

#include "tools/cut/join_script.hpp"
#include "tools/cut/output_file.hpp"
#include "tools/common/platform.hpp"

int VolumeCount(ULONGLONG size, DWORD volume_size) {
  if (volume_size == 0) return 0;
  if (size == 0) return 1;
  const ULONGLONG count = (size - 1) / volume_size + 1;
  return count > 0x7FFFFFFF ? 0 : (int)count;
}

ULONGLONG VolumeOffset(int volume, DWORD volume_size) {
  return (ULONGLONG)(volume - 1) * volume_size;
}

DWORD VolumeLength(int volume, DWORD volume_size, ULONGLONG size) {
  const ULONGLONG rest = size - VolumeOffset(volume, volume_size);
  return rest < volume_size ? (DWORD)rest : volume_size;
}

bool SpanAllows(ULONGLONG unwritten, ULONGLONG next_end) {
  return next_end - unwritten <= kVolumeSpan;
}

int WorkerCount(int processors, int volumes) {
  int n = kMaxWorkers;
  if (processors < n) n = processors;
  if (volumes < n) n = volumes;
  return n < 1 ? 1 : n;
}

int WritersAtOnce(int workers, DWORD volume_size) {
  // k volumes in progress at once span more than (k - 1) whole volumes.
  const ULONGLONG most = volume_size >= kVolumeSpan ? 1 : kVolumeSpan / volume_size + 1;
  return most < (ULONGLONG)workers ? (int)most : workers;
}

int ProcessorsOfProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  int n = 0;
  for (; process; process &= process - 1) ++n;
  return n < 1 ? 1 : n;
}

namespace {

// Thread stacks are reserved, not committed: a worker needs a few path
// buffers and the file functions' frames.
enum : DWORD { kWorkerStack = 64 * 1024 };

// Writes of half a MiB let the pages behind them be read in by idle workers
// meanwhile, and a stop take effect soon.
enum : DWORD { kWriteBlock = 512u * 1024, kTouchStep = 1024 * 1024 };

// The first pages of a window are the writer's own: it is on them at once.
enum : DWORD { kWriterLead = 256 * 1024 };

struct Worker {
  VolumeCrew *crew;
  int index;
  unsigned source;      // the last source it has seen
  int volume;           // the volume in progress, or 0
  ULONGLONG unwritten;  // its first byte not yet written
  SourceWindow window;
  char directory[MAX_PATH];  // a copy: making folders changes it briefly
  // The part of its window not yet written nor read in by another worker,
  // and how many workers are reading it in right now.
  const BYTE *ahead, *ahead_end;
  int touching;
};

}  // namespace

struct VolumeCrew {
  CRITICAL_SECTION lock;
  HANDLE wake;  // manual reset; set when a waiting worker may look again
  const SourcePlan *plan;
  DWORD bound;     // each worker's largest window
  // Whether a worker may keep its window for its next volume: not when the
  // windows are wider than a share of all workers, which only as many
  // workers as write at once may map.
  bool keep_windows;
  int next;        // the next volume to begin
  int failed;      // the lowest volume that failed, or 0
  int unfinished;  // the lowest volume left unfinished on purpose, or 0
  int finished;
  int waiting;
  bool held, stopped;
  ULONGLONG written;
  // The workers live for the whole run, since making a thread costs about
  // as much as writing a small volume; each source has its own part of them.
  int processors;  // in the process's affinity mask, read once per run
  int threads;
  int taking_part;  // workers on this source: the first ones
  int busy;         // of them, those not done with it
  unsigned source;  // counts the sources begun
  bool quit;
  HANDLE done;      // auto reset; set when the last busy worker is done
  HANDLE thread[kMaxWorkers];
  Worker worker[kMaxWorkers];
};

namespace {

// Under the lock.
bool NextMayBegin(const VolumeCrew *crew) {
  const Worker *lowest = nullptr;
  for (const Worker &w : crew->worker)
    if (w.volume && (!lowest || w.volume < lowest->volume)) lowest = &w;
  if (!lowest) return true;
  const SourcePlan &plan = *crew->plan;
  const ULONGLONG end = VolumeOffset(crew->next, plan.volume_size) +
                        VolumeLength(crew->next, plan.volume_size, plan.source->Size());
  return SpanAllows(lowest->unwritten, end);
}

// Under the lock: after a stop or a failure nothing more is begun.
bool Ended(const VolumeCrew *crew) { return crew->stopped || crew->failed; }

bool AllBegun(const VolumeCrew *crew) { return crew->next > crew->plan->limit; }

bool AnyInProgress(const VolumeCrew *crew) {
  for (const Worker &w : crew->worker)
    if (w.volume) return true;
  return false;
}

void WakeWaiting(VolumeCrew *crew) {
  if (crew->waiting) SetEvent(crew->wake);
}

// Under the lock, which it leaves while it waits: until someone changes
// what the crew is doing, or a tenth of a second at most, so that a wake
// lost between two waiters costs no more than that.
void AwaitChange(VolumeCrew *crew) {
  ResetEvent(crew->wake);
  ++crew->waiting;
  LeaveCriticalSection(&crew->lock);
  WaitForSingleObject(crew->wake, 100);
  EnterCriticalSection(&crew->lock);
  --crew->waiting;
}

// Under the lock: the worker whose window has pages left to read in.
Worker *WorkerAhead(VolumeCrew *crew) {
  for (Worker &w : crew->worker)
    if (w.ahead < w.ahead_end) return &w;
  return nullptr;
}

// Under the lock, which it leaves for the reading: a worker that may not
// begin a volume reads in the next pages of another's window, so that its
// writes find them there. A page that cannot be read fails here quietly and
// fails the write later.
void TouchAhead(VolumeCrew *crew, Worker *writer) {
  const BYTE *from = writer->ahead;
  const DWORD rest = (DWORD)(writer->ahead_end - from);
  const DWORD step = rest < kTouchStep ? rest : kTouchStep;
  writer->ahead += step;
  ++writer->touching;
  LeaveCriticalSection(&crew->lock);
  IsBadReadPtr(from, step);
  EnterCriticalSection(&crew->lock);
  --writer->touching;
}

// The volume this worker begins now, in order, or 0 when there is none.
int BeginVolume(Worker *w) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  int volume = 0;
  // Once every volume is begun, a worker stays to read in for the others
  // until the last of them is written.
  while (!Ended(crew)) {
    if (!AllBegun(crew) && !crew->held && NextMayBegin(crew)) {
      volume = crew->next++;
      w->volume = volume;
      w->unwritten = VolumeOffset(volume, crew->plan->volume_size);
      break;
    }
    if (Worker *writer = WorkerAhead(crew)) {
      TouchAhead(crew, writer);
      continue;
    }
    if (AllBegun(crew) && !AnyInProgress(crew)) break;
    AwaitChange(crew);
  }
  LeaveCriticalSection(&crew->lock);
  return volume;
}

// Whether the volume is to be given up: it would be deleted anyway.
bool GivenUp(const VolumeCrew *crew, int volume) {
  return crew->stopped || (crew->failed && volume > crew->failed);
}

void Ahead(void *context, const BYTE *data, DWORD length) {
  Worker *w = static_cast<Worker *>(context);
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  const DWORD skip = length < kWriterLead ? length : kWriterLead;
  w->ahead = data ? data + skip : nullptr;
  w->ahead_end = data ? data + length : nullptr;
  while (!data && w->touching) {
    LeaveCriticalSection(&crew->lock);
    Sleep(0);
    EnterCriticalSection(&crew->lock);
  }
  if (data) WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

BOOL AfterBlock(void *context, ULONGLONG reached) {
  Worker *w = static_cast<Worker *>(context);
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  const DWORD moved = (DWORD)(reached - w->unwritten);
  crew->written += moved;
  w->unwritten = reached;
  if (w->ahead) {
    // Pages the writer has passed need no reading in.
    const BYTE *at = static_cast<const BYTE *>(w->window.view) + (reached - w->window.start);
    if (w->ahead < at) w->ahead = at < w->ahead_end ? at : w->ahead_end;
  }
  const bool go_on = !GivenUp(crew, w->volume);
  // The waiting care only whether the next volume may begin now; waking
  // them after every block would cost a call into the system each time.
  if (!AllBegun(crew) && NextMayBegin(crew)) WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
  return go_on;
}

void EndVolume(Worker *w, int volume, BOOL written) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  w->volume = 0;
  if (written) {
    ++crew->finished;
  } else if (GivenUp(crew, volume)) {
    if (!crew->unfinished || volume < crew->unfinished) crew->unfinished = volume;
  } else if (!crew->failed || volume < crew->failed) {
    crew->failed = volume;
  }
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

// Waits for the next source this worker takes part in; false at the end of
// the run.
bool AwaitSource(Worker *w) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  bool go = false;
  while (!crew->quit) {
    if (crew->source != w->source) {
      w->source = crew->source;
      if (w->index < crew->taking_part) {
        go = true;
        break;
      }
    }
    AwaitChange(crew);
  }
  LeaveCriticalSection(&crew->lock);
  return go;
}

void LeaveSource(Worker *w) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  if (--crew->busy == 0) SetEvent(crew->done);
  LeaveCriticalSection(&crew->lock);
}

void WriteSourceVolumes(Worker *w) {
  const SourcePlan &plan = *w->crew->plan;
  const VolumeWriter writer = {plan.source, &w->window, w->crew->bound,
                               kWriteBlock, Ahead, AfterBlock, w};
  char name[kVolumeNameSize];
  for (int volume; (volume = BeginVolume(w)) != 0;) {
    FormatVolumeName(name, plan.part, volume);
    const BOOL written = WriteVolumeFile(
        writer, w->directory, name, VolumeOffset(volume, plan.volume_size),
        VolumeLength(volume, plan.volume_size, plan.source->Size()));
    if (!w->crew->keep_windows) plan.source->Unmap(&w->window);
    EndVolume(w, volume, written);
  }
  plan.source->Unmap(&w->window);
}

DWORD WINAPI WorkerMain(void *param) {
  Worker *w = static_cast<Worker *>(param);
  while (AwaitSource(w)) {
    WriteSourceVolumes(w);
    LeaveSource(w);
  }
  return 0;
}

// Every worker is waiting for a source when this runs.
void ResetCrew(VolumeCrew *crew, const SourcePlan *plan) {
  crew->plan = plan;
  crew->next = 1;
  crew->failed = crew->unfinished = crew->finished = 0;
  crew->held = crew->stopped = false;
  crew->written = 0;
  crew->taking_part = crew->busy = 0;
  for (Worker &w : crew->worker) {
    w.volume = 0;
    w.window = SourceWindow();
    w.ahead = w.ahead_end = nullptr;
    w.touching = 0;
    lstrcpynA(w.directory, plan->directory, MAX_PATH);
  }
}

void DeleteVolumes(const SourcePlan &plan, int first, int last) {
  char name[kVolumeNameSize], path[MAX_PATH];
  for (int volume = first; volume <= last; ++volume) {
    FormatVolumeName(name, plan.part, volume);
    if (JoinOutputPath(path, plan.directory, name)) DeleteFileA(path);
  }
}

}  // namespace

VolumeCrew *CreateCrew() {
  VolumeCrew *crew = static_cast<VolumeCrew *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(VolumeCrew)));
  if (!crew) return nullptr;
  crew->wake = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  crew->done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!crew->wake || !crew->done) {
    if (crew->wake) CloseHandle(crew->wake);
    if (crew->done) CloseHandle(crew->done);
    HeapFree(GetProcessHeap(), 0, crew);
    return nullptr;
  }
  InitializeCriticalSection(&crew->lock);
  crew->processors = ProcessorsOfProcess();
  for (int i = 0; i < kMaxWorkers; ++i) {
    crew->worker[i].crew = crew;
    crew->worker[i].index = i;
  }
  return crew;
}

void FreeCrew(VolumeCrew *crew) {
  if (!crew) return;
  EnterCriticalSection(&crew->lock);
  crew->quit = true;
  SetEvent(crew->wake);
  LeaveCriticalSection(&crew->lock);
  if (crew->threads)
    WaitForMultipleObjects(crew->threads, crew->thread, TRUE, INFINITE);
  for (int i = 0; i < crew->threads; ++i) CloseHandle(crew->thread[i]);
  DeleteCriticalSection(&crew->lock);
  CloseHandle(crew->wake);
  CloseHandle(crew->done);
  HeapFree(GetProcessHeap(), 0, crew);
}

void StartVolumes(VolumeCrew *crew, const SourcePlan *plan) {
  EnterCriticalSection(&crew->lock);
  ResetCrew(crew, plan);
  LeaveCriticalSection(&crew->lock);
  if (plan->limit <= 0) return;
  const int wanted = WorkerCount(crew->processors, plan->limit);
  const DWORD granularity = plan->source->Granularity();
  crew->bound = WriterBound(WritersAtOnce(wanted, plan->volume_size), granularity);
  crew->keep_windows = crew->bound <= WriterBound(wanted, granularity);
  while (crew->threads < wanted) {
    Worker &w = crew->worker[crew->threads];
    w.source = crew->source;  // it takes part from the next source on
    HANDLE thread = StartWorkerThread(WorkerMain, &w, kWorkerStack);
    if (!thread) break;
    crew->thread[crew->threads++] = thread;
  }
  if (crew->threads == 0) {
    WriteSourceVolumes(&crew->worker[0]);
    return;
  }
  EnterCriticalSection(&crew->lock);
  crew->taking_part = crew->busy = wanted < crew->threads ? wanted : crew->threads;
  ++crew->source;
  ResetEvent(crew->done);
  SetEvent(crew->wake);
  LeaveCriticalSection(&crew->lock);
}

bool WaitVolumes(VolumeCrew *crew, DWORD milliseconds) {
  EnterCriticalSection(&crew->lock);
  bool done = crew->busy == 0;
  LeaveCriticalSection(&crew->lock);
  if (done) return true;
  WaitForSingleObject(crew->done, milliseconds);
  EnterCriticalSection(&crew->lock);
  done = crew->busy == 0;
  LeaveCriticalSection(&crew->lock);
  return done;
}

void HoldVolumes(VolumeCrew *crew, bool hold) {
  EnterCriticalSection(&crew->lock);
  crew->held = hold;
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

void StopVolumes(VolumeCrew *crew) {
  EnterCriticalSection(&crew->lock);
  crew->stopped = true;
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

void ReadVolumeStatus(VolumeCrew *crew, VolumeStatus *status) {
  EnterCriticalSection(&crew->lock);
  status->finished = crew->finished;
  status->written = crew->written;
  LeaveCriticalSection(&crew->lock);
}

bool FinishVolumes(VolumeCrew *crew) {
  while (!WaitVolumes(crew, INFINITE)) {
  }
  const SourcePlan &plan = *crew->plan;
  // After a stop the volumes go from the lowest one not complete; after a
  // failure, those past it, which a lone writer would never have begun.
  int first_gone = crew->next;
  if (crew->stopped) {
    if (crew->unfinished && crew->unfinished < first_gone) first_gone = crew->unfinished;
    if (crew->failed && crew->failed < first_gone) first_gone = crew->failed;
  } else if (crew->failed) {
    first_gone = crew->failed + 1;
  }
  DeleteVolumes(plan, first_gone, crew->next - 1);
  return plan.count > 0 && crew->finished == plan.count && !crew->failed &&
         !crew->unfinished;
}
