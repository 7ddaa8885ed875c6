#include "tools/join/par_join.hpp"

#include "tools/common/crc32.hpp"
#include "tools/common/output_file.hpp"
#include "tools/common/volume_name.hpp"
#include "tools/par2/gf16.hpp"
#include "tools/par2/md5.hpp"
#include "tools/par2/recovery_code.hpp"

namespace {

// A slice is read, hashed and written in blocks of a MiB: fewer, larger
// writes make the workers wait less on each other for the one output; a
// task of some MiB keeps a worker on one file.
enum : DWORD { kBlock = 1024 * 1024, kTaskBytes = 4 * 1024 * 1024 };

// The repair's sums, over every worker, in pieces of the slices that fit
// this much memory whatever the slice size.
enum : DWORD { kRepairMemory = 64u * 1024 * 1024 };

// The matrix and its solve grow with the square of the slices missing.
enum { kMaxMissing = 1024 };

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

BYTE g_zeros[64 * 1024];  // the padding of a short last slice

void *Allocate(SIZE_T bytes) {
  return bytes ? VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE) : nullptr;
}
void Free(void *block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// A file a worker reads, kept open for its next piece.
struct Source {
  char path[MAX_PATH];
  HANDLE handle;
};

struct Worker {
  BYTE *buffer;  // kBlock bytes
  Source source;
  HANDLE out;    // its own handle of the output, with its own file pointer
  DWORD crc;     // the shares of the output's CRC of the slices it checked
};

struct SliceTask {
  int input;
  DWORD first, count;
};

struct Missing {
  int slice;
  Md5 md5;
  DWORD crc;       // of the rebuilt slice, padding and all
  DWORD real_crc;  // of its bytes that belong to the file
};

struct Work {
  const ParJob *job;
  TaskCrew *crew;
  Progress *progress;
  bool *stopped;
  char output[MAX_PATH];
  int workers;
  Worker worker[kMaxTaskWorkers];
  int *input_of;  // each slice's input
  BYTE *intact;   // each slice: its hashes hold
  SliceTask *tasks;
  int task_count;
  // The repair.
  int missing_count;
  Missing *missing;
  BYTE *recovery_state;  // RecoveryState of each of the set's recovery slices
  int *rows;             // the recovery slice (in the set) of each equation
  WORD *inverse;
  int *known;            // the slices known to be right
  int known_count;
  DWORD piece, piece_at, piece_length;
  BYTE *sums;     // workers x missing pieces, then the missing ones' sums
  BYTE *rebuilt;  // missing pieces
  DWORD repaired_crc;
  // The bytes the box showed done when the plan began: the repair reads
  // the set once more, and the bar runs once more.
  ULONGLONG shown;
};

const ParSet &SetOf(const Work &work) { return *work.job->set; }

bool Seek(HANDLE file, ULONGLONG offset) {
  LONG high = (LONG)(offset >> 32);
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, (LONG)(DWORD)offset, &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

bool WriteAt(Work &work, Worker &w, ULONGLONG offset, const BYTE *data, DWORD length) {
  if (w.out == INVALID_HANDLE_VALUE)
    w.out = CreateFileA(work.output, GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  return w.out != INVALID_HANDLE_VALUE && Seek(w.out, offset) && WriteBlock(w.out, data, length);
}

// The worker's handle of folder+name; a file that cannot be opened stays
// unopened for the pieces after, which are missing too.
HANDLE OpenSource(const Work &work, Worker &w, const char *name) {
  char path[MAX_PATH];
  if (!JoinOutputPath(path, work.job->source, name)) return INVALID_HANDLE_VALUE;
  if (lstrcmpA(path, w.source.path) == 0) return w.source.handle;
  if (w.source.handle != INVALID_HANDLE_VALUE) CloseHandle(w.source.handle);
  lstrcpyA(w.source.path, path);
  w.source.handle = CreateFileA(path, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return w.source.handle;
}

bool ReadVolume(const Work &work, Worker &w, int number, ULONGLONG offset, BYTE *to,
                DWORD length) {
  char name[kVolumeNameSize];
  FormatVolumeName(name, work.job->name, number);
  HANDLE file = OpenSource(work, w, name);
  return file != INVALID_HANDLE_VALUE && ReadAt(file, offset, to, length);
}

// Bytes of an input as the folder holds them; false where any is missing.
// The joined file, coded whole, is read across its volumes, each at its
// place in the set.
bool ReadInputBytes(const Work &work, Worker &w, const ParInput &input, ULONGLONG offset,
                    BYTE *to, DWORD length) {
  if (input.volume >= 0) return ReadVolume(work, w, input.volume, offset, to, length);
  if (!input.whole) {
    if (!input.name[0]) return false;
    HANDLE file = OpenSource(work, w, input.name);
    return file != INVALID_HANDLE_VALUE && ReadAt(file, offset, to, length);
  }
  const ParSet &set = SetOf(work);
  while (length > 0) {
    const ULONGLONG place = offset / set.volume_size;
    const ULONGLONG within = offset % set.volume_size;
    const ULONGLONG rest = set.volume_size - within;
    const DWORD piece = rest < length ? (DWORD)rest : length;
    if (place > 0x7FFFFFF0 ||
        !ReadVolume(work, w, set.first_number + (int)place, within, to, piece))
      return false;
    offset += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

DWORD SliceLength(const ParSet &set, const ParInput &input, DWORD slice) {
  const ULONGLONG rest = input.length - (ULONGLONG)slice * set.slice_size;
  return rest < set.slice_size ? (DWORD)rest : set.slice_size;
}

ULONGLONG SliceOffset(const ParSet &set, DWORD slice) {
  return (ULONGLONG)slice * set.slice_size;
}

DWORD CrcOfZeros(DWORD crc, DWORD length) {
  while (length > 0) {
    const DWORD piece = length < sizeof(g_zeros) ? length : sizeof(g_zeros);
    crc = Crc32(crc, g_zeros, piece);
    length -= piece;
  }
  return crc;
}

// The share of the output's CRC of `length` bytes whose CRC is `crc`,
// ending at `end` in the output.
DWORD ShareOfOutput(const Work &work, DWORD crc, ULONGLONG end) {
  return Crc32Shift(crc, SetOf(work).total - end);
}

bool SliceMatches(const ParInput &input, DWORD slice, const BYTE digest[16], DWORD crc) {
  return SliceCrc(SliceChecksumBody{nullptr, input.slices, input.checksums}, slice) == crc &&
         __builtin_memcmp(SliceHash(SliceChecksumBody{nullptr, input.slices, input.checksums}, slice),
                          digest, 16) == 0;
}

// Reads one slice, hashes it and writes it to its place in the output;
// a slice found wrong is written too, to be written over by the repair.
// FALSE only when the output cannot be written.
BOOL CheckSlice(Work &work, Worker &w, const ParInput &input, DWORD slice) {
  const ParSet &set = SetOf(work);
  const DWORD length = SliceLength(set, input, slice);
  const ULONGLONG offset = SliceOffset(set, slice);
  Md5 md5;
  Md5Begin(&md5);
  DWORD crc = 0;
  bool readable = true;
  for (DWORD at = 0; at < length && readable;) {
    const DWORD n = length - at < kBlock ? length - at : kBlock;
    readable = ReadInputBytes(work, w, input, offset + at, w.buffer, n);
    if (!readable) break;
    Md5Add(&md5, w.buffer, n);
    crc = Crc32(crc, w.buffer, n);
    if (input.output != kNoOutput && !WriteAt(work, w, input.output + offset + at, w.buffer, n))
      return FALSE;
    AddTaskBytes(work.crew, n);
    at += n;
  }
  if (!readable) return TRUE;
  const DWORD real_crc = crc;
  Md5AddZeros(&md5, set.slice_size - length);
  crc = CrcOfZeros(crc, set.slice_size - length);
  BYTE digest[16];
  Md5End(&md5, digest);
  if (!SliceMatches(input, slice, digest, crc)) return TRUE;
  work.intact[input.first_slice + slice] = 1;
  if (input.output != kNoOutput)
    w.crc ^= ShareOfOutput(work, real_crc, input.output + offset + length);
  return TRUE;
}

BOOL RunSliceTask(void *context, int worker, int task) {
  Work &work = *static_cast<Work *>(context);
  const SliceTask &t = work.tasks[task];
  const ParInput &input = SetOf(work).inputs[t.input];
  for (DWORD s = t.first; s < t.first + t.count; ++s) {
    if (!TasksGoOn(work.crew) || !CheckSlice(work, work.worker[worker], input, s)) return FALSE;
  }
  return TRUE;
}

// Until every worker is done: the box kept up to date and Esc asked about.
bool RunPlan(Work &work, const TaskPlan &plan, ULONGLONG shown_from, ULONGLONG shown_to) {
  StartTasks(work.crew, &plan, work.workers);
  const ParSet &set = SetOf(work);
  while (!WaitTasks(work.crew, 50)) {
    if (*work.stopped) continue;
    ULONGLONG done = shown_from + TaskBytes(work.crew);
    if (done > shown_to) done = shown_to;
    const int volumes = set.total ? (int)(done * set.volume_count / set.total) : 0;
    ProgressVolumes(work.progress, volumes, done);
    if (!TickProgress(work.progress)) continue;
    HoldTasks(work.crew, true);
    *work.stopped = AskStop(work.progress);
    HoldTasks(work.crew, false);
    if (*work.stopped) StopTasks(work.crew);
  }
  return EndTasks(work.crew) && !*work.stopped;
}

bool PlanSliceTasks(Work &work) {
  const ParSet &set = SetOf(work);
  work.tasks = static_cast<SliceTask *>(Allocate(sizeof(SliceTask) * (set.slice_count + 1)));
  work.input_of = static_cast<int *>(Allocate(sizeof(int) * (set.slice_count + 1)));
  work.intact = static_cast<BYTE *>(Allocate(set.slice_count + 1));
  if (!work.tasks || !work.input_of || !work.intact) return false;
  const DWORD per_task = set.slice_size >= kTaskBytes ? 1 : kTaskBytes / set.slice_size;
  for (int i = 0; i < set.input_count; ++i) {
    const ParInput &input = set.inputs[i];
    for (DWORD s = 0; s < input.slices; s += per_task) {
      SliceTask &t = work.tasks[work.task_count++];
      t.input = i;
      t.first = s;
      t.count = input.slices - s < per_task ? input.slices - s : per_task;
    }
    for (DWORD s = 0; s < input.slices; ++s) work.input_of[input.first_slice + s] = i;
  }
  return true;
}

bool CheckAllSlices(Work &work) {
  if (!PlanSliceTasks(work)) return false;
  const TaskPlan plan = {work.task_count, RunSliceTask, &work};
  work.workers = TaskWorkers(work.crew, work.task_count);
  return RunPlan(work, plan, 0, SetOf(work).total);
}

// The repair.

const RecoveryPacket &RecoveryOf(const Work &work, int k) {
  return work.job->library->recovery[SetOf(work).recovery[k]];
}

// The set's recovery slices whose state is `state`, into list; their count.
int RecoveryIn(const Work &work, RecoveryState state, int *list, int most) {
  int n = 0;
  for (int k = 0; k < SetOf(work).recovery_count && n < most; ++k)
    if (work.recovery_state[k] == state) list[n++] = k;
  return n;
}

struct CheckJob {
  Work *work;
  int *list;
};

BOOL RunRecoveryCheck(void *context, int worker, int task) {
  CheckJob &job = *static_cast<CheckJob *>(context);
  Work &work = *job.work;
  const int k = job.list[task];
  const bool intact = CheckRecoveryPacket(*work.job->library, RecoveryOf(work, k),
                                          work.worker[worker].buffer, kBlock);
  work.recovery_state[k] = intact ? kIntact : kDamaged;
  return TasksGoOn(work.crew);
}

// Checks up to `most` unchecked recovery slices, lowest exponents first.
bool CheckRecovery(Work &work, int most, int *list) {
  const int n = RecoveryIn(work, kUnchecked, list, most);
  if (n == 0) return true;
  CheckJob job = {&work, list};
  const TaskPlan plan = {n, RunRecoveryCheck, &job};
  work.workers = TaskWorkers(work.crew, n);
  const ULONGLONG total = SetOf(work).total;
  return RunPlan(work, plan, total, total);
}

bool Solve(Work &work, int *list, DWORD *exponents, WORD *scratch) {
  const int m = work.missing_count;
  int *unknown = list + SetOf(work).recovery_count;
  for (int j = 0; j < m; ++j) unknown[j] = work.missing[j].slice;
  const int intact = RecoveryIn(work, kIntact, list, SetOf(work).recovery_count);
  for (int r = 0; r < intact; ++r) exponents[r] = RecoveryOf(work, list[r]).exponent;
  int chosen[kMaxMissing];
  if (!SolveRecovery(unknown, m, exponents, intact, chosen, work.inverse, scratch)) return false;
  for (int r = 0; r < m; ++r) work.rows[r] = list[chosen[r]];
  return true;
}

// Chooses the recovery slices: as many as slices are missing, checked
// first, and more of them only when those do not solve.
bool ChooseRecovery(Work &work) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  int *list = static_cast<int *>(Allocate(sizeof(int) * (set.recovery_count + m + 1)));
  DWORD *exponents = static_cast<DWORD *>(Allocate(sizeof(DWORD) * (set.recovery_count + 1)));
  WORD *scratch = static_cast<WORD *>(Allocate(sizeof(WORD) * (RecoveryWorkWords(m) + 1)));
  bool solved = false;
  if (list && exponents && scratch) {
    for (;;) {
      const int intact = RecoveryIn(work, kIntact, list, set.recovery_count);
      const int unchecked = RecoveryIn(work, kUnchecked, list, set.recovery_count);
      if (intact >= m && Solve(work, list, exponents, scratch)) {
        solved = true;
        break;
      }
      if (unchecked == 0 || intact + unchecked < m) break;
      // Too few intact ones: as many more as are lacking; enough that do
      // not solve: all the rest.
      const int want = intact < m ? m - intact : unchecked;
      if (!CheckRecovery(work, want, list)) break;
    }
  }
  Free(list);
  Free(exponents);
  Free(scratch);
  return solved;
}

BYTE *SumOf(const Work &work, int worker, int row) {
  return work.sums + ((SIZE_T)worker * work.missing_count + row) * work.piece;
}

void XorInto(BYTE *to, const BYTE *from, DWORD length) {
  DWORD *t = reinterpret_cast<DWORD *>(to);
  const DWORD *f = reinterpret_cast<const DWORD *>(from);
  for (DWORD i = 0; i < length / 4; ++i) t[i] ^= f[i];
}

// A known slice's share of every equation, over this round's piece.
BOOL AddKnownSlice(Work &work, int worker, int slice) {
  const ParSet &set = SetOf(work);
  const ParInput &input = set.inputs[work.input_of[slice]];
  const DWORD s = (DWORD)(slice - input.first_slice);
  const DWORD length = SliceLength(set, input, s);
  Worker &w = work.worker[worker];
  Gf16Factor factor;
  // Past the file's end the slice is zeros, which add nothing.
  for (DWORD at = work.piece_at; at < work.piece_at + work.piece_length && at < length;) {
    DWORD n = work.piece_at + work.piece_length - at;
    if (n > length - at) n = length - at;
    if (n > kBlock) n = kBlock;
    if (!ReadInputBytes(work, w, input, SliceOffset(set, s) + at, w.buffer, n)) return FALSE;
    // The words of an odd last byte: the zero after it is in the buffer.
    const DWORD even = (n + 3) & ~3u;
    for (DWORD k = n; k < even; ++k) w.buffer[k] = 0;
    for (int r = 0; r < work.missing_count; ++r) {
      const DWORD exponent = RecoveryOf(work, work.rows[r]).exponent;
      MakeGf16Factor(RecoveryFactor(set.logs[slice], exponent), &factor);
      AddGf16Product(factor, w.buffer, SumOf(work, worker, r) + (at - work.piece_at), even);
    }
    AddTaskBytes(work.crew, n);
    at += n;
  }
  return TasksGoOn(work.crew);
}

// A recovery slice is the right side of its own equation.
BOOL AddRecoverySlice(Work &work, int worker, int row) {
  const RecoveryPacket &packet = RecoveryOf(work, work.rows[row]);
  Worker &w = work.worker[worker];
  HANDLE file = CreateFileA(work.job->library->files[packet.file], GENERIC_READ, kShare,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  bool read = true;
  for (DWORD at = 0; read && at < work.piece_length;) {
    const DWORD rest = work.piece_length - at;
    const DWORD n = rest < kBlock ? rest : kBlock;
    read = ReadAt(file, RecoveryDataOffset(packet) + work.piece_at + at, w.buffer, n);
    if (read) XorInto(SumOf(work, worker, row) + at, w.buffer, n);
    at += n;
  }
  CloseHandle(file);
  return read && TasksGoOn(work.crew);
}

BOOL RunAddTask(void *context, int worker, int task) {
  Work &work = *static_cast<Work *>(context);
  if (task < work.known_count) return AddKnownSlice(work, worker, work.known[task]);
  return AddRecoverySlice(work, worker, task - work.known_count);
}

// Row r's right side, summed over the workers into the last block.
BYTE *RightSide(const Work &work, int row) { return SumOf(work, work.workers, row); }

BOOL RunSumTask(void *context, int, int row) {
  Work &work = *static_cast<Work *>(context);
  BYTE *side = RightSide(work, row);
  for (int w = 0; w < work.workers; ++w) XorInto(side, SumOf(work, w, row), work.piece_length);
  return TRUE;
}

// Missing slice j's piece from the right sides; hashed as it comes, and
// its bytes that belong to the output written there.
BOOL RunRebuildTask(void *context, int worker, int j) {
  Work &work = *static_cast<Work *>(context);
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  BYTE *piece = work.rebuilt + (SIZE_T)j * work.piece;
  __builtin_memset(piece, 0, work.piece_length);
  Gf16Factor factor;
  for (int r = 0; r < m; ++r) {
    MakeGf16Factor(work.inverse[j * m + r], &factor);
    AddGf16Product(factor, RightSide(work, r), piece, work.piece_length);
  }
  Missing &missing = work.missing[j];
  Md5Add(&missing.md5, piece, work.piece_length);
  missing.crc = Crc32(missing.crc, piece, work.piece_length);
  const ParInput &input = set.inputs[work.input_of[missing.slice]];
  const DWORD s = (DWORD)(missing.slice - input.first_slice);
  const DWORD length = SliceLength(set, input, s);
  if (work.piece_at >= length) return TRUE;
  DWORD n = length - work.piece_at;
  if (n > work.piece_length) n = work.piece_length;
  missing.real_crc = Crc32(missing.real_crc, piece, n);
  if (input.output == kNoOutput) return TRUE;
  return WriteAt(work, work.worker[worker], input.output + SliceOffset(set, s) + work.piece_at,
                 piece, n);
}

bool RunRound(Work &work) {
  const int m = work.missing_count;
  const int workers = work.workers;
  __builtin_memset(work.sums, 0, (SIZE_T)(workers + 1) * m * work.piece);
  const TaskPlan add = {work.known_count + m, RunAddTask, &work};
  const TaskPlan sum = {m, RunSumTask, &work};
  const TaskPlan rebuild = {m, RunRebuildTask, &work};
  const ULONGLONG total = SetOf(work).total;
  const bool added = RunPlan(work, add, work.shown, total);
  work.shown += TaskBytes(work.crew);
  return added && RunPlan(work, sum, work.shown, total) &&
         RunPlan(work, rebuild, work.shown, total);
}

// The missing slices' pieces are rebuilt one round after another, each
// round reading that piece of every known slice once.
bool RebuildSlices(Work &work) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  work.workers = TaskWorkers(work.crew, work.known_count + m);
  DWORD piece = kRepairMemory / (DWORD)((work.workers + 2) * m);
  piece &= ~3u;
  if (piece > set.slice_size) piece = set.slice_size;
  if (piece < 4) return false;
  work.piece = piece;
  work.sums = static_cast<BYTE *>(Allocate((SIZE_T)(work.workers + 1) * m * piece));
  work.rebuilt = static_cast<BYTE *>(Allocate((SIZE_T)m * piece));
  if (!work.sums || !work.rebuilt) return false;
  work.shown = 0;
  for (DWORD at = 0; at < set.slice_size; at += piece) {
    work.piece_at = at;
    work.piece_length = set.slice_size - at < piece ? set.slice_size - at : piece;
    if (!RunRound(work)) return false;
  }
  return true;
}

// Every rebuilt slice must hash as the set says it does.
bool CheckRebuilt(Work &work) {
  const ParSet &set = SetOf(work);
  for (int j = 0; j < work.missing_count; ++j) {
    Missing &missing = work.missing[j];
    const ParInput &input = set.inputs[work.input_of[missing.slice]];
    const DWORD s = (DWORD)(missing.slice - input.first_slice);
    BYTE digest[16];
    Md5End(&missing.md5, digest);
    if (!SliceMatches(input, s, digest, missing.crc)) return false;
    if (input.output != kNoOutput)
      work.repaired_crc ^= ShareOfOutput(work, missing.real_crc,
                                         input.output + SliceOffset(set, s) + SliceLength(set, input, s));
  }
  return true;
}

bool ListSlices(Work &work) {
  const ParSet &set = SetOf(work);
  int m = 0;
  for (int i = 0; i < set.slice_count; ++i) m += !work.intact[i];
  work.missing_count = m;
  if (m == 0) return true;
  if (m > kMaxMissing || m > set.recovery_count) return false;
  work.missing = static_cast<Missing *>(Allocate(sizeof(Missing) * m));
  work.known = static_cast<int *>(Allocate(sizeof(int) * (set.slice_count - m + 1)));
  work.recovery_state = static_cast<BYTE *>(Allocate(set.recovery_count + 1));
  work.rows = static_cast<int *>(Allocate(sizeof(int) * m));
  work.inverse = static_cast<WORD *>(Allocate(sizeof(WORD) * m * m));
  if (!work.missing || !work.known || !work.recovery_state || !work.rows || !work.inverse)
    return false;
  int j = 0;
  for (int i = 0; i < set.slice_count; ++i) {
    if (work.intact[i]) {
      work.known[work.known_count++] = i;
    } else {
      work.missing[j].slice = i;
      Md5Begin(&work.missing[j].md5);
      ++j;
    }
  }
  return true;
}

bool Repair(Work &work) {
  if (!ListSlices(work)) return false;
  if (work.missing_count == 0) return true;
  return ChooseRecovery(work) && RebuildSlices(work) && CheckRebuilt(work);
}

bool OutputMatches(const Work &work) {
  if (!work.job->crc) return true;
  DWORD crc = work.repaired_crc;
  for (const Worker &w : work.worker) crc ^= w.crc;
  return crc == *work.job->crc;
}

bool BeginWork(Work &work) {
  for (Worker &w : work.worker) {
    w.source.handle = w.out = INVALID_HANDLE_VALUE;
    w.buffer = static_cast<BYTE *>(Allocate(kBlock + 4));
    if (!w.buffer) return false;
  }
  return true;
}

// A write the system held back may fail only when the handle is closed.
bool EndWork(Work &work) {
  bool closed = true;
  for (Worker &w : work.worker) {
    if (w.out != INVALID_HANDLE_VALUE) closed = CloseHandle(w.out) && closed;
    if (w.source.handle != INVALID_HANDLE_VALUE) CloseHandle(w.source.handle);
    Free(w.buffer);
  }
  Free(work.tasks);
  Free(work.input_of);
  Free(work.intact);
  Free(work.missing);
  Free(work.known);
  Free(work.recovery_state);
  Free(work.rows);
  Free(work.inverse);
  Free(work.sums);
  Free(work.rebuilt);
  return closed;
}

}  // namespace

bool JoinParSet(TaskCrew *crew, Progress *progress, bool *stopped, const ParJob &job) {
  Work work = {};
  work.job = &job;
  work.crew = crew;
  work.progress = progress;
  work.stopped = stopped;
  if (!JoinOutputPath(work.output, job.folder, job.name)) return false;
  // Held open through the join, so that the name stays ours.
  HANDLE made = CreateNewFile(job.folder, job.name, kShare);
  if (made == INVALID_HANDLE_VALUE) return false;
  ProgressSource(progress, job.name, job.set->volume_count);
  MakeGf16Tables();
  bool done = BeginWork(work) && CheckAllSlices(work) && Repair(work) && OutputMatches(work);
  done = EndWork(work) && done;
  done = CloseHandle(made) && done;
  if (!done) DeleteFileA(work.output);
  return done;
}
