/*
 * Advances each input's MD5, and its CRC-32 when asked for, through tasks that several workers
 * copy out of order. A copying worker calls TakeStream, then FeedStream if it got the hash, then
 * EndStreamTask; EndStreams closes the digests that StreamMatches reads. During the copy work.lock
 * guards next, busy, broken and the copied flags, while md5 and crc belong to whoever set busy and
 * are advanced outside the lock. HashAnew starts chosen streams over, one task to an input.
 */
#include "tools/join/par_stream.hpp"

#include "tools/kernels/crc32.hpp"

namespace {

void Feed(const ParWork &work, InputStream &s, const BYTE *data, DWORD length) {
  if (work.job->crc)
    KernelsOf(work).md5_with_crc32(&s.md5, &s.crc, data, length);
  else
    Md5Add(&s.md5, data, length);
}

// The bytes of the input's task k: from `*at` up to `*end`.
void TaskRange(const ParWork &work, const ParInput &input, int k, ULONGLONG *at,
               ULONGLONG *end) {
  const ParSet &set = SetOf(work);
  const DWORD first = (DWORD)k * work.per_task;
  // The last task may be short: with 10 slices and 4 to a task, task 2 starts at slice 8 and its
  // end is cut from 11 to 9.
  DWORD last = first + work.per_task - 1;
  if (last >= input.slices) last = input.slices - 1;
  *at = SliceOffset(set, first);
  *end = SliceEnd(set, input, last);
}

// Bytes of the input as the output holds them; of one that is not in the
// output, as its file does.
bool ReadWritten(ParWork &work, ParWorker &w, const ParInput &input, ULONGLONG at, BYTE *to,
                 DWORD length) {
  if (input.output == kNoOutput) return ReadInputBytes(work, w, input, at, to, length);
  return ReadBack(work, w, input.output + at, to, length);
}

bool HashRange(ParWork &work, ParWorker &w, int i, ULONGLONG at, ULONGLONG end) {
  const ParInput &input = SetOf(work).inputs[i];
  for (DWORD n; at < end; at += n) {
    n = end - at < kBlock ? (DWORD)(end - at) : kBlock;
    if (!TasksGoOn(work.crew) || !ReadWritten(work, w, input, at, w.buffer, n)) return false;
    Feed(work, work.streams[i], w.buffer, n);
    AddTaskBytes(work.crew, n);
  }
  return true;
}

// The bound on next must be tested before the flag: one past an input's last task lies the first
// flag of the next input.
bool CopiedNext(const ParWork &work, const InputStream &s) {
  return !s.broken && s.next < s.tasks && work.copied[s.first_task + s.next];
}

struct AnewJob {
  ParWork *work;
  int *inputs;
};

BOOL RunHashAnew(void *context, int worker, int task) {
  AnewJob &job = *static_cast<AnewJob *>(context);
  ParWork &work = *job.work;
  const int i = job.inputs[task];
  InputStream &s = work.streams[i];
  Md5Begin(&s.md5);
  s.crc = 0;
  // Replaces what the copy left in broken. An unreadable input breaks its own stream but does not
  // fail the plan.
  s.broken = !HashRange(work, work.worker[worker], i, 0, SetOf(work).inputs[i].length);
  Md5End(&s.md5, s.digest);
  return TasksGoOn(work.crew);
}

// Whether every slice of the input has one list of its checksums.
bool SlicesAgree(const ParWork &work, const ParInput &input) {
  return CommonChecksums(work, input) != 0;
}

}  // namespace

BYTE CommonChecksums(const ParWork &work, const ParInput &input) {
  BYTE common = AllChecksums(input);
  // Slices matching 3, 1 and 3 leave 1, the first list; 3, 1 and 2 leave 0. An input without
  // slices keeps all its bits.
  for (DWORD s = 0; s < input.slices; ++s) common &= work.matches[input.first_slice + s];
  return common;
}

bool BeginStreams(ParWork &work) {
  const ParSet &set = SetOf(work);
  work.streams = static_cast<InputStream *>(ParAllocate(sizeof(InputStream) * set.input_count));
  work.copied = static_cast<BYTE *>(ParAllocate(work.task_count + 1));
  work.whole = static_cast<BYTE *>(ParAllocate(set.input_count + 1));
  work.settled = static_cast<BYTE *>(ParAllocate(set.input_count + 1));
  if (!work.streams || !work.copied || !work.whole || !work.settled) return false;
  int first = 0;
  for (int i = 0; i < set.input_count; ++i) {
    InputStream &s = work.streams[i];
    Md5Begin(&s.md5);
    // Rounds up: 10 slices at 4 a task make 3 tasks. An empty input has none, so its hash is
    // complete from the start.
    s.tasks = (int)((set.inputs[i].slices + work.per_task - 1) / work.per_task);
    s.first_task = first;
    first += s.tasks;
  }
  return true;
}

bool TakeStream(ParWork &work, int input, int k) {
  InputStream &s = work.streams[input];
  EnterCriticalSection(&work.lock);
  const bool take = !s.busy && !s.broken && s.next == k;
  if (take) s.busy = true;
  LeaveCriticalSection(&work.lock);
  return take;
}

bool StreamBroken(ParWork &work, int input) {
  EnterCriticalSection(&work.lock);
  const bool broken = work.streams[input].broken;
  LeaveCriticalSection(&work.lock);
  return broken;
}

void FeedStream(ParWork &work, int input, const BYTE *data, DWORD length) {
  Feed(work, work.streams[input], data, length);
}

// If one worker holds the hash at task 0 while another copies 1 and 2, the second only flags them;
// the first then moves next to 1, reads both back and lets go at 3.
void EndStreamTask(ParWork &work, ParWorker &w, int input, int k, bool held, bool complete) {
  InputStream &s = work.streams[input];
  const ParInput &in = SetOf(work).inputs[input];
  EnterCriticalSection(&work.lock);
  if (!complete) s.broken = true;
  if (held)
    s.next = k + 1;
  else
    work.copied[s.first_task + k] = 1;
  // Whoever holds the hash, or finds it free at a task copied, takes it
  // on; so no task copied is left behind unhashed.
  while (CopiedNext(work, s) && (held || !s.busy)) {
    held = s.busy = true;
    const int next = s.next;
    // From here busy, not the lock, keeps others off the hash, so they can go on flagging tasks
    // during the read.
    LeaveCriticalSection(&work.lock);
    ULONGLONG at, end;
    TaskRange(work, in, next, &at, &end);
    const bool read = HashRange(work, w, input, at, end);
    EnterCriticalSection(&work.lock);
    s.broken = s.broken || !read;
    s.next = next + 1;
  }
  // Let go under the same hold of the lock that found no further task copied; in a gap between the
  // two, a task could be flagged that nobody hashes.
  if (held) s.busy = false;
  LeaveCriticalSection(&work.lock);
}

void EndStreams(ParWork &work) {
  for (int i = 0; i < SetOf(work).input_count; ++i) {
    InputStream &s = work.streams[i];
    s.broken = s.broken || s.next != s.tasks;
    Md5End(&s.md5, s.digest);
  }
}

bool HashAnew(ParWork &work, const BYTE *which) {
  const ParSet &set = SetOf(work);
  int *inputs = static_cast<int *>(ParAllocate(sizeof(int) * (set.input_count + 1)));
  if (!inputs) return false;
  int count = 0;
  for (int i = 0; i < set.input_count; ++i)
    if (which[i]) inputs[count++] = i;
  AnewJob job = {&work, inputs};
  const TaskPlan plan = {count, RunHashAnew, &job};
  work.workers = TaskWorkers(work.crew, count);
  const bool ran = count == 0 || RunPlan(work, plan, 0, set.total);
  ParFree(inputs);
  return ran;
}

bool StreamMatches(const ParWork &work, int i) {
  const ParInput &input = SetOf(work).inputs[i];
  const InputStream &s = work.streams[i];
  if (s.broken) return false;
  bool described = false;
  for (int v = 0; v < input.hash_count; ++v)
    described = described || SameHash(input.hashes[v], s.digest);
  return described && (input.hash_count == 1 || SlicesAgree(work, input));
}

DWORD OutputCrc(const ParWork &work) {
  const ParSet &set = SetOf(work);
  DWORD crc = 0;
  for (int i = 0; i < set.input_count; ++i) {
    const ParInput &input = set.inputs[i];
    // Each CRC is shifted past the bytes that follow its input, then XORed in: in an output of 100
    // bytes, an input of 60 at offset 0 is shifted by 40, one of 40 at offset 60 by 0.
    if (input.output != kNoOutput)
      crc ^= Crc32Shift(work.streams[i].crc, set.total - (input.output + input.length));
  }
  return crc;
}
