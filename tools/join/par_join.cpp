#include "tools/join/par_join.hpp"

#include "tools/common/crc32.hpp"
#include "tools/common/output_file.hpp"
#include "tools/join/par_repair.hpp"
#include "tools/join/par_work.hpp"
#include "tools/par2/gf16.hpp"
#include "tools/par2/md5.hpp"

namespace {

// A task of some MiB keeps a worker on one file.
enum : DWORD { kTaskBytes = 4 * 1024 * 1024 };

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE, kHashPiece = 32 * 1024 };

// Both hashes of a block, a piece at a time: the second reads its piece
// while the first has left it in the processor's cache.
DWORD HashBlock(Md5 *md5, DWORD crc, const BYTE *data, DWORD length) {
  for (DWORD at = 0; at < length; at += kHashPiece) {
    const DWORD n = length - at < kHashPiece ? length - at : kHashPiece;
    Md5Add(md5, data + at, n);
    crc = Crc32(crc, data + at, n);
  }
  return crc;
}

// Reads one slice, hashes it and writes it to its place in the output;
// a slice found wrong is written too, to be written over by the repair.
// FALSE only when the output cannot be written.
BOOL CheckSlice(ParWork &work, ParWorker &w, const ParInput &input, DWORD slice) {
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
    crc = HashBlock(&md5, crc, w.buffer, n);
    if (input.output != kNoOutput && !WriteAt(work, w, input.output + offset + at, w.buffer, n))
      return FALSE;
    AddTaskBytes(work.crew, n);
    at += n;
  }
  if (!readable) return TRUE;
  const DWORD real_crc = crc;
  Md5AddZeros(&md5, set.slice_size - length);
  crc = Crc32Zeros(crc, set.slice_size - length);
  BYTE digest[16];
  Md5End(&md5, digest);
  if (!SliceMatches(input, slice, digest, crc)) return TRUE;
  work.intact[input.first_slice + slice] = 1;
  if (input.output != kNoOutput)
    w.crc ^= ShareOfOutput(work, real_crc, input.output + offset + length);
  return TRUE;
}

BOOL RunSliceTask(void *context, int worker, int task) {
  ParWork &work = *static_cast<ParWork *>(context);
  const SliceTask &t = work.tasks[task];
  const ParInput &input = SetOf(work).inputs[t.input];
  for (DWORD s = t.first; s < t.first + t.count; ++s) {
    if (!TasksGoOn(work.crew) || !CheckSlice(work, work.worker[worker], input, s)) return FALSE;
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
