/*
 * Gives each worker of the join its own buffer and file handles, and turns reads of an input into
 * reads of the files that hold it. Between BeginWork and EndWork a worker keeps a few sources open
 * in turn, and opens the output for writing and for reading back at first use; no worker shares a
 * handle, so none moves another's file position. The slice functions give offsets and lengths
 * within an input, and RunPlan runs a plan on the crew.
 */
#include "tools/join/par_work.hpp"

#include "tools/crew/task_watch.hpp"
#include "tools/files/output_file.hpp"
#include "tools/sets/volume_name.hpp"
#include "tools/join/par_files.hpp"

namespace {

// The output is open for writing and for reading back at once; without both flags these handles
// would shut each other out.
enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };

// The worker's source of volume `number`, or of the file at `path` for
// -1, when it has one open; null when not.
const ParSource *Opened(const ParWorker &w, int number, const char *path) {
  // Files that are no volume all have number -1, so the path tells them apart; for a volume it is
  // not looked at and may be null.
  for (const ParSource &s : w.sources)
    if (s.number == number && (number >= 0 || lstrcmpA(path, s.path) == 0)) return &s;
  return nullptr;
}

// The worker's handle of folder+name, volume `number` of the set or -1; a
// file that cannot be opened stays unopened for the pieces after, which
// are missing too.
HANDLE OpenSource(const ParWork &work, ParWorker &w, int number, const char *name) {
  char path[MAX_PATH];
  if (!JoinOutputPath(path, work.job->source, name)) return INVALID_HANDLE_VALUE;
  if (const ParSource *s = Opened(w, number, path)) return s->handle;
  // Slots are reused in the order they were filled, whatever was read last, so a handle returned
  // here is closed after kWorkerSources more opens.
  ParSource &s = w.sources[w.next_source];
  w.next_source = (w.next_source + 1) % kWorkerSources;
  if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
  s.number = number;
  lstrcpyA(s.path, path);
  s.handle = CreateFileA(path, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return s.handle;
}

// A volume open already needs no name made for it: a copy in lanes reads
// its volumes in turn, a block at a time.
bool ReadVolume(const ParWork &work, ParWorker &w, int number, ULONGLONG offset, BYTE *to,
                DWORD length) {
  HANDLE file;
  if (const ParSource *s = Opened(w, number, nullptr)) {
    file = s->handle;
  } else {
    char name[kVolumeNameSize];
    FormatVolumeName(name, work.job->name, number);
    file = OpenSource(work, w, number, name);
  }
  return file != INVALID_HANDLE_VALUE && ReadAt(file, offset, to, length);
}

}  // namespace

void *ParAllocate(SIZE_T bytes) {
  // The pages come zeroed, and BeginStreams relies on it for its counters and flags. Zero bytes
  // give null, which callers take for a lack of memory, hence their sizes with one added.
  return bytes ? VirtualAlloc(nullptr, bytes, MEM_COMMIT, PAGE_READWRITE) : nullptr;
}

void ParFree(void *block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// The joined file, coded whole, is read across its volumes, each at its
// place in the set.
bool ReadInputBytes(const ParWork &work, ParWorker &w, const ParInput &input, ULONGLONG offset,
                    BYTE *to, DWORD length) {
  if (input.volume >= 0) return ReadVolume(work, w, input.volume, offset, to, length);
  if (!input.whole) {
    if (!input.name[0]) return false;
    HANDLE file = OpenSource(work, w, -1, input.name);
    return file != INVALID_HANDLE_VALUE && ReadAt(file, offset, to, length);
  }
  const ParSet &set = SetOf(work);
  while (length > 0) {
    // With volumes of 100 bytes numbered from 1, 80 bytes at offset 250 are 50 from offset 50 of
    // volume 3, then 30 from the start of volume 4.
    const ULONGLONG place = offset / set.volume_size;
    const ULONGLONG within = offset % set.volume_size;
    const ULONGLONG rest = set.volume_size - within;
    const DWORD piece = rest < length ? (DWORD)rest : length;
    // The bound keeps the cast and the sum with first_number within an int.
    if (place > 0x7FFFFFF0 ||
        !ReadVolume(work, w, set.first_number + (int)place, within, to, piece))
      return false;
    offset += piece;
    to += piece;
    length -= piece;
  }
  return true;
}

bool WriteAt(ParWork &work, ParWorker &w, ULONGLONG offset, const BYTE *data, DWORD length) {
  // The output must exist already. A failed open is tried again at the next call, unlike that of a
  // source.
  if (w.out == INVALID_HANDLE_VALUE)
    w.out = CreateFileA(work.output, GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0, nullptr);
  return w.out != INVALID_HANDLE_VALUE && SeekFile(w.out, offset) && WriteBlock(w.out, data, length);
}

bool ReadBack(ParWork &work, ParWorker &w, ULONGLONG offset, BYTE *to, DWORD length) {
  if (w.back == INVALID_HANDLE_VALUE)
    w.back = CreateFileA(work.output, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return w.back != INVALID_HANDLE_VALUE && ReadAt(w.back, offset, to, length);
}

DWORD SliceLength(const ParSet &set, const ParInput &input, DWORD slice) {
  // The slice must be one of the input's, or the unsigned difference wraps. For 1000 bytes in
  // slices of 300, slice 3 has 100 left.
  const ULONGLONG rest = input.length - (ULONGLONG)slice * set.slice_size;
  return rest < set.slice_size ? (DWORD)rest : set.slice_size;
}

ULONGLONG SliceOffset(const ParSet &set, DWORD slice) {
  return (ULONGLONG)slice * set.slice_size;
}

ULONGLONG SliceEnd(const ParSet &set, const ParInput &input, DWORD slice) {
  return SliceOffset(set, slice) + SliceLength(set, input, slice);
}

// Bit v is set when list v has both the CRC and the MD5 of the slice; lists that agree on it set
// several bits, and 0 means that none does.
BYTE SliceMatches(const ParInput &input, DWORD slice, const BYTE digest[16], DWORD crc) {
  BYTE matches = 0;
  for (int v = 0; v < input.checksum_count; ++v) {
    const SliceChecksumBody sums = {nullptr, input.slices, input.checksums[v]};
    if (SliceCrc(sums, slice) == crc && SameHash(SliceHash(sums, slice), digest))
      matches |= (BYTE)(1u << v);
  }
  return matches;
}

bool RunPlan(ParWork &work, const TaskPlan &plan, ULONGLONG shown_from, ULONGLONG shown_to) {
  StartTasks(work.crew, &plan, work.workers);
  return WatchTasks(work.crew, work.progress, work.stopped, shown_from, shown_to,
                    SetOf(work).volume_count);
}

bool BeginWork(ParWork &work) {
  InitializeCriticalSection(&work.lock);
  for (ParWorker &w : work.worker) {
    w.out = w.back = INVALID_HANDLE_VALUE;
    for (ParSource &s : w.sources) {
      s.number = -1;
      s.handle = INVALID_HANDLE_VALUE;
    }
    w.buffer = static_cast<BYTE *>(ParAllocate(kWorkerBuffer + 4));
    if (!w.buffer) return false;
  }
  return true;
}

bool EndWork(ParWork &work) {
  bool closed = true;
  for (ParWorker &w : work.worker) {
    // Closing the writing handle can report a failed write, so it alone decides the result.
    // CloseHandle stands before closed so that an earlier failure does not keep later handles
    // open.
    if (w.out != INVALID_HANDLE_VALUE) closed = CloseHandle(w.out) && closed;
    if (w.back != INVALID_HANDLE_VALUE) CloseHandle(w.back);
    for (ParSource &s : w.sources)
      if (s.handle != INVALID_HANDLE_VALUE) CloseHandle(s.handle);
    ParFree(w.buffer);
  }
  DeleteCriticalSection(&work.lock);
  ParFree(work.tasks);
  ParFree(work.groups);
  ParFree(work.input_of);
  ParFree(work.intact);
  ParFree(work.matches);
  ParFree(work.streams);
  ParFree(work.copied);
  ParFree(work.whole);
  ParFree(work.settled);
  ParFree(work.doubt);
  ParFree(work.missing);
  ParFree(work.known);
  ParFree(work.recovery_state);
  ParFree(work.rows);
  ParFree(work.inverse);
  ParFree(work.sums);
  ParFree(work.rebuilt);
  ParFree(work.factors);
  return closed;
}
