// What the workers of a PAR2 join share: the set's inputs read from the
// folder, the output written at offsets, and the plans run under the
// progress box. Join's own; par_join.cpp checks, par_repair.cpp repairs.
#pragma once

#include <windows.h>

#include "tools/crew/task_crew.hpp"
#include "tools/join/par_join.hpp"
#include "tools/kernels/md5.hpp"

// The repair reads the set and the recovery slices in blocks of a MiB; a
// worker's buffer holds one, and the smaller blocks of the check.
enum : DWORD { kBlock = 1024 * 1024 };

void *ParAllocate(SIZE_T bytes);  // committed and zeroed; null for 0 bytes
void ParFree(void *block);

// A file a worker reads, kept open for its next piece.
struct ParSource {
  char path[MAX_PATH];
  HANDLE handle;
};

// What each worker has of its own.
struct ParWorker {
  BYTE *buffer;  // kBlock bytes
  ParSource source;
  HANDLE out;    // its own handle of the output, with its own file pointer
  DWORD crc;     // the shares of the output's CRC of the slices it checked
};

// Slices of one input, checked in order by one worker.
struct SliceTask {
  int input;
  DWORD first, count;
};

// A slice found wrong or missing, and what its rebuilding hashed so far.
struct MissingSlice {
  int slice;
  Md5 md5;
  DWORD crc;       // of the rebuilt slice, padding and all
  DWORD real_crc;  // of its bytes that belong to the file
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
  BYTE *intact;   // each slice: its hashes hold
  SliceTask *tasks;
  int task_count;
  // The repair.
  int missing_count;
  MissingSlice *missing;
  BYTE *recovery_state;  // RecoveryState of each of the set's recovery slices
  int *rows;             // the recovery slice (in the set) of each equation
  WORD *inverse;
  int *known;            // the slices known to be right
  int known_count;
  DWORD piece, piece_at, piece_length;
  BYTE *sums;     // workers x missing pieces, then the missing ones' sums
  BYTE *rebuilt;  // missing pieces
  BYTE *factors;  // each worker's: a factor of each equation, prepared for the kernel
  DWORD repaired_crc;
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

DWORD SliceLength(const ParSet &set, const ParInput &input, DWORD slice);
ULONGLONG SliceOffset(const ParSet &set, DWORD slice);
// The share of the output's CRC of `length` bytes whose CRC is `crc`,
// ending at `end` in the output.
DWORD ShareOfOutput(const ParWork &work, DWORD crc, ULONGLONG end);
bool SliceMatches(const ParInput &input, DWORD slice, const BYTE digest[16], DWORD crc);

// Runs the plan on work.workers workers until every one is done, the box
// showing shown_from plus the bytes the tasks report, up to shown_to, and
// Esc asked about. False when a task failed or the user said to stop.
bool RunPlan(ParWork &work, const TaskPlan &plan, ULONGLONG shown_from, ULONGLONG shown_to);

bool BeginWork(ParWork &work);
// Closes and frees what the work holds; false when a write held back by
// the system failed as the output was closed.
bool EndWork(ParWork &work);
