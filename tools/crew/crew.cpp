#include "tools/crew/crew.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/platform/platform.hpp"

int VolumeCount(ULONGLONG size, ULONGLONG volume_size) {
  if (volume_size == 0) return 0;
  if (size == 0) return 1;
  const ULONGLONG count = (size - 1) / volume_size + 1;
  return count > 0x7FFFFFFF ? 0 : (int)count;
}

ULONGLONG VolumeOffset(int volume, ULONGLONG volume_size) {
  return (ULONGLONG)(volume - 1) * volume_size;
}

ULONGLONG VolumeLength(int volume, ULONGLONG volume_size, ULONGLONG size) {
  const ULONGLONG rest = size - VolumeOffset(volume, volume_size);
  return rest < volume_size ? rest : volume_size;
}

bool SpanAllows(ULONGLONG unwritten, ULONGLONG next_end) {
  return next_end - unwritten <= kVolumeSpan;
}

int WorkerCount(int processors, int volumes) {
  int n = kPlainWorkers;
  if (processors < n) n = processors;
  if (volumes < n) n = volumes;
  return n < 1 ? 1 : n;
}

int CrewSize(int workers, int processors, bool checked) {
  if (!checked) return workers;
  int n = 2 * workers;
  if (processors < n) n = processors;
  return n < workers ? workers : n;
}

int WritersAtOnce(int workers, ULONGLONG volume_size) {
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
  unsigned plan;        // the last plan it has seen
  int volume;           // the volume in progress, or 0
  ULONGLONG unwritten;  // its first byte not yet written, in the whole
  ULONGLONG shift;      // the whole's offset of its source's first byte
  SourceWindow window;
  // The part of its window not yet written nor read in by another worker,
  // and how many workers are reading it in right now. The window's first
  // pages, up to lead_end, are the writer's own.
  const BYTE *ahead, *ahead_end, *lead_end;
  int touching;
  // A byte of its volume could not be read for the CRC: the volume fails.
  bool unread;
  // Its own wake: set only while it waits, so that no other waiter can
  // take the wake meant for it.
  HANDLE wake;
  bool waiting;
  // The shares of the whole's CRC of the pieces it took, XORed together.
  DWORD crc;
};

}  // namespace

struct VolumeCrew {
  CRITICAL_SECTION lock;
  Crc32Function crc32;  // chosen for the run
  const CrewPlan *plan;
  DWORD bound;     // each worker's largest window
  // Whether a worker may keep its window for its next volume: not when the
  // windows are wider than a share of all workers, which only as many
  // workers as write at once may map.
  bool keep_windows;
  int next;        // the next volume to begin
  int failed;      // the lowest volume that failed, or 0
  int unfinished;  // the lowest volume left unfinished on purpose, or 0
  int finished;
  bool held, stopped;
  ULONGLONG written;
  // The workers live for the whole run, since making a thread costs about
  // as much as writing a small volume; each plan has its own part of them.
  int processors;  // in the process's affinity mask, read once per run
  int threads;
  int taking_part;  // workers on this plan: the first ones
  int busy;         // of them, those not done with it
  unsigned plans;   // counts the plans begun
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
  const CrewPlan &plan = *crew->plan;
  const ULONGLONG end = VolumeOffset(crew->next, plan.volume_size) +
                        VolumeLength(crew->next, plan.volume_size, plan.total);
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

// Under the lock: every worker that waits looks again.
void WakeWaiting(VolumeCrew *crew) {
  for (Worker &w : crew->worker) {
    if (!w.waiting) continue;
    w.waiting = false;
    SetEvent(w.wake);
  }
}

// Under the lock, which it leaves while it waits: until someone changes
// what the crew is doing. Each wake is set under the lock for a worker
// marked there as waiting, and clears the mark: the wait it was meant for
// takes it, even when that wait begins only after the change.
void AwaitChange(Worker *w) {
  VolumeCrew *crew = w->crew;
  w->waiting = true;
  LeaveCriticalSection(&crew->lock);
  WaitForSingleObject(w->wake, INFINITE);
  EnterCriticalSection(&crew->lock);
  w->waiting = false;
}

// The CRC of `length` bytes of the whole that end at `end`, shifted past
// the bytes after them: the shares of all pieces, in whatever order and on
// whatever thread they were taken, XOR into the CRC of the whole, so no
// worker waits for another and nothing is kept per piece.
DWORD ShareOfWhole(const VolumeCrew *crew, const BYTE *data, DWORD length, ULONGLONG end) {
  return Crc32Shift(crew->crc32(0, data, length), crew->plan->total - end);
}

// A page of the source that cannot be read in (a network file gone, a bad
// sector) must fail the volume, not raise an exception in the host: only
// WriteFile and IsBadReadPtr, which both catch the fault, touch the mapped
// bytes first. The CRC reads a piece only once IsBadReadPtr has read it
// in; false when it could not.
bool AddShare(Worker *w, const BYTE *data, DWORD length, ULONGLONG end) {
  if (length == 0) return true;
  if (IsBadReadPtr(data, length)) return false;
  w->crc ^= ShareOfWhole(w->crew, data, length, end);
  return true;
}

// Under the lock: the worker whose window has pages left to read in.
Worker *WorkerAhead(VolumeCrew *crew) {
  for (Worker &w : crew->worker)
    if (w.ahead < w.ahead_end) return &w;
  return nullptr;
}

// The whole's offset of a byte of the worker's window; under the lock, or
// on the worker's own thread.
ULONGLONG WholeOffset(const Worker *w, const BYTE *at) {
  return w->shift + w->window.start + (DWORD)(at - static_cast<const BYTE *>(w->window.view));
}

// Under the lock, which it leaves for the reading: a worker that may not
// begin a volume reads in the next pages of another's window, so that its
// writes find them there, and takes their share of the CRC, which the
// writer then need not. Unchecked, a page that cannot be read fails here
// quietly and fails the write later.
void TouchAhead(VolumeCrew *crew, Worker *toucher, Worker *writer) {
  const BYTE *from = writer->ahead;
  const DWORD rest = (DWORD)(writer->ahead_end - from);
  const DWORD step = rest < kTouchStep ? rest : kTouchStep;
  writer->ahead += step;
  ++writer->touching;
  const ULONGLONG end = WholeOffset(writer, from + step);
  const bool checked = crew->plan->checked;
  LeaveCriticalSection(&crew->lock);
  const bool read = checked ? AddShare(toucher, from, step, end) : !IsBadReadPtr(from, step);
  EnterCriticalSection(&crew->lock);
  if (!read && checked) writer->unread = true;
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
      const CrewPlan &plan = *crew->plan;
      volume = crew->next++;
      w->volume = volume;
      w->unwritten = VolumeOffset(volume, plan.volume_size);
      w->shift = plan.one_source ? 0 : w->unwritten;
      break;
    }
    if (Worker *writer = WorkerAhead(crew)) {
      TouchAhead(crew, w, writer);
      continue;
    }
    if (AllBegun(crew) && !AnyInProgress(crew)) break;
    AwaitChange(w);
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
  w->ahead = w->lead_end = data ? data + skip : nullptr;
  w->ahead_end = data ? data + length : nullptr;
  while (!data && w->touching) {
    LeaveCriticalSection(&crew->lock);
    Sleep(0);
    EnterCriticalSection(&crew->lock);
  }
  if (data) WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

// Bytes of a window, [from, to).
struct Piece {
  const BYTE *from, *to;
};

// Under the lock: of the block [from, at) just written, the pieces no
// other worker has taken for the CRC: those in the writer's lead, and
// those past what the others have read in, which the writer takes now.
// With nothing offered for reading ahead, the whole block is its own.
void OwnPieces(Worker *w, const BYTE *from, const BYTE *at, Piece own[2]) {
  own[0] = own[1] = Piece{at, at};
  if (!w->ahead) {
    own[0] = Piece{from, at};
    return;
  }
  if (from < w->lead_end) own[0] = Piece{from, at < w->lead_end ? at : w->lead_end};
  // Pages the writer has passed need no reading in.
  if (w->ahead < at) {
    own[1] = Piece{w->ahead, at};
    w->ahead = at;
  }
}

// On the writer's thread, outside the lock.
bool AddOwnShares(Worker *w, const Piece own[2], const BYTE *at, ULONGLONG whole) {
  bool read = true;
  for (int k = 0; k < 2; ++k)
    read = read && AddShare(w, own[k].from, (DWORD)(own[k].to - own[k].from),
                            whole - (DWORD)(at - own[k].to));
  return read;
}

// `reached` is an offset in the worker's source.
BOOL AfterBlock(void *context, ULONGLONG reached) {
  Worker *w = static_cast<Worker *>(context);
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  const ULONGLONG whole = w->shift + reached;
  const BYTE *at = static_cast<const BYTE *>(w->window.view) + (DWORD)(reached - w->window.start);
  const BYTE *from = at - (DWORD)(whole - w->unwritten);
  crew->written += whole - w->unwritten;
  w->unwritten = whole;
  Piece own[2];
  OwnPieces(w, from, at, own);
  if (crew->plan->checked) {
    LeaveCriticalSection(&crew->lock);
    const bool read = AddOwnShares(w, own, at, whole);
    EnterCriticalSection(&crew->lock);
    if (!read) w->unread = true;
  }
  const bool go_on = !GivenUp(crew, w->volume) && !w->unread;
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
  // Its bytes reached the file, but not the CRC: the whole cannot be
  // checked. Every worker has left its windows by now.
  if (w->unread) written = FALSE;
  w->unread = false;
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

// Waits for the next plan this worker takes part in; false at the end of
// the run.
bool AwaitPlan(Worker *w) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  bool go = false;
  while (!crew->quit) {
    if (crew->plans != w->plan) {
      w->plan = crew->plans;
      if (w->index < crew->taking_part) {
        go = true;
        break;
      }
    }
    AwaitChange(w);
  }
  LeaveCriticalSection(&crew->lock);
  return go;
}

void LeavePlan(Worker *w) {
  VolumeCrew *crew = w->crew;
  EnterCriticalSection(&crew->lock);
  if (--crew->busy == 0) SetEvent(crew->done);
  LeaveCriticalSection(&crew->lock);
}

void WritePlanVolumes(Worker *w) {
  const CrewPlan &plan = *w->crew->plan;
  const VolumeWriter writer = {nullptr, &w->window, w->crew->bound,
                               kWriteBlock, Ahead, AfterBlock, w};
  for (int volume; (volume = BeginVolume(w)) != 0;) {
    const BOOL written = plan.write(plan.context, w->index, writer, volume);
    if (!w->crew->keep_windows) UnmapWindow(&w->window);
    EndVolume(w, volume, written);
  }
  UnmapWindow(&w->window);
}

DWORD WINAPI WorkerMain(void *param) {
  Worker *w = static_cast<Worker *>(param);
  while (AwaitPlan(w)) {
    WritePlanVolumes(w);
    LeavePlan(w);
  }
  return 0;
}

// Every worker is waiting for a plan when this runs.
void ResetCrew(VolumeCrew *crew, const CrewPlan *plan) {
  crew->plan = plan;
  crew->next = 1;
  crew->failed = crew->unfinished = crew->finished = 0;
  crew->held = crew->stopped = false;
  crew->written = 0;
  crew->taking_part = crew->busy = 0;
  for (Worker &w : crew->worker) {
    w.volume = 0;
    w.window = SourceWindow();
    w.ahead = w.ahead_end = w.lead_end = nullptr;
    w.touching = 0;
    w.unread = false;
    w.crc = 0;
  }
}

void CloseEvents(VolumeCrew *crew) {
  if (crew->done) CloseHandle(crew->done);
  for (Worker &w : crew->worker)
    if (w.wake) CloseHandle(w.wake);
}

}  // namespace

VolumeCrew *CreateCrew(Crc32Function crc32) {
  VolumeCrew *crew = static_cast<VolumeCrew *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(VolumeCrew)));
  if (!crew) return nullptr;
  bool made = (crew->done = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
  for (Worker &w : crew->worker)
    made = made && (w.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr)) != nullptr;
  if (!made) {
    CloseEvents(crew);
    HeapFree(GetProcessHeap(), 0, crew);
    return nullptr;
  }
  InitializeCriticalSection(&crew->lock);
  crew->crc32 = crc32;
  MakeCrc32Tables();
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
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
  if (crew->threads)
    WaitForMultipleObjects(crew->threads, crew->thread, TRUE, INFINITE);
  for (int i = 0; i < crew->threads; ++i) CloseHandle(crew->thread[i]);
  DeleteCriticalSection(&crew->lock);
  CloseEvents(crew);
  HeapFree(GetProcessHeap(), 0, crew);
}

void StartCrew(VolumeCrew *crew, const CrewPlan *plan) {
  EnterCriticalSection(&crew->lock);
  ResetCrew(crew, plan);
  LeaveCriticalSection(&crew->lock);
  if (plan->limit <= 0) return;
  const int wanted = CrewSize(WorkerCount(crew->processors, plan->limit),
                              crew->processors, plan->checked);
  crew->bound = WriterBound(WritersAtOnce(wanted, plan->volume_size), plan->granularity);
  crew->keep_windows = crew->bound <= WriterBound(wanted, plan->granularity);
  while (crew->threads < wanted) {
    Worker &w = crew->worker[crew->threads];
    w.plan = crew->plans;  // it takes part from the next plan on
    HANDLE thread = StartWorkerThread(WorkerMain, &w, kWorkerStack);
    if (!thread) break;
    crew->thread[crew->threads++] = thread;
  }
  if (crew->threads == 0) {
    WritePlanVolumes(&crew->worker[0]);
    return;
  }
  EnterCriticalSection(&crew->lock);
  crew->taking_part = crew->busy = wanted < crew->threads ? wanted : crew->threads;
  ++crew->plans;
  ResetEvent(crew->done);
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

bool AwaitIdle(CRITICAL_SECTION *lock, const int *busy, HANDLE done, DWORD milliseconds) {
  EnterCriticalSection(lock);
  bool idle = *busy == 0;
  LeaveCriticalSection(lock);
  if (idle) return true;
  WaitForSingleObject(done, milliseconds);
  EnterCriticalSection(lock);
  idle = *busy == 0;
  LeaveCriticalSection(lock);
  return idle;
}

bool WaitCrew(VolumeCrew *crew, DWORD milliseconds) {
  return AwaitIdle(&crew->lock, &crew->busy, crew->done, milliseconds);
}

void HoldCrew(VolumeCrew *crew, bool hold) {
  EnterCriticalSection(&crew->lock);
  crew->held = hold;
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

void StopCrew(VolumeCrew *crew) {
  EnterCriticalSection(&crew->lock);
  crew->stopped = true;
  WakeWaiting(crew);
  LeaveCriticalSection(&crew->lock);
}

void ReadCrewStatus(VolumeCrew *crew, VolumeStatus *status) {
  EnterCriticalSection(&crew->lock);
  status->finished = crew->finished;
  status->written = crew->written;
  LeaveCriticalSection(&crew->lock);
}

void EndCrew(VolumeCrew *crew, CrewOutcome *outcome) {
  while (!WaitCrew(crew, INFINITE)) {
  }
  outcome->begun = crew->next - 1;
  outcome->finished = crew->finished;
  outcome->failed = crew->failed;
  outcome->unfinished = crew->unfinished;
  outcome->stopped = crew->stopped;
  outcome->crc = 0;
  for (const Worker &w : crew->worker) outcome->crc ^= w.crc;
  if (!AllWritten(*crew->plan, *outcome)) outcome->crc = 0;
}

bool AllWritten(const CrewPlan &plan, const CrewOutcome &outcome) {
  return plan.count > 0 && outcome.finished == plan.count && !outcome.failed &&
         !outcome.unfinished;
}
