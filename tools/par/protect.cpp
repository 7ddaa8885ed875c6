#include "tools/par/protect.hpp"

#include "tools/kernels/crc32.hpp"
#include "tools/kernels/kernels.hpp"
#include "tools/files/output_file.hpp"
#include "tools/platform/platform.hpp"
#include "tools/crew/task_watch.hpp"
#include "tools/sets/volume_name.hpp"
#include "tools/par/par_files.hpp"
#include "tools/kernels/gf16.hpp"
#include "tools/kernels/md5.hpp"
#include "tools/par2/packet_writer.hpp"
#include "tools/par2/par_names.hpp"
#include "tools/par2/recovery_code.hpp"

namespace {

// The workers' sums of the recovery slices are computed in pieces of the
// slices, every volume's piece read in turn, so that memory stays within
// kSumMemory whatever the slice size. A worker's sums of one piece take
// about kWorkerBytes, and a piece is no shorter than kLeastPiece while
// memory allows: each piece costs a round of the workers, and rounds cost
// more than sums that spill from the second-level cache to the third
// (par's small volumes: 0.83 s with 2 MiB, 0.97 s with 1 MiB, 1.0 s with
// 512 KiB on two processors).
//
// A task codes the piece of a group of volumes, as many as the MD5 entry
// hashes at once while every worker still gets a task, and hashes them
// together; their products go into the sums together too, each sum loaded
// once for the group. It reads them a part of the piece at a time,
// kWorkerBytes for the group but no less than kLeastPiece a volume, so
// that its reads take no more memory than a single volume's piece.
//
// Each factor of a volume in a recovery slice is prepared for the kernel
// once for all the pieces where all of them fit kFactorMemory; else a task
// prepares its group's anew, kChunk recovery slices at a time.
enum : DWORD {
  kSumMemory = 48u * 1024 * 1024,
  kWorkerBytes = 2048 * 1024,
  kLeastPiece = 16 * 1024,
  kFactorMemory = 16u * 1024 * 1024,
  kChunk = 128,
  kHashedHead = 16384,  // the file ID hashes this much of a file
};

enum : DWORD { kShare = FILE_SHARE_READ | FILE_SHARE_WRITE };
enum : DWORD { kNameBytes = 3 * MAX_PATH };  // UTF-8 of MAX_PATH - 1 OEM characters

const char kCreator[] = "Created by go par version " GO_VERSION ".";

void *Allocate(SIZE_T bytes) {
  return VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_COMMIT, PAGE_READWRITE);
}
void Free(void *block) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

struct Volume {
  HANDLE file;
  DWORD length;
  DWORD log;                   // of its input slice
  BYTE *name;                  // UTF-8, in Work::names
  DWORD name_length;
  BYTE id[16];
  BYTE hash[16], hash_16k[16], slice_hash[16];
  Md5 md5;    // of its slice so far: the volume's bytes, then the padding
  DWORD crc;  // the same way
};

struct Work {
  const ProtectJob *job;
  TaskCrew *crew;
  Progress *progress;
  bool *stopped;
  ParFiles files;
  int count;
  Volume *volumes;
  DWORD *order;  // the volumes in the main packet's order
  BYTE *names;
  DWORD slice_size;
  DWORD recovery;
  BYTE set_id[16];
  // The critical packets: main, then the descriptions and then the
  // checksums in the main packet's order; packet c begins at
  // critical_at[c], and critical_at[critical_count] is their end.
  BYTE *critical;
  DWORD *critical_at;
  DWORD critical_count;
  BYTE creator[sizeof kCreator + 64 + 4];
  DWORD creator_length;
  Md5 *recovery_md5;         // of each exponent's packet so far
  int *recovery_file;        // the file of each exponent's packet
  ULONGLONG *recovery_at;    // where in it the packet begins
  int workers;
  const Kernels *kernels;
  int group;                 // volumes a task codes, at most kMd5MostLanes
  int recovery_group;        // recovery slices a task hashes and writes
  DWORD piece, piece_at, piece_length;
  DWORD read;                // bytes of each volume a task reads at a time
  BYTE *sums;                // workers x recovery pieces
  // Every volume's factors, prepared: each group's, recovery slice by
  // recovery slice, at the group's first volume times work.recovery
  // factors; or null, and each worker prepares kChunk recovery slices'
  // factors of its group in its own.
  BYTE *factors;
  BYTE *chunk_factors[kMaxTaskWorkers];
  // Each of a group's reads, or the head of a volume.
  BYTE *buffer[kMaxTaskWorkers];
  HANDLE out[kMaxTaskWorkers][kMaxParFiles];  // each worker's own, with its own file pointer
  ULONGLONG total, done;     // bytes of the volumes, and read of them
};

const VolumeSet &SetOf(const Work &work) { return *work.job->volumes; }
const Gf16Kernel &Gf16Of(const Work &work) { return *work.kernels->gf16; }

bool ReadAll(HANDLE file, BYTE *to, DWORD length) {
  while (length > 0) {
    DWORD got = 0;
    if (!ReadFile(file, to, length, &got, nullptr) || got == 0) return false;
    to += got;
    length -= got;
  }
  return true;
}

BYTE *SumOf(const Work &work, int worker, DWORD exponent) {
  return work.sums + ((SIZE_T)worker * work.recovery + exponent) * work.piece;
}

// The read of a group's k-th volume in the worker's buffer.
BYTE *ReadOf(const Work &work, int worker, int k) {
  return work.buffer[worker] + (SIZE_T)k * work.read;
}

// Items to share out among the workers, as many a task as the MD5 entry
// hashes at once, while each worker still gets one.
int GroupOf(int items, int workers, int lanes) {
  const int each = (items + workers - 1) / workers;
  return each < lanes ? each : lanes;
}

int TasksOf(int items, int group) { return (items + group - 1) / group; }

DWORD ReadSize(DWORD piece, int group) {
  if (group == 1) return piece;
  DWORD read = kWorkerBytes / group;
  if (read < kLeastPiece) read = kLeastPiece;
  return read < piece ? read & ~3u : piece;
}

DWORD PieceSize(DWORD slice_size, DWORD recovery, int workers) {
  ULONGLONG piece = kWorkerBytes / recovery;
  if (piece < kLeastPiece) piece = kLeastPiece;
  const ULONGLONG most = kSumMemory / ((ULONGLONG)workers * recovery);
  if (piece > most) piece = most;
  if (piece > slice_size) piece = slice_size;
  piece &= ~3ull;
  return piece < 4 ? 4 : (DWORD)piece;
}

// Room for the prepared factors: all of them where they fit, else a chunk
// of a group's for each worker.
bool AllocateFactors(Work &work) {
  const ULONGLONG size = Gf16Of(work).factor_size;
  const ULONGLONG all = (ULONGLONG)work.count * work.recovery * size;
  if (all <= kFactorMemory) {
    work.factors = static_cast<BYTE *>(Allocate((SIZE_T)all));
    return work.factors != nullptr;
  }
  for (int w = 0; w < work.workers; ++w) {
    work.chunk_factors[w] = static_cast<BYTE *>(Allocate((SIZE_T)(kChunk * work.group * size)));
    if (!work.chunk_factors[w]) return false;
  }
  return true;
}

// The set's volumes, their names in UTF-8 and the pieces' memory.
bool BeginWork(Work &work) {
  const VolumeSet &set = SetOf(work);
  work.count = set.sizes.count;
  work.slice_size = (DWORD)((set.sizes.first + 3) & ~3ull);
  work.recovery = work.job->recovery;
  work.total = set.sizes.total;
  work.volumes = static_cast<Volume *>(Allocate(sizeof(Volume) * work.count));
  work.order = static_cast<DWORD *>(Allocate(sizeof(DWORD) * work.count));
  work.names = static_cast<BYTE *>(Allocate((SIZE_T)kNameBytes * work.count));
  if (!work.volumes || !work.order || !work.names) return false;
  for (int v = 0; v < work.count; ++v) {
    Volume &volume = work.volumes[v];
    volume.file = INVALID_HANDLE_VALUE;
    volume.length = (DWORD)(v + 1 < work.count ? set.sizes.first : set.sizes.last);
    volume.name = work.names + (SIZE_T)kNameBytes * v;
    char name[kVolumeNameSize];
    FormatVolumeName(name, work.job->name, set.first_number + v);
    const int length = Utf8OfHostName(name, volume.name, kNameBytes);
    if (length < 0) return false;
    volume.name_length = (DWORD)length;
    Md5Begin(&volume.md5);
  }
  work.workers = TaskWorkers(work.crew, work.count);
  work.kernels = work.job->kernels;
  const int lanes = work.kernels->md5_lanes.lanes;
  work.group = GroupOf(work.count, work.workers, lanes);
  work.recovery_group = GroupOf((int)work.recovery, work.workers, lanes);
  work.piece = PieceSize(work.slice_size, work.recovery, work.workers);
  work.read = ReadSize(work.piece, work.group);
  const DWORD reads = (DWORD)work.group * work.read;
  const DWORD buffer = reads > kHashedHead ? reads : kHashedHead;
  for (int w = 0; w < work.workers; ++w) {
    work.buffer[w] = static_cast<BYTE *>(Allocate(buffer));
    if (!work.buffer[w]) return false;
  }
  work.sums = static_cast<BYTE *>(Allocate((SIZE_T)work.workers * work.recovery * work.piece));
  return work.sums != nullptr && AllocateFactors(work);
}

// The file ID of each volume, from its head; the volume stays open for the
// pieces, read from its start.
BOOL HashHead(void *context, int worker, int v) {
  Work &work = *static_cast<Work *>(context);
  Volume &volume = work.volumes[v];
  char name[kVolumeNameSize], path[MAX_PATH];
  FormatVolumeName(name, work.job->name, SetOf(work).first_number + v);
  if (!JoinOutputPath(path, work.job->folder, name)) return FALSE;
  volume.file = CreateFileA(path, GENERIC_READ, kShare, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  ULONGLONG size;
  // A volume changed since the folder was listed is not the set's any more.
  if (volume.file == INVALID_HANDLE_VALUE || !ReadFileSize(volume.file, &size) ||
      size != volume.length)
    return FALSE;
  const DWORD head = volume.length < kHashedHead ? volume.length : kHashedHead;
  if (!ReadAll(volume.file, work.buffer[worker], head) || !SeekFile(volume.file, 0)) return FALSE;
  Md5Of(work.buffer[worker], head, volume.hash_16k);
  MakeFileId(volume.hash_16k, volume.length, volume.name, volume.name_length, volume.id);
  return TasksGoOn(work.crew);
}

bool RunPlan(Work &work, BOOL (*run)(void *, int, int), int tasks) {
  const TaskPlan plan = {tasks, run, &work};
  StartTasks(work.crew, &plan, work.workers);
  const bool ran = WatchTasks(work.crew, work.progress, work.stopped, work.done, work.total,
                              work.count);
  work.done += TaskBytes(work.crew);
  return ran;
}

ULONGLONG CriticalBytes(const Work &work, ULONGLONG packets) {
  const DWORD c = work.critical_count;
  return packets / c * work.critical_at[c] + work.critical_at[packets % c];
}

// Where each recovery slice's packet lies: in its file, after the slices
// before it and the critical packets that follow each of them.
void PlaceRecoveryPackets(Work &work) {
  const ULONGLONG packet = RecoveryPacketLength(work.slice_size);
  for (int f = 1; f < work.files.count; ++f) {
    const RecoveryFile &file = work.files.slices[f];
    for (DWORD i = 0; i < file.count; ++i) {
      const ULONGLONG before =
          i == 0 ? 0 : CriticalPacketsThrough(i - 1, file.count, work.critical_count);
      work.recovery_file[file.first + i] = f;
      work.recovery_at[file.first + i] = i * packet + CriticalBytes(work, before);
    }
  }
}

// The main packet's order, the set ID, and the place of every packet.
bool LayOut(Work &work) {
  const int n = work.count;
  BYTE *ids = static_cast<BYTE *>(Allocate(16 * (SIZE_T)n));
  DWORD *logs = static_cast<DWORD *>(Allocate(sizeof(DWORD) * n));
  work.critical_count = 1 + 2 * n;
  work.critical_at = static_cast<DWORD *>(Allocate(sizeof(DWORD) * (work.critical_count + 1)));
  work.recovery_md5 = static_cast<Md5 *>(Allocate(sizeof(Md5) * work.recovery));
  work.recovery_file = static_cast<int *>(Allocate(sizeof(int) * work.recovery));
  work.recovery_at = static_cast<ULONGLONG *>(Allocate(sizeof(ULONGLONG) * work.recovery));
  bool laid = ids && logs && work.critical_at && work.recovery_md5 && work.recovery_file &&
              work.recovery_at;
  if (laid) {
    for (int v = 0; v < n; ++v) __builtin_memcpy(ids + 16 * v, work.volumes[v].id, 16);
    SortIds(ids, n, work.order);
    InputSliceLogs(logs, n);
    DWORD *at = work.critical_at;
    at[0] = 0;
    at[1] = MainPacketLength(n);
    for (int m = 0; m < n; ++m) {
      Volume &volume = work.volumes[work.order[m]];
      volume.log = logs[m];
      __builtin_memcpy(ids + 16 * m, volume.id, 16);
      at[2 + m] = at[1 + m] + FileDescPacketLength(volume.name_length);
    }
    for (int m = 0; m < n; ++m) at[2 + n + m] = at[1 + n + m] + SliceChecksumPacketLength(1);
    work.critical = static_cast<BYTE *>(Allocate(at[work.critical_count]));
    laid = work.critical != nullptr;
  }
  if (laid) {
    WriteMainPacket(work.critical, work.slice_size, ids, n, work.set_id);
    work.creator_length = CreatorPacketLength(sizeof kCreator - 1);
    WriteCreatorPacket(work.creator, work.set_id, kCreator, sizeof kCreator - 1);
    BYTE head[kRecoveryHeadSize];
    for (DWORD e = 0; e < work.recovery; ++e)
      BeginRecoveryPacket(head, work.set_id, e, work.slice_size, &work.recovery_md5[e]);
    PlaceRecoveryPackets(work);
  }
  Free(ids);
  Free(logs);
  return laid;
}

// The factors of the volumes from `first` up to `end` in the recovery
// slices from `from` up to `to`, prepared in the order of the products:
// recovery slice by recovery slice, each volume's in turn.
void PrepareFactors(const Work &work, int first, int end, DWORD from, DWORD to, BYTE *prepared) {
  const Gf16Kernel &gf16 = Gf16Of(work);
  const DWORD inputs = (DWORD)(end - first);
  WORD row[kMd5MostLanes];
  for (DWORD e = from; e < to; ++e) {
    for (int v = first; v < end; ++v) row[v - first] = RecoveryFactor(work.volumes[v].log, e);
    gf16.prepare(row, inputs, prepared + (SIZE_T)(e - from) * inputs * gf16.factor_size);
  }
}

// The end of the group of `group` items from `first` on, of `count`.
int GroupEnd(int first, int group, int count) {
  return first + group < count ? first + group : count;
}

BOOL PrepareGroup(void *context, int, int task) {
  Work &work = *static_cast<Work *>(context);
  const int first = task * work.group;
  PrepareFactors(work, first, GroupEnd(first, work.group, work.count), 0, work.recovery,
                 work.factors + (SIZE_T)first * work.recovery * Gf16Of(work).factor_size);
  return TasksGoOn(work.crew);
}

// The group's reads, `at` bytes into the piece, times each recovery
// slice's factors, into the worker's sums, kChunk recovery slices at a
// time.
void AddProducts(Work &work, int worker, int first, int end, DWORD at, DWORD length) {
  const Gf16Kernel &gf16 = Gf16Of(work);
  const int inputs = end - first;
  const void *in[kMd5MostLanes];
  void *out[kChunk];
  for (int v = first; v < end; ++v) in[v - first] = ReadOf(work, worker, v - first);
  for (DWORD from = 0; from < work.recovery; from += kChunk) {
    const DWORD to = work.recovery - from < kChunk ? work.recovery : from + kChunk;
    for (DWORD e = from; e < to; ++e) out[e - from] = SumOf(work, worker, e) + at;
    const BYTE *factors = work.chunk_factors[worker];
    if (work.factors)
      factors = work.factors + ((SIZE_T)first * work.recovery + from * inputs) * gf16.factor_size;
    else
      PrepareFactors(work, first, end, from, to, work.chunk_factors[worker]);
    const Gf16Products job = {in, inputs, out, (int)(to - from), factors, length};
    gf16.add_products(job);
  }
}

// The bytes of a volume in `length` bytes of its slice from `at` on.
DWORD BytesIn(const Volume &volume, DWORD at, DWORD length) {
  const DWORD rest = volume.length > at ? volume.length - at : 0;
  return rest < length ? rest : length;
}

// Bytes `at` to `at + length` of the piece, of the volumes from `first` up
// to `end`. They come in order, so the volumes' hashes are taken as they
// are read; past its end a volume's slice is zeros, which its read is
// filled with for the products, and which the slice's own checksums take
// after its bytes.
bool CodeVolumeReads(Work &work, int worker, int first, int end, DWORD at, DWORD length) {
  Md5Lane bytes[kMd5MostLanes] = {}, zeros[kMd5MostLanes] = {};
  DWORD got_of[kMd5MostLanes];
  int read = 0, padded = 0;
  for (int v = first; v < end; ++v) {
    Volume &volume = work.volumes[v];
    const DWORD got = got_of[v - first] = BytesIn(volume, work.piece_at + at, length);
    BYTE *to = ReadOf(work, worker, v - first);
    if (got > 0 && !ReadAll(volume.file, to, got)) return false;
    if (got > 0) bytes[read++] = {&volume.md5, to, got, &volume.crc};
    if (got < length) zeros[padded++] = {&volume.md5, nullptr, length - got, &volume.crc};
  }
  HashLanes(*work.kernels, bytes, read);
  for (int v = first; v < end; ++v) {
    Volume &volume = work.volumes[v];
    const DWORD got = got_of[v - first];
    if (got > 0 && work.piece_at + at + got == volume.length) {
      Md5 whole = volume.md5;
      Md5End(&whole, volume.hash);
    }
    if (got < length) __builtin_memset(ReadOf(work, worker, v - first) + got, 0, length - got);
    AddTaskBytes(work.crew, got);
  }
  // Only the set's last volume ends before its slice does: a group of it
  // alone may have nothing to add.
  if (read > 0) AddProducts(work, worker, first, end, at, length);
  HashLanes(*work.kernels, zeros, padded);
  return true;
}

// A group of volumes through the piece, a read of each at a time.
BOOL CodeVolumeGroup(void *context, int worker, int task) {
  Work &work = *static_cast<Work *>(context);
  const int first = task * work.group;
  const int end = GroupEnd(first, work.group, work.count);
  for (DWORD at = 0; at < work.piece_length; at += work.read) {
    const DWORD rest = work.piece_length - at;
    if (!CodeVolumeReads(work, worker, first, end, at, rest < work.read ? rest : work.read) ||
        !TasksGoOn(work.crew))
      return FALSE;
  }
  return TRUE;
}

HANDLE OutputOf(Work &work, int worker, int file) {
  HANDLE &out = work.out[worker][file];
  if (out == INVALID_HANDLE_VALUE)
    out = CreateFileA(work.files.path[file], GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, 0,
                      nullptr);
  return out;
}

// The workers' sums of one recovery slice's piece added up into the first
// worker's, where they are hashed and written.
BYTE *AddUpSums(Work &work, DWORD e) {
  BYTE *sum = SumOf(work, 0, e);
  for (int w = 1; w < work.workers; ++w) {
    Gf16Of(work).add_sum(SumOf(work, w, e), sum, work.piece_length);
    __builtin_memset(SumOf(work, w, e), 0, work.piece_length);
  }
  return sum;
}

bool WriteRecoverySum(Work &work, int worker, DWORD e, const BYTE *sum) {
  HANDLE out = OutputOf(work, worker, work.recovery_file[e]);
  return out != INVALID_HANDLE_VALUE &&
         SeekFile(out, work.recovery_at[e] + kRecoveryHeadSize + work.piece_at) &&
         WriteBlock(out, sum, work.piece_length);
}

// A group of recovery slices' pieces added up, hashed together and written
// to their places; the sums are left zero for the next piece.
BOOL WriteRecoveryGroup(void *context, int worker, int task) {
  Work &work = *static_cast<Work *>(context);
  const DWORD first = (DWORD)task * work.recovery_group;
  const DWORD end = (DWORD)GroupEnd((int)first, work.recovery_group, (int)work.recovery);
  Md5Lane lanes[kMd5MostLanes] = {};
  for (DWORD e = first; e < end; ++e)
    lanes[e - first] = {&work.recovery_md5[e], AddUpSums(work, e), work.piece_length, nullptr};
  HashLanes(*work.kernels, lanes, (int)(end - first));
  bool written = true;
  for (DWORD e = first; e < end; ++e) {
    BYTE *sum = SumOf(work, 0, e);
    written = written && WriteRecoverySum(work, worker, e, sum);
    __builtin_memset(sum, 0, work.piece_length);
  }
  return written && TasksGoOn(work.crew);
}

bool CodePieces(Work &work) {
  const int volume_tasks = TasksOf(work.count, work.group);
  const int recovery_tasks = TasksOf((int)work.recovery, work.recovery_group);
  if (work.factors && !RunPlan(work, PrepareGroup, volume_tasks)) return false;
  for (DWORD at = 0; at < work.slice_size; at += work.piece) {
    work.piece_at = at;
    work.piece_length = work.slice_size - at < work.piece ? work.slice_size - at : work.piece;
    if (!RunPlan(work, CodeVolumeGroup, volume_tasks) ||
        !RunPlan(work, WriteRecoveryGroup, recovery_tasks))
      return false;
  }
  return true;
}

// The descriptions and checksums, now that every volume is hashed.
void WriteCriticalPackets(Work &work) {
  const int n = work.count;
  for (int m = 0; m < n; ++m) {
    Volume &volume = work.volumes[work.order[m]];
    Md5End(&volume.md5, volume.slice_hash);
    FileDescription file;
    __builtin_memcpy(file.id, volume.id, 16);
    __builtin_memcpy(file.hash, volume.hash, 16);
    __builtin_memcpy(file.hash_16k, volume.hash_16k, 16);
    file.length = volume.length;
    file.name = volume.name;
    file.name_length = volume.name_length;
    WriteFileDescPacket(work.critical + work.critical_at[1 + m], work.set_id, file);
    BYTE entry[20];
    PutSliceEntry(entry, volume.slice_hash, volume.crc);
    WriteSliceChecksumPacket(work.critical + work.critical_at[1 + n + m], work.set_id, volume.id,
                             entry, 1);
  }
}

// Critical packets `from` up to `to`, counted over their copies.
bool WriteCritical(const Work &work, HANDLE file, ULONGLONG from, ULONGLONG to) {
  const DWORD c = work.critical_count;
  while (from < to) {
    const DWORD first = (DWORD)(from % c);
    const ULONGLONG left = to - from;
    const DWORD run = left < c - first ? (DWORD)left : c - first;
    const DWORD begin = work.critical_at[first], end = work.critical_at[first + run];
    if (!WriteBlock(file, work.critical + begin, end - begin)) return false;
    from += run;
  }
  return true;
}

// A recovery file around its slices' data, which the pieces put in place:
// each slice's header, then the critical packets that follow it.
bool WriteRecoveryFile(Work &work, int f) {
  const RecoveryFile &slices = work.files.slices[f];
  HANDLE file = work.files.handle[f];
  ULONGLONG done = 0;
  for (DWORD i = 0; i < slices.count; ++i) {
    const DWORD e = slices.first + i;
    BYTE head[kRecoveryHeadSize];
    Md5 unused;
    BeginRecoveryPacket(head, work.set_id, e, work.slice_size, &unused);
    EndPacketHash(head, &work.recovery_md5[e]);
    const ULONGLONG through = CriticalPacketsThrough(i, slices.count, work.critical_count);
    if (!SeekFile(file, work.recovery_at[e]) || !WriteBlock(file, head, kRecoveryHeadSize) ||
        !SeekFile(file, work.recovery_at[e] + RecoveryPacketLength(work.slice_size)) ||
        !WriteCritical(work, file, done, through))
      return false;
    done = through;
  }
  return WriteBlock(file, work.creator, work.creator_length);
}

bool WriteFiles(Work &work) {
  WriteCriticalPackets(work);
  HANDLE index = work.files.handle[0];
  if (!WriteCritical(work, index, 0, work.critical_count) ||
      !WriteBlock(index, work.creator, work.creator_length))
    return false;
  for (int f = 1; f < work.files.count; ++f)
    if (!WriteRecoveryFile(work, f)) return false;
  return true;
}

// A write the system held back may fail only when the handle is closed.
bool EndWork(Work &work) {
  bool closed = true;
  for (int w = 0; w < kMaxTaskWorkers; ++w) {
    for (HANDLE out : work.out[w])
      if (out != INVALID_HANDLE_VALUE) closed = CloseHandle(out) && closed;
    Free(work.buffer[w]);
    Free(work.chunk_factors[w]);
  }
  if (work.volumes)
    for (int v = 0; v < work.count; ++v)
      if (work.volumes[v].file != INVALID_HANDLE_VALUE) CloseHandle(work.volumes[v].file);
  Free(work.volumes);
  Free(work.order);
  Free(work.names);
  Free(work.critical);
  Free(work.critical_at);
  Free(work.recovery_md5);
  Free(work.recovery_file);
  Free(work.recovery_at);
  Free(work.sums);
  Free(work.factors);
  return closed;
}

}  // namespace

bool ProtectSet(TaskCrew *crew, Progress *progress, bool *stopped, const ProtectJob &job) {
  Work work = {};
  work.job = &job;
  work.crew = crew;
  work.progress = progress;
  work.stopped = stopped;
  for (auto &worker : work.out)
    for (HANDLE &out : worker) out = INVALID_HANDLE_VALUE;
  if (!CreateParFiles(job.folder, job.name, job.recovery, &work.files)) return false;
  ProgressSource(progress, job.name, job.volumes->sizes.count);
  MakeGf16Tables();
  MakeCrc32Tables();
  bool done = BeginWork(work) && RunPlan(work, HashHead, work.count) && LayOut(work) &&
              CodePieces(work) && WriteFiles(work);
  done = EndWork(work) && done;
  done = CloseParFiles(&work.files) && done;
  if (!done) DeleteParFiles(work.files);
  return done;
}
