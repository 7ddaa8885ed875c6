// What the workers of a PAR2 join share: the set's inputs read from the
// folder, the output written at offsets, and the plans run under the
// progress box. Join's own; par_join.cpp copies and checks, par_stream.cpp
// hashes whole files, par_repair.cpp repairs.
#pragma once

#include <windows.h>

#include "tools/crew/task_crew.hpp"
#include "tools/join/par_join.hpp"
#include "tools/kernels/md5.hpp"

// The repair reads the set and the recovery slices in blocks of a MiB; a
// worker's buffer holds one, and the smaller blocks of the check. It holds
// two, so that the 16 volumes one worker copies side by side get a 128 KiB
// block each: on two processors, 1 GiB in 1457664-byte volumes joined in
// 0.42 s so, 0.49 s in blocks of 64 KiB.
enum : DWORD { kBlock = 1024 * 1024, kWorkerBuffer = 2 * kBlock };

void *ParAllocate(SIZE_T bytes);  // committed and zeroed; null for 0 bytes
void ParFree(void *block);

// A file a worker reads, kept open for its next piece: a volume of the
// set, found by its number, or another file by its path (number -1).
struct ParSource {
  int number;
  char path[MAX_PATH];
  HANDLE handle;
};

// A worker that copies volumes side by side, to hash them in lanes, reads
// from each in turn: it keeps as many open as the widest MD5 has lanes,
// since under Wine an open costs a round trip to the one server that every
// worker waits on.
enum { kWorkerSources = 16 };

// What each worker has of its own.
struct ParWorker {
  BYTE *buffer;  // kWorkerBuffer bytes
  ParSource sources[kWorkerSources];
  int next_source;  // the one to give up next, the longest open
  HANDLE out;    // its own handle of the output, with its own file pointer
  HANDLE back;   // and one to read back what the workers wrote
};

// Slices of one input, copied or checked in order by one worker: the
// input's task `first / per_task`.
struct SliceTask {
  int input;
  DWORD first, count;
};

// A slice found wrong or missing, and what its rebuilding hashed so far.
struct MissingSlice {
  int slice;
  Md5 md5;
  DWORD crc;  // of the rebuilt slice, padding and all
};

// An input's whole-file MD5 as it is taken (par_stream.hpp).
struct InputStream {
  Md5 md5;
  DWORD crc;       // of its bytes, where the output's CRC is asked for
  int next;        // its first task not yet hashed
  int tasks;       // its count of tasks
  int first_task;  // its tasks' flags in ParWork::copied
  bool busy;       // a worker is hashing it
  bool broken;     // bytes of it could not be read
  BYTE digest[16];
};

// One set's join, from its check to its repair.
struct ParWork {
  const ParJob *job;
  TaskCrew *crew;
  Progress *progress;
  bool *stopped;
  char output[MAX_PATH];
  int workers;
  ParWorker worker[kMaxTaskWorkers];
  int *input_of;  // each slice's input
  BYTE *intact;   // each slice: it has the checksums its input goes by
  // Each slice: which of its input's checksums (a bit for each) its bytes
  // have, where it was checked.
  BYTE *matches;
  DWORD per_task;  // slices in a task
  // Inputs up to this long are hashed by the worker that copies them, as
  // it copies them (par_join.cpp).
  ULONGLONG hold_limit;
  SliceTask *tasks;
  int task_count;
  // The copy's plan: groups of tasks, group g from groups[g] up to
  // groups[g + 1], which one worker copies together (par_join.cpp).
  int *groups;
  int group_count;
  int *damaged_tasks;  // the tasks of the inputs not whole
  int damaged_count;
  // The whole-file MD5 of each input, and whether it is one of those the
  // input's descriptions give, its slices agreeing (par_stream.hpp).
  CRITICAL_SECTION lock;
  InputStream *streams;
  BYTE *copied;  // each task of the copy: done
  BYTE *whole;   // each input: its bytes as written are what the set says
  // Each input: its checksums (a bit for each) that its data goes by,
  // where they differ; all of them where nothing tells.
  BYTE *settled;
  // The repair.
  int missing_count;
  MissingSlice *missing;
  BYTE *recovery_state;  // RecoveryState of each of the set's recovery slices
  // Each recovery slice: doubted, its file holding a description or
  // checksums that the data disagreed with (par_repair.cpp).
  BYTE *doubt;
  int *rows;             // the recovery slice (in the set) of each equation
  WORD *inverse;
  int *known;            // the slices known to be right
  int known_count;
  DWORD piece, piece_at, piece_length;
  BYTE *sums;     // workers x missing pieces, then the missing ones' sums
  BYTE *rebuilt;  // missing pieces
  BYTE *factors;  // each worker's: a factor of each equation, prepared for the kernel
  // The bytes the box showed done when the plan began: the repair reads
  // the set once more, and the bar runs once more.
  ULONGLONG shown;
};

inline const ParSet &SetOf(const ParWork &work) { return *work.job->set; }
inline const Kernels &KernelsOf(const ParWork &work) { return *work.job->kernels; }

// Bytes of an input as the folder holds them; false where any is missing.
bool ReadInputBytes(const ParWork &work, ParWorker &w, const ParInput &input, ULONGLONG offset,
                    BYTE *to, DWORD length);
// Writes through the worker's own handle of the output.
bool WriteAt(ParWork &work, ParWorker &w, ULONGLONG offset, const BYTE *data, DWORD length);

// Reads back bytes of the output, through the worker's own handle.
bool ReadBack(ParWork &work, ParWorker &w, ULONGLONG offset, BYTE *to, DWORD length);

DWORD SliceLength(const ParSet &set, const ParInput &input, DWORD slice);
ULONGLONG SliceOffset(const ParSet &set, DWORD slice);
// Where the slice's bytes of the input end.
ULONGLONG SliceEnd(const ParSet &set, const ParInput &input, DWORD slice);
// The input's checksums (a bit for each) that a slice of this MD5 and
// CRC-32 has; 0 for none.
BYTE SliceMatches(const ParInput &input, DWORD slice, const BYTE digest[16], DWORD crc);
// A bit for each of the input's checksums.
inline BYTE AllChecksums(const ParInput &input) {
  return (BYTE)((1u << input.checksum_count) - 1);
}

// Runs the plan on work.workers workers until every one is done, the box
// showing shown_from plus the bytes the tasks report, up to shown_to, and
// Esc asked about. False when a task failed or the user said to stop.
bool RunPlan(ParWork &work, const TaskPlan &plan, ULONGLONG shown_from, ULONGLONG shown_to);

bool BeginWork(ParWork &work);
// Closes and frees what the work holds, once BeginWork has run; false when
// a write held back by the system failed as the output was closed.
bool EndWork(ParWork &work);
