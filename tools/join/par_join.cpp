#include "tools/join/par_join.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/files/output_file.hpp"
#include "tools/join/par_repair.hpp"
#include "tools/join/par_work.hpp"
#include "tools/par2/gf16.hpp"
#include "tools/par2/md5.hpp"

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
  check.end = SliceOffset(set, slice) + SliceLength(set, input, slice);
  Md5Begin(&check.md5);
  check.crc = 0;
  check.readable = true;
}

// A slice read to its end is judged; one found wrong stays to be rebuilt.
void EndSlice(ParWork &work, ParWorker &w, const ParInput &input, SliceCheck &check) {
  if (!check.readable) return;
  const ParSet &set = SetOf(work);
  const DWORD length = SliceLength(set, input, check.slice);
  const DWORD real_crc = check.crc;
  Md5AddZeros(&check.md5, set.slice_size - length);
  const DWORD crc = Crc32Zeros(check.crc, set.slice_size - length);
  BYTE digest[16];
  Md5End(&check.md5, digest);
  if (!SliceMatches(input, check.slice, digest, crc)) return;
  work.intact[input.first_slice + check.slice] = 1;
  if (input.output != kNoOutput) w.crc ^= ShareOfOutput(work, real_crc, input.output + check.end);
}

// The piece of a block that lies in the slice being checked.
DWORD PieceOfSlice(const SliceCheck &check, ULONGLONG at, DWORD rest) {
  return check.end - at < rest ? (DWORD)(check.end - at) : rest;
}

// A slice whose end is reached is judged, and the next one begun.
void PassPiece(ParWork &work, ParWorker &w, const ParInput &input, SliceCheck &check,
               ULONGLONG reached) {
  if (reached != check.end) return;
  EndSlice(work, w, input, check);
  if (check.slice + 1 < input.slices) BeginSlice(SetOf(work), input, check, check.slice + 1);
}

bool WriteOutput(ParWork &work, ParWorker &w, const ParInput &input, ULONGLONG at,
                 const BYTE *data, DWORD length) {
  return input.output == kNoOutput || WriteAt(work, w, input.output + at, data, length);
}

// A block read whole: hashed slice by slice and written at once. A slice
// found wrong is written too, to be written over by the repair.
bool CheckBlock(ParWork &work, ParWorker &w, const ParInput &input, SliceCheck &check,
                ULONGLONG at, DWORD length) {
  for (DWORD done = 0; done < length;) {
    const DWORD piece = PieceOfSlice(check, at + done, length - done);
    if (check.readable) Md5AddWithCrc32(&check.md5, &check.crc, w.buffer + done, piece);
    done += piece;
    PassPiece(work, w, input, check, at + done);
  }
  return WriteOutput(work, w, input, at, w.buffer, length);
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
      Md5AddWithCrc32(&check.md5, &check.crc, data, piece);
      if (!WriteOutput(work, w, input, at + done, data, piece)) return false;
    }
    done += piece;
    PassPiece(work, w, input, check, at + done);
  }
  return true;
}

// The length of the block at `at` of the input, up to `end`.
DWORD BlockAt(const ParInput &input, ULONGLONG at, ULONGLONG end) {
  const ULONGLONG place = (input.output == kNoOutput ? 0 : input.output) + at;
  const DWORD length = kCheckBlock - (DWORD)(place % kCheckBlock);
  return end - at < length ? (DWORD)(end - at) : length;
}

// FALSE only when the output cannot be written or the plan ended.
BOOL RunSliceTask(void *context, int worker, int task) {
  ParWork &work = *static_cast<ParWork *>(context);
  ParWorker &w = work.worker[worker];
  const SliceTask &t = work.tasks[task];
  const ParSet &set = SetOf(work);
  const ParInput &input = set.inputs[t.input];
  const DWORD last = t.first + t.count - 1;
  const ULONGLONG end = SliceOffset(set, last) + SliceLength(set, input, last);
  SliceCheck check;
  BeginSlice(set, input, check, t.first);
  for (ULONGLONG at = SliceOffset(set, t.first); at < end;) {
    if (!TasksGoOn(work.crew)) return FALSE;
    const DWORD length = BlockAt(input, at, end);
    const bool written = ReadInputBytes(work, w, input, at, w.buffer, length)
                             ? CheckBlock(work, w, input, check, at, length)
                             : CheckBlockInPieces(work, w, input, check, at, length);
    if (!written) return FALSE;
    AddTaskBytes(work.crew, length);
    at += length;
  }
  return TRUE;
}

bool PlanSliceTasks(ParWork &work) {
  const ParSet &set = SetOf(work);
  work.tasks = static_cast<SliceTask *>(ParAllocate(sizeof(SliceTask) * (set.slice_count + 1)));
  work.input_of = static_cast<int *>(ParAllocate(sizeof(int) * (set.slice_count + 1)));
  work.intact = static_cast<BYTE *>(ParAllocate(set.slice_count + 1));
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

bool CheckAllSlices(ParWork &work) {
  if (!PlanSliceTasks(work)) return false;
  const TaskPlan plan = {work.task_count, RunSliceTask, &work};
  work.workers = TaskWorkers(work.crew, work.task_count);
  return RunPlan(work, plan, 0, SetOf(work).total);
}

// NAME.crc's CRC from the shares of the slices checked and rebuilt.
bool OutputMatches(const ParWork &work) {
  if (!work.job->crc) return true;
  DWORD crc = work.repaired_crc;
  for (const ParWorker &w : work.worker) crc ^= w.crc;
  return crc == *work.job->crc;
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
  bool done = BeginWork(work) && CheckAllSlices(work) && RepairSlices(work) && OutputMatches(work);
  done = EndWork(work) && done;
  done = CloseHandle(made) && done;
  if (!done) DeleteFileA(work.output);
  return done;
}
