// The PAR2 files of one protected set, beside its volumes: NAME.par2 and
// NAME.volA+B.par2 ..., made new together and removed together.
#pragma once

#include <windows.h>

#include "tools/par2/recovery_files.hpp"

// NAME.par2 and the recovery files of up to 32768 slices, 1, 2, 4, ...
enum { kMaxParFiles = 17 };

struct ParFiles {
  int count;  // NAME.par2 first, then the recovery files in order
  char path[kMaxParFiles][MAX_PATH];
  HANDLE handle[kMaxParFiles];
  RecoveryFile slices[kMaxParFiles];  // of each recovery file; none in NAME.par2
};

// Makes every file new in folder (a full path ending in '\'), for
// `recovery` recovery slices. False when a name exists already or any
// file cannot be made; none of them is left then. Others may read and
// write them meanwhile, as the workers do through handles of their own.
bool CreateParFiles(char *folder, const char *name, DWORD recovery, ParFiles *files);
// True when every handle closed: a write the system held back may fail
// only then.
bool CloseParFiles(ParFiles *files);
void DeleteParFiles(const ParFiles &files);
