#include "tools/join/par_repair.hpp"

#include "tools/join/par_files.hpp"
#include "tools/join/par_stream.hpp"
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

// A repair whose slices or files come out other than the set says used a
// recovery slice that is not what its packet claims (changed, its MD5 made
// right, or of an older posting): it is tried again, each time leaving out
// others of the recovery slices, this many times at most, for each costs
// a pass over the set.
enum { kRepairAttempts = 8 };

// A recovery slice in a file that holds a description or checksums that
// the data disagreed with is taken only after the others.
enum : BYTE { kTrusted = 0, kAstray = 1 };

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

const RecoveryPacket &RecoveryOf(const ParWork &work, int k) {
  return work.job->library->recovery[SetOf(work).recovery[k]];
}

// The set's recovery slices whose state is `state` and that are doubted no
// more than `doubt`, into list, the least doubted first and else by their
// exponents; their count.
int RecoveryIn(const ParWork &work, RecoveryState state, BYTE doubt, int *list, int most) {
  int n = 0;
  for (int d = 0; d <= doubt; ++d)
    for (int k = 0; k < SetOf(work).recovery_count && n < most; ++k)
      if (work.recovery_state[k] == state && work.doubt[k] == d) list[n++] = k;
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

// Checks up to `most` unchecked recovery slices doubted no more than
// `doubt`, the least doubted and lowest exponents first.
bool CheckRecovery(ParWork &work, BYTE doubt, int most, int *list) {
  const int n = RecoveryIn(work, kUnchecked, doubt, list, most);
  if (n == 0) return true;
  CheckJob job = {&work, list};
  const TaskPlan plan = {n, RunRecoveryCheck, &job};
  work.workers = TaskWorkers(work.crew, n);
  const ULONGLONG total = SetOf(work).total;
  return RunPlan(work, plan, total, total);
}

// Room for the choice and its solve.
struct Choosing {
  int *list;  // recovery slices in the set, then the missing slices
  DWORD *exponents;
  WORD *scratch;
  int count;  // in list
};

// Solves with the first of list's slices that give independent equations.
bool Solve(ParWork &work, const Choosing &c) {
  const int m = work.missing_count;
  int *unknown = c.list + SetOf(work).recovery_count;
  for (int j = 0; j < m; ++j) unknown[j] = work.missing[j].slice;
  for (int r = 0; r < c.count; ++r) c.exponents[r] = RecoveryOf(work, c.list[r]).exponent;
  int chosen[kMaxMissing];
  if (!SolveRecovery(unknown, m, c.exponents, c.count, chosen, work.inverse, c.scratch))
    return false;
  for (int r = 0; r < m; ++r) work.rows[r] = c.list[chosen[r]];
  return true;
}

enum Choice { kChosen, kNoChoice, kNoMore, kPlanEnded };

// Chooses among the recovery slices doubted no more than `doubt`: as many
// as slices are missing, checked first, and more of them only when those
// do not solve.
Choice ChooseUpTo(ParWork &work, BYTE doubt, Choosing &c) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  // Those doubted less were too few: all of them are wanted now.
  if (doubt > 0 && !CheckRecovery(work, (BYTE)(doubt - 1), set.recovery_count, c.list))
    return kPlanEnded;
  for (;;) {
    const int unchecked = RecoveryIn(work, kUnchecked, doubt, c.list, set.recovery_count);
    c.count = RecoveryIn(work, kIntact, doubt, c.list, set.recovery_count);
    if (c.count >= m && Solve(work, c)) return kChosen;
    if (unchecked == 0 || c.count + unchecked < m) return kNoChoice;
    // Too few intact ones: as many more as are lacking; enough that do
    // not solve: all the rest.
    const int want = c.count < m ? m - c.count : unchecked;
    if (!CheckRecovery(work, doubt, want, c.list)) return kPlanEnded;
  }
}

// The first choice: the least doubted slices that solve, a slice doubted
// more not even checked while those doubted less will do.
Choice ChooseFirst(ParWork &work, Choosing &c) {
  Choice choice = kNoChoice;
  for (int d = kTrusted; d <= kAstray && choice == kNoChoice; ++d)
    choice = ChooseUpTo(work, (BYTE)d, c);
  return choice;
}

// Attempt t after the first: the intact slices in the order of the first,
// but for a window of them, so that a slice that spoiled a repair is left
// out of one attempt at least, while the windows last (kNoMore then).
// With as many to spare as are needed, each attempt takes the next ones
// after those the one before took; with fewer, the window is as many as
// are to spare, and moves on from the end (the first attempt left out the
// last ones).
Choice ChooseLeavingOut(ParWork &work, int attempt, Choosing &c) {
  const ParSet &set = SetOf(work);
  if (!CheckRecovery(work, kAstray, set.recovery_count, c.list)) return kPlanEnded;
  const int n = RecoveryIn(work, kIntact, kAstray, c.list, set.recovery_count);
  const int m = work.missing_count, spare = n - m;
  int begin = 0, end = attempt * m;
  if (spare < m) {
    end = n - attempt * spare;
    begin = end - spare;
  }
  if (spare <= 0 || end <= 0 || (spare >= m && n - end < m)) return kNoMore;
  c.count = 0;
  for (int j = 0; j < n; ++j)
    if (j < begin || j >= end) c.list[c.count++] = c.list[j];
  return Solve(work, c) ? kChosen : kNoChoice;
}

// Chooses the recovery slices of attempt `attempt`.
Choice ChooseRecovery(ParWork &work, int attempt) {
  const ParSet &set = SetOf(work);
  const int m = work.missing_count;
  Choosing c = {};
  c.list = static_cast<int *>(ParAllocate(sizeof(int) * (set.recovery_count + m + 1)));
  c.exponents = static_cast<DWORD *>(ParAllocate(sizeof(DWORD) * (set.recovery_count + 1)));
  c.scratch = static_cast<WORD *>(ParAllocate(sizeof(WORD) * (RecoveryWorkWords(m) + 1)));
  Choice choice = kNoChoice;
  if (c.list && c.exponents && c.scratch)
    choice = attempt == 0 ? ChooseFirst(work, c) : ChooseLeavingOut(work, attempt, c);
  ParFree(c.list);
  ParFree(c.exponents);
  ParFree(c.scratch);
  return choice;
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
  KernelsOf(work).md5_with_crc32(&missing.md5, &missing.crc, piece, work.piece_length);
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
  // Another attempt finds them made.
  ParFree(work.sums);
  ParFree(work.rebuilt);
  ParFree(work.factors);
  work.sums = static_cast<BYTE *>(ParAllocate((SIZE_T)(work.workers + 1) * m * piece));
  work.rebuilt = static_cast<BYTE *>(ParAllocate((SIZE_T)m * piece));
  work.factors =
      static_cast<BYTE *>(ParAllocate((SIZE_T)work.workers * m * Gf16Of(work).factor_size));
  if (!work.sums || !work.rebuilt || !work.factors) return false;
  for (int j = 0; j < m; ++j) {
    Md5Begin(&work.missing[j].md5);
    work.missing[j].crc = 0;
  }
  work.shown = 0;
  for (DWORD at = 0; at < set.slice_size; at += piece) {
    work.piece_at = at;
    work.piece_length = set.slice_size - at < piece ? set.slice_size - at : piece;
    if (!RunRound(work)) return false;
  }
  return true;
}

// Every rebuilt slice must hash as one of its input's checksums says; the
// input's MD5 says which.
bool CheckRebuilt(ParWork &work) {
  const ParSet &set = SetOf(work);
  bool right = true;
  for (int j = 0; j < work.missing_count; ++j) {
    MissingSlice &missing = work.missing[j];
    const ParInput &input = set.inputs[work.input_of[missing.slice]];
    const DWORD s = (DWORD)(missing.slice - input.first_slice);
    BYTE digest[16];
    Md5End(&missing.md5, digest);
    work.matches[missing.slice] = SliceMatches(input, s, digest, missing.crc);
    right = right && work.matches[missing.slice] != 0;
  }
  return right;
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
    if (work.intact[i])
      work.known[work.known_count++] = i;
    else
      work.missing[j++].slice = i;
  }
  return true;
}

// The descriptions and checksums that the data of their inputs disagreed
// with, where copies differ; the recovery slices in files that hold one
// are doubted.
bool DoubtAstray(ParWork &work) {
  const ParSet &set = SetOf(work);
  const ParLibrary &library = *work.job->library;
  BYTE *rejected = static_cast<BYTE *>(ParAllocate(library.packet_count + 1));
  BYTE *astray = static_cast<BYTE *>(ParAllocate(library.file_count + 1));
  const bool made = rejected && astray;
  for (int i = 0; made && i < set.input_count; ++i) {
    const ParInput &input = set.inputs[i];
    for (int v = 0; v < input.checksum_count; ++v)
      if (!(work.settled[i] & (1u << v))) rejected[input.checksum_packets[v]] = 1;
    if (!work.whole[i] || input.hash_count < 2) continue;
    for (int v = 0; v < input.hash_count; ++v)
      if (!SameHash(input.hashes[v], work.streams[i].digest))
        rejected[input.hash_packets[v]] = 1;
  }
  for (int k = 0; made && k < library.sighting_count; ++k)
    if (rejected[library.sightings[k].packet]) astray[library.sightings[k].file] = 1;
  for (int k = 0; made && k < set.recovery_count; ++k)
    if (astray[RecoveryOf(work, k).file]) work.doubt[k] = kAstray;
  ParFree(rejected);
  ParFree(astray);
  return made;
}

// The inputs in the output that were not whole: their MD5 is taken anew
// once they are repaired.
BYTE *Repaired(const ParWork &work) {
  const ParSet &set = SetOf(work);
  BYTE *which = static_cast<BYTE *>(ParAllocate(set.input_count + 1));
  for (int i = 0; which && i < set.input_count; ++i)
    which[i] = !work.whole[i] && set.inputs[i].output != kNoOutput;
  return which;
}

bool AllMatch(const ParWork &work, const BYTE *which) {
  for (int i = 0; i < SetOf(work).input_count; ++i)
    if (which[i] && !StreamMatches(work, i)) return false;
  return true;
}

// One attempt: the missing slices rebuilt from the recovery slices that
// attempt `attempt` chooses, checked, and the inputs repaired hashed whole
// again. *again is set where another choice of recovery slices may do.
bool Attempt(ParWork &work, int attempt, const BYTE *which, bool *again) {
  *again = false;
  if (work.missing_count > 0) {
    const Choice choice = ChooseRecovery(work, attempt);
    // A window whose slices do not solve leaves the next to try.
    if (choice == kNoChoice && attempt > 0) return *again = true, false;
    if (choice != kChosen || !RebuildSlices(work)) return false;
    if (!CheckRebuilt(work)) return *again = true, false;
  }
  if (!HashAnew(work, which)) return false;
  if (AllMatch(work, which)) return true;
  *again = work.missing_count > 0;
  return false;
}

bool AllWhole(const ParWork &work) {
  for (int i = 0; i < SetOf(work).input_count; ++i)
    if (!work.whole[i]) return false;
  return true;
}

}  // namespace

bool RepairSlices(ParWork &work) {
  if (AllWhole(work)) return true;
  if (!ListSlices(work)) return false;
  work.doubt = static_cast<BYTE *>(ParAllocate(SetOf(work).recovery_count + 1));
  BYTE *which = Repaired(work);
  bool repaired = false;
  if (work.doubt && which && DoubtAstray(work)) {
    bool again = true;
    for (int a = 0; a < kRepairAttempts && again && !repaired; ++a)
      repaired = Attempt(work, a, which, &again);
  }
  ParFree(which);
  return repaired;
}
