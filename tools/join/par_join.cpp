#include "tools/join/par_join.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/files/output_file.hpp"
#include "tools/join/par_repair.hpp"
#include "tools/join/par_stream.hpp"
#include "tools/join/par_work.hpp"
#include "tools/kernels/gf16.hpp"
#include "tools/kernels/md5.hpp"

namespace {

// A task of some MiB keeps a worker on one file.
enum : DWORD { kTaskBytes = 4 * 1024 * 1024 };

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

// A task is read and written in blocks that end where blocks of this size
// end in the output, whatever the slice size. A write that begins or ends
// inside a page has the file system take that page twice, and the workers,
// writing side by side into the one file, wait on each other for it: 1 GiB
// in slices of about 578,000 bytes joined in 0.81 s written a slice at a
// time, and in 0.45 s so. A block this small also stays in the processor's
// cache from the read through both hashes to the write.
enum : DWORD { kCheckBlock = 128 * 1024 };

// The slice a worker is checking, as far as it has read it.
struct SliceCheck {
  DWORD slice;
  ULONGLONG end;  // its end in its input
  Md5 md5;
  DWORD crc;
  bool readable;  // every byte so far read
};

void BeginSlice(const ParSet &set, const ParInput &input, SliceCheck &check, DWORD slice) {
  check.slice = slice;
  check.end = SliceEnd(set, input, slice);
  Md5Begin(&check.md5);
  check.crc = 0;
  check.readable = true;
}

// A slice read to its end is judged: which of its input's checksums it
// has. It is intact when it has every one; one found wrong stays to be
// rebuilt.
void EndSlice(ParWork &work, const ParInput &input, SliceCheck &check) {
  if (!check.readable) return;
  const ParSet &set = SetOf(work);
  const DWORD length = SliceLength(set, input, check.slice);
  Md5AddZeros(&check.md5, set.slice_size - length);
  const DWORD crc = Crc32Zeros(check.crc, set.slice_size - length);
  BYTE digest[16];
  Md5End(&check.md5, digest);
  const BYTE matches = SliceMatches(input, check.slice, digest, crc);
  work.matches[input.first_slice + check.slice] = matches;
  work.intact[input.first_slice + check.slice] = matches == AllChecksums(input);
}

// The piece of a block that lies in the slice being checked.
DWORD PieceOfSlice(const SliceCheck &check, ULONGLONG at, DWORD rest) {
  return check.end - at < rest ? (DWORD)(check.end - at) : rest;
}

// A slice whose end is reached is judged, and the next one begun.
void PassPiece(ParWork &work, const ParInput &input, SliceCheck &check, ULONGLONG reached) {
  if (reached != check.end) return;
  EndSlice(work, input, check);
  if (check.slice + 1 < input.slices) BeginSlice(SetOf(work), input, check, check.slice + 1);
}

bool WriteOutput(ParWork &work, ParWorker &w, const ParInput &input, ULONGLONG at,
                 const BYTE *data, DWORD length) {
  return input.output == kNoOutput || WriteAt(work, w, input.output + at, data, length);
}

// The slices' pieces in a block read whole, hashed slice by slice.
void CheckPieces(ParWork &work, ParWorker &w, const ParInput &input, SliceCheck &check,
                 ULONGLONG at, DWORD length) {
  for (DWORD done = 0; done < length;) {
    const DWORD piece = PieceOfSlice(check, at + done, length - done);
    if (check.readable)
      KernelsOf(work).md5_with_crc32(&check.md5, &check.crc, w.buffer + done, piece);
    done += piece;
    PassPiece(work, input, check, at + done);
  }
}

// A block not all there (a volume missing or short): read again slice by
// slice, so that the slices it has whole are still checked. A slice stops
// being read at its first byte missing.
bool CheckBlockInPieces(ParWork &work, ParWorker &w, const ParInput &input, SliceCheck &check,
                        ULONGLONG at, DWORD length) {
  for (DWORD done = 0; done < length;) {
    const DWORD piece = PieceOfSlice(check, at + done, length - done);
    BYTE *data = w.buffer + done;
    check.readable = check.readable && ReadInputBytes(work, w, input, at + done, data, piece);
    if (check.readable) {
      KernelsOf(work).md5_with_crc32(&check.md5, &check.crc, data, piece);
      if (!WriteOutput(work, w, input, at + done, data, piece)) return false;
    }
    done += piece;
    PassPiece(work, input, check, at + done);
  }
  return true;
}

// The length of the block at `at` of the input, up to `end`, ending where
// the output's blocks end.
DWORD BlockAt(const ParInput &input, ULONGLONG at, ULONGLONG end) {
  const ULONGLONG place = (input.output == kNoOutput ? 0 : input.output) + at;
  const DWORD length = kCheckBlock - (DWORD)(place % kCheckBlock);
  return end - at < length ? (DWORD)(end - at) : length;
}

ULONGLONG TaskEnd(const ParSet &set, const ParInput &input, const SliceTask &t) {
  return SliceEnd(set, input, t.first + t.count - 1);
}

// The copy: each block read, written and hashed into the input's MD5, or
// left for the worker next in line to read back. An input too long to be
// hashed in the time the copy takes is left so always: a worker that
// hashes while it copies (and writes, the slower part) would hold up the
// hash, whose single stream is then what the join waits for. Where an input's
// descriptions differ, which of its checksums each slice has is found as
// well, for the MD5 alone cannot say which of them to go by. A block with
// bytes missing gives up the input's hash and the rest of the task: the
// check reads it again slice by slice. FALSE only when the output cannot
// be written or the plan ended.
BOOL RunCopyTask(void *context, int worker, int task) {
  ParWork &work = *static_cast<ParWork *>(context);
  ParWorker &w = work.worker[worker];
  const SliceTask &t = work.tasks[task];
  const ParSet &set = SetOf(work);
  const ParInput &input = set.inputs[t.input];
  const int k = (int)(t.first / work.per_task);
  const bool held = input.length <= work.hold_limit && TakeStream(work, t.input, k);
  const bool checking = input.hash_count > 1;
  const ULONGLONG end = TaskEnd(set, input, t);
  SliceCheck check;
  BeginSlice(set, input, check, t.first);
  bool complete = !StreamBroken(work, t.input);
  for (ULONGLONG at = SliceOffset(set, t.first); complete && at < end;) {
    if (!TasksGoOn(work.crew)) return FALSE;
    const DWORD length = BlockAt(input, at, end);
    complete = ReadInputBytes(work, w, input, at, w.buffer, length);
    if (!complete) break;
    if (checking) CheckPieces(work, w, input, check, at, length);
    if (!WriteOutput(work, w, input, at, w.buffer, length)) return FALSE;
    if (held) FeedStream(work, t.input, w.buffer, length);
    AddTaskBytes(work.crew, length);
    at += length;
  }
  EndStreamTask(work, w, t.input, k, held, complete);
  return TRUE;
}

// A worker's buffer holds a block of each input it copies in lanes.
static_assert(kMd5MostLanes * kCheckBlock <= kWorkerBuffer, "a block for every lane");

// An input of the group the copy takes in lanes, as far as it is copied.
// Its one task is the whole of it, so its hash is this worker's alone.
struct LaneCopy {
  int input;
  ULONGLONG at, end;
  bool complete;
};

void BeginLaneCopy(ParWork &work, int task, LaneCopy &c) {
  const SliceTask &t = work.tasks[task];
  const ParInput &input = SetOf(work).inputs[t.input];
  c.input = t.input;
  c.at = SliceOffset(SetOf(work), t.first);
  c.end = TaskEnd(SetOf(work), input, t);
  c.complete = true;
}

// The next block of each input still going, read into its share of the
// buffer, written, and made a lane. The count of lanes, 0 once every input
// is copied or given up, or -1 when the output cannot be written or the
// plan ended.
int CopyRound(ParWork &work, ParWorker &w, LaneCopy *copy, int count, Md5Lane *lanes) {
  int n = 0;
  for (int j = 0; j < count; ++j) {
    LaneCopy &c = copy[j];
    if (!c.complete || c.at >= c.end) continue;
    if (!TasksGoOn(work.crew)) return -1;
    const ParInput &input = SetOf(work).inputs[c.input];
    const DWORD length = BlockAt(input, c.at, c.end);
    BYTE *data = w.buffer + j * kCheckBlock;
    c.complete = ReadInputBytes(work, w, input, c.at, data, length);
    if (!c.complete) continue;
    if (!WriteOutput(work, w, input, c.at, data, length)) return -1;
    InputStream &s = work.streams[c.input];
    lanes[n++] = {&s.md5, data, length, work.job->crc ? &s.crc : nullptr};
    AddTaskBytes(work.crew, length);
    c.at += length;
  }
  return n;
}

// The copy of a group of inputs, each the whole of one task, that the
// worker hashes in the lanes of the chosen MD5: a block of each in turn,
// then their hashes advanced together. What becomes of each input is what
// RunCopyTask makes of it.
BOOL CopyInLanes(ParWork &work, ParWorker &w, int first, int count) {
  LaneCopy copy[kMd5MostLanes];
  Md5Lane lanes[kMd5MostLanes] = {};
  for (int j = 0; j < count; ++j) BeginLaneCopy(work, first + j, copy[j]);
  int n;
  while ((n = CopyRound(work, w, copy, count, lanes)) > 0) HashLanes(KernelsOf(work), lanes, n);
  if (n < 0) return FALSE;
  for (int j = 0; j < count; ++j) EndStreamTask(work, w, copy[j].input, 0, true, copy[j].complete);
  return TRUE;
}

BOOL RunCopyGroup(void *context, int worker, int group) {
  ParWork &work = *static_cast<ParWork *>(context);
  const int first = work.groups[group], count = work.groups[group + 1] - first;
  if (count == 1) return RunCopyTask(context, worker, first);
  return CopyInLanes(work, work.worker[worker], first, count);
}

// Whether the task is the whole of an input that the worker copying it
// hashes, by one MD5 alone.
bool TakesLanes(const ParWork &work, int task) {
  const int i = work.tasks[task].input;
  const ParInput &input = SetOf(work).inputs[i];
  return work.streams[i].tasks == 1 && input.length <= work.hold_limit && input.hash_count == 1;
}

// Lanes pay only where the workers are few. Copying volumes side by side
// costs the copy a little (1 GiB in 1457664-byte volumes: 0.27 s against
// 0.25 in groups of 4, 0.32 in groups of 16, on 8 workers), which many
// workers, hashing one stream each, no longer make up for; on two, the
// hashing is what the join waits for (0.80 s alone, 0.42 s in lanes).
enum { kMostWorkersForLanes = 4 };

// The copy's tasks in groups, each run by one worker: tasks next to each
// other that take lanes go together, as many as the MD5 has lanes, or
// fewer where that leaves a worker without a group; every other task alone.
bool PlanGroups(ParWork &work) {
  work.groups = static_cast<int *>(ParAllocate(sizeof(int) * (work.task_count + 1)));
  if (!work.groups) return false;
  int lanable = 0;
  for (int task = 0; task < work.task_count; ++task) lanable += TakesLanes(work, task);
  int size = work.workers <= kMostWorkersForLanes ? lanable / work.workers : 1;
  if (size > KernelsOf(work).md5_lanes.lanes) size = KernelsOf(work).md5_lanes.lanes;
  work.group_count = 0;
  for (int task = 0; task < work.task_count;) {
    int count = 1;
    if (TakesLanes(work, task))
      while (count < size && task + count < work.task_count && TakesLanes(work, task + count))
        ++count;
    work.groups[work.group_count++] = task;
    task += count;
  }
  work.groups[work.group_count] = work.task_count;
  return true;
}

// The check of an input that is not what the set says: every slice read,
// written and hashed, each slice judged. FALSE only when the output cannot
// be written or the plan ended.
BOOL RunSliceTask(void *context, int worker, int task) {
  ParWork &work = *static_cast<ParWork *>(context);
  ParWorker &w = work.worker[worker];
  const SliceTask &t = work.tasks[work.damaged_tasks[task]];
  const ParSet &set = SetOf(work);
  const ParInput &input = set.inputs[t.input];
  const ULONGLONG end = TaskEnd(set, input, t);
  SliceCheck check;
  BeginSlice(set, input, check, t.first);
  for (ULONGLONG at = SliceOffset(set, t.first); at < end;) {
    if (!TasksGoOn(work.crew)) return FALSE;
    const DWORD length = BlockAt(input, at, end);
    bool written;
    if (ReadInputBytes(work, w, input, at, w.buffer, length)) {
      CheckPieces(work, w, input, check, at, length);
      written = WriteOutput(work, w, input, at, w.buffer, length);
    } else {
      written = CheckBlockInPieces(work, w, input, check, at, length);
    }
    if (!written) return FALSE;
    AddTaskBytes(work.crew, length);
    at += length;
  }
  return TRUE;
}

// The tasks in the order the inputs are at in them, the first task of
// every input first: each input's hash can then begin at once, however
// few inputs there are. A counting sort by the place of a task in its
// input.
bool PlanTasks(ParWork &work) {
  const ParSet &set = SetOf(work);
  work.tasks = static_cast<SliceTask *>(ParAllocate(sizeof(SliceTask) * (set.slice_count + 1)));
  work.input_of = static_cast<int *>(ParAllocate(sizeof(int) * (set.slice_count + 1)));
  work.intact = static_cast<BYTE *>(ParAllocate(set.slice_count + 1));
  work.matches = static_cast<BYTE *>(ParAllocate(set.slice_count + 1));
  work.damaged_tasks = static_cast<int *>(ParAllocate(sizeof(int) * (set.slice_count + 1)));
  DWORD *at_place = static_cast<DWORD *>(ParAllocate(sizeof(DWORD) * (set.slice_count + 2)));
  const bool made = work.tasks && work.input_of && work.intact && work.matches &&
                    work.damaged_tasks && at_place;
  if (made) {
    work.per_task = set.slice_size >= kTaskBytes ? 1 : kTaskBytes / set.slice_size;
    for (int i = 0; i < set.input_count; ++i) {
      const ParInput &input = set.inputs[i];
      for (DWORD s = 0; s < input.slices; s += work.per_task) ++at_place[s / work.per_task + 1];
      for (DWORD s = 0; s < input.slices; ++s) work.input_of[input.first_slice + s] = i;
    }
    for (int k = 1; k <= set.slice_count; ++k) at_place[k] += at_place[k - 1];
    for (int i = 0; i < set.input_count; ++i) {
      const ParInput &input = set.inputs[i];
      for (DWORD s = 0; s < input.slices; s += work.per_task) {
        SliceTask &t = work.tasks[at_place[s / work.per_task]++];
        t.input = i;
        t.first = s;
        t.count = input.slices - s < work.per_task ? input.slices - s : work.per_task;
        ++work.task_count;
      }
    }
  }
  ParFree(at_place);
  return made;
}

// Copies every input and hashes it whole; each that is what the set says
// is whole, its slices all known to be right.
bool CopyAndHash(ParWork &work) {
  if (!PlanTasks(work) || !BeginStreams(work)) return false;
  work.workers = TaskWorkers(work.crew, work.task_count);
  ULONGLONG bytes = 0;
  for (int i = 0; i < SetOf(work).input_count; ++i) bytes += SetOf(work).inputs[i].length;
  work.hold_limit = bytes / work.workers;
  if (!PlanGroups(work)) return false;
  const TaskPlan plan = {work.group_count, RunCopyGroup, &work};
  work.workers = TaskWorkers(work.crew, work.group_count);
  if (!RunPlan(work, plan, 0, SetOf(work).total)) return false;
  EndStreams(work);
  const ParSet &set = SetOf(work);
  for (int i = 0; i < set.input_count; ++i) {
    const ParInput &input = set.inputs[i];
    work.whole[i] = StreamMatches(work, i);
    work.settled[i] = work.whole[i] && input.hash_count > 1 ? CommonChecksums(work, input)
                                                             : AllChecksums(input);
    for (DWORD s = 0; s < input.slices && work.whole[i]; ++s) {
      work.intact[input.first_slice + s] = 1;
      work.matches[input.first_slice + s] = AllChecksums(input);
    }
  }
  return true;
}

// Every input that is not whole, checked slice by slice.
bool CheckDamaged(ParWork &work) {
  work.damaged_count = 0;
  for (int task = 0; task < work.task_count; ++task) {
    const SliceTask &t = work.tasks[task];
    if (work.whole[t.input]) continue;
    work.damaged_tasks[work.damaged_count++] = task;
    // Judged anew; a slice that cannot be read now is not intact.
    const int first = SetOf(work).inputs[t.input].first_slice + (int)t.first;
    for (DWORD s = 0; s < t.count; ++s) work.matches[first + s] = work.intact[first + s] = 0;
  }
  if (work.damaged_count == 0) return true;
  const TaskPlan plan = {work.damaged_count, RunSliceTask, &work};
  work.workers = TaskWorkers(work.crew, work.damaged_count);
  return RunPlan(work, plan, 0, SetOf(work).total);
}

int Bits(BYTE mask) {
  int n = 0;
  for (; mask; mask &= (BYTE)(mask - 1)) ++n;
  return n;
}

// The checksums of an input not whole that most of its slices have.
BYTE BestSupported(const ParWork &work, const ParInput &input) {
  int support[kMaxVariants] = {}, most = 0;
  for (DWORD s = 0; s < input.slices; ++s)
    for (int v = 0; v < input.checksum_count; ++v)
      if (work.matches[input.first_slice + s] & (1u << v)) ++support[v];
  for (int v = 0; v < input.checksum_count; ++v)
    if (support[v] > most) most = support[v];
  BYTE best = 0;
  for (int v = 0; v < input.checksum_count; ++v)
    if (support[v] == most) best |= (BYTE)(1u << v);
  return best;
}

// Where an input not whole has checksums that differ, its own slices say
// which to go by: those that most of them have. A slice is intact where
// it has each of those. When its descriptions differ too and its slices
// cannot tell two lists apart, the file could come back as either: no
// word decides, and the set is refused.
bool SettleChecksums(ParWork &work) {
  const ParSet &set = SetOf(work);
  for (int i = 0; i < set.input_count; ++i) {
    const ParInput &input = set.inputs[i];
    if (work.whole[i] || input.checksum_count < 2) continue;
    const BYTE best = BestSupported(work, input);
    if (input.hash_count > 1 && Bits(best) > 1) return false;
    work.settled[i] = best;
    for (DWORD s = 0; s < input.slices; ++s)
      work.intact[input.first_slice + s] = (work.matches[input.first_slice + s] & best) == best;
  }
  return true;
}

bool OutputMatches(const ParWork &work) {
  return !work.job->crc || OutputCrc(work) == *work.job->crc;
}

}  // namespace

bool JoinParSet(TaskCrew *crew, Progress *progress, bool *stopped, const ParJob &job) {
  ParWork work = {};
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
  bool done = BeginWork(work) && CopyAndHash(work) && CheckDamaged(work) &&
              SettleChecksums(work) && RepairSlices(work) && OutputMatches(work);
  done = EndWork(work) && done;
  done = CloseHandle(made) && done;
  if (!done) DeleteFileA(work.output);
  return done;
}
