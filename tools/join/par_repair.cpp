#include "tools/join/par_repair.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/join/par_files.hpp"
#include "tools/kernels/kernels.hpp"
#include "tools/par2/recovery_code.hpp"

namespace {

// The repair's sums, over every worker, in pieces of the slices that fit
// this much memory whatever the slice size.
enum : DWORD { kRepairMemory = 64u * 1024 * 1024 };

// The matrix and its solve grow with the square of the slices missing.
enum { kMaxMissing = 1024 };

// The products go to the kernel kChunk rows, or kChunk right sides, a call.
enum { kChunk = 128 };

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

const RecoveryPacket &RecoveryOf(const ParWork &work, int k) {
  return work.job->library->recovery[SetOf(work).recovery[k]];
}

// The set's recovery slices whose state is `state`, into list; their count.
int RecoveryIn(const ParWork &work, RecoveryState state, int *list, int most) {
  int n = 0;
  for (int k = 0; k < SetOf(work).recovery_count && n < most; ++k)
    if (work.recovery_state[k] == state) list[n++] = k;
  return n;
}

struct CheckJob {
  ParWork *work;
  int *list;
};

BOOL RunRecoveryCheck(void *context, int worker, int task) {
  CheckJob &job = *static_cast<CheckJob *>(context);
  ParWork &work = *job.work;
  const int k = job.list[task];
  const bool intact = CheckRecoveryPacket(*work.job->library, RecoveryOf(work, k),
                                          work.worker[worker].buffer, kBlock);
  work.recovery_state[k] = intact ? kIntact : kDamaged;
  return TasksGoOn(work.crew);
}

// Checks up to `most` unchecked recovery slices, lowest exponents first.
bool CheckRecovery(ParWork &work, int most, int *list) {
  const int n = RecoveryIn(work, kUnchecked, list, most);
  if (n == 0) return true;
  CheckJob job = {&work, list};
  const TaskPlan plan = {n, RunRecoveryCheck, &job};
  work.workers = TaskWorkers(work.crew, n);
  const ULONGLONG total = SetOf(work).total;
  return RunPlan(work, plan, total, total);
}

bool Solve(ParWork &work, int *list, DWORD *exponents, WORD *scratch) {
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
bool ChooseRecovery(ParWork &work) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  int *list = static_cast<int *>(ParAllocate(sizeof(int) * (set.recovery_count + m + 1)));
  DWORD *exponents = static_cast<DWORD *>(ParAllocate(sizeof(DWORD) * (set.recovery_count + 1)));
  WORD *scratch = static_cast<WORD *>(ParAllocate(sizeof(WORD) * (RecoveryWorkWords(m) + 1)));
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
  ParFree(list);
  ParFree(exponents);
  ParFree(scratch);
  return solved;
}

BYTE *SumOf(const ParWork &work, int worker, int row) {
  return work.sums + ((SIZE_T)worker * work.missing_count + row) * work.piece;
}

const Gf16Kernel &Gf16Of(const ParWork &work) { return *KernelsOf(work).gf16; }

// The worker's room for a factor of each equation, prepared.
BYTE *FactorsOf(const ParWork &work, int worker) {
  return work.factors + (SIZE_T)worker * work.missing_count * Gf16Of(work).factor_size;
}

// A known slice's factor in each equation, prepared into the worker's room.
void PrepareKnownFactors(ParWork &work, int worker, int slice) {
  const Gf16Kernel &gf16 = Gf16Of(work);
  BYTE *prepared = FactorsOf(work, worker);
  for (int r = 0; r < work.missing_count; ++r) {
    const WORD factor =
        RecoveryFactor(SetOf(work).logs[slice], RecoveryOf(work, work.rows[r]).exponent);
    gf16.prepare(&factor, 1, prepared + (SIZE_T)r * gf16.factor_size);
  }
}

// A known slice's bytes times its factors, into the worker's sums of every
// equation from `offset` on.
void AddKnownProducts(ParWork &work, int worker, const BYTE *bytes, DWORD offset, DWORD length) {
  const Gf16Kernel &gf16 = Gf16Of(work);
  const void *in[1] = {bytes};
  void *out[kChunk];
  for (int from = 0; from < work.missing_count; from += kChunk) {
    const int n = work.missing_count - from < kChunk ? work.missing_count - from : kChunk;
    for (int r = 0; r < n; ++r) out[r] = SumOf(work, worker, from + r) + offset;
    const Gf16Products job = {in, 1, out, n,
                              FactorsOf(work, worker) + (SIZE_T)from * gf16.factor_size, length};
    gf16.add_products(job);
  }
}

// A known slice's share of every equation, over this round's piece.
BOOL AddKnownSlice(ParWork &work, int worker, int slice) {
  const ParSet &set = SetOf(work);
  const ParInput &input = set.inputs[work.input_of[slice]];
  const DWORD s = (DWORD)(slice - input.first_slice);
  const DWORD length = SliceLength(set, input, s);
  ParWorker &w = work.worker[worker];
  PrepareKnownFactors(work, worker, slice);
  // Past the file's end the slice is zeros, which add nothing.
  for (DWORD at = work.piece_at; at < work.piece_at + work.piece_length && at < length;) {
    DWORD n = work.piece_at + work.piece_length - at;
    if (n > length - at) n = length - at;
    if (n > kBlock) n = kBlock;
    if (!ReadInputBytes(work, w, input, SliceOffset(set, s) + at, w.buffer, n)) return FALSE;
    // The words of an odd last byte: the zero after it is in the buffer.
    const DWORD even = (n + 3) & ~3u;
    for (DWORD k = n; k < even; ++k) w.buffer[k] = 0;
    AddKnownProducts(work, worker, w.buffer, at - work.piece_at, even);
    AddTaskBytes(work.crew, n);
    at += n;
  }
  return TasksGoOn(work.crew);
}

// A recovery slice is the right side of its own equation.
BOOL AddRecoverySlice(ParWork &work, int worker, int row) {
  const RecoveryPacket &packet = RecoveryOf(work, work.rows[row]);
  ParWorker &w = work.worker[worker];
  HANDLE file = CreateFileA(work.job->library->files[packet.file], GENERIC_READ, kShare,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  bool read = true;
  for (DWORD at = 0; read && at < work.piece_length;) {
    const DWORD rest = work.piece_length - at;
    const DWORD n = rest < kBlock ? rest : kBlock;
    read = ReadAt(file, RecoveryDataOffset(packet) + work.piece_at + at, w.buffer, n);
    if (read) Gf16Of(work).add_sum(w.buffer, SumOf(work, worker, row) + at, n);
    at += n;
  }
  CloseHandle(file);
  return read && TasksGoOn(work.crew);
}

BOOL RunAddTask(void *context, int worker, int task) {
  ParWork &work = *static_cast<ParWork *>(context);
  if (task < work.known_count) return AddKnownSlice(work, worker, work.known[task]);
  return AddRecoverySlice(work, worker, task - work.known_count);
}

// Row r's right side, summed over the workers into the last block.
BYTE *RightSide(const ParWork &work, int row) { return SumOf(work, work.workers, row); }

BOOL RunSumTask(void *context, int, int row) {
  ParWork &work = *static_cast<ParWork *>(context);
  BYTE *side = RightSide(work, row);
  for (int w = 0; w < work.workers; ++w)
    Gf16Of(work).add_sum(SumOf(work, w, row), side, work.piece_length);
  return TRUE;
}

// Missing slice j's piece: each right side times its factor in the
// inverse, kChunk right sides a call.
void AddRebuiltProducts(ParWork &work, int worker, int j, BYTE *piece) {
  const Gf16Kernel &gf16 = Gf16Of(work);
  const int m = work.missing_count;
  BYTE *prepared = FactorsOf(work, worker);
  gf16.prepare(work.inverse + (SIZE_T)j * m, (DWORD)m, prepared);
  const void *in[kChunk];
  void *out[1] = {piece};
  for (int from = 0; from < m; from += kChunk) {
    const int n = m - from < kChunk ? m - from : kChunk;
    for (int r = 0; r < n; ++r) in[r] = RightSide(work, from + r);
    const Gf16Products job = {in, n, out, 1, prepared + (SIZE_T)from * gf16.factor_size,
                              work.piece_length};
    gf16.add_products(job);
  }
}

// Missing slice j's piece from the right sides, hashed as it comes, and
// its bytes that belong to the output written there.
BOOL RunRebuildTask(void *context, int worker, int j) {
  ParWork &work = *static_cast<ParWork *>(context);
  const ParSet &set = SetOf(work);
  BYTE *piece = work.rebuilt + (SIZE_T)j * work.piece;
  __builtin_memset(piece, 0, work.piece_length);
  AddRebuiltProducts(work, worker, j, piece);
  MissingSlice &missing = work.missing[j];
  const ParInput &input = set.inputs[work.input_of[missing.slice]];
  const DWORD s = (DWORD)(missing.slice - input.first_slice);
  const DWORD length = SliceLength(set, input, s);
  DWORD n = work.piece_at >= length ? 0 : length - work.piece_at;
  if (n > work.piece_length) n = work.piece_length;
  // The CRC of the bytes that belong to the file is the slice's own where
  // they end, before its padding: one pass gives both.
  KernelsOf(work).md5_with_crc32(&missing.md5, &missing.crc, piece, n);
  if (work.piece_at <= length) missing.real_crc = missing.crc;
  KernelsOf(work).md5_with_crc32(&missing.md5, &missing.crc, piece + n, work.piece_length - n);
  if (n == 0 || input.output == kNoOutput) return TRUE;
  return WriteAt(work, work.worker[worker], input.output + SliceOffset(set, s) + work.piece_at,
                 piece, n);
}

bool RunRound(ParWork &work) {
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
bool RebuildSlices(ParWork &work) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  work.workers = TaskWorkers(work.crew, work.known_count + m);
  DWORD piece = kRepairMemory / (DWORD)((work.workers + 2) * m);
  piece &= ~3u;
  if (piece > set.slice_size) piece = set.slice_size;
  if (piece < 4) return false;
  work.piece = piece;
  work.sums = static_cast<BYTE *>(ParAllocate((SIZE_T)(work.workers + 1) * m * piece));
  work.rebuilt = static_cast<BYTE *>(ParAllocate((SIZE_T)m * piece));
  work.factors =
      static_cast<BYTE *>(ParAllocate((SIZE_T)work.workers * m * Gf16Of(work).factor_size));
  if (!work.sums || !work.rebuilt || !work.factors) return false;
  work.shown = 0;
  for (DWORD at = 0; at < set.slice_size; at += piece) {
    work.piece_at = at;
    work.piece_length = set.slice_size - at < piece ? set.slice_size - at : piece;
    if (!RunRound(work)) return false;
  }
  return true;
}

// Every rebuilt slice must hash as the set says it does.
bool CheckRebuilt(ParWork &work) {
  const ParSet &set = SetOf(work);
  for (int j = 0; j < work.missing_count; ++j) {
    MissingSlice &missing = work.missing[j];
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

bool ListSlices(ParWork &work) {
  const ParSet &set = SetOf(work);
  int m = 0;
  for (int i = 0; i < set.slice_count; ++i) m += !work.intact[i];
  work.missing_count = m;
  if (m == 0) return true;
  if (m > kMaxMissing || m > set.recovery_count) return false;
  work.missing = static_cast<MissingSlice *>(ParAllocate(sizeof(MissingSlice) * m));
  work.known = static_cast<int *>(ParAllocate(sizeof(int) * (set.slice_count - m + 1)));
  work.recovery_state = static_cast<BYTE *>(ParAllocate(set.recovery_count + 1));
  work.rows = static_cast<int *>(ParAllocate(sizeof(int) * m));
  work.inverse = static_cast<WORD *>(ParAllocate(sizeof(WORD) * m * m));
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

}  // namespace

bool RepairSlices(ParWork &work) {
  if (!ListSlices(work)) return false;
  if (work.missing_count == 0) return true;
  return ChooseRecovery(work) && RebuildSlices(work) && CheckRebuilt(work);
}
