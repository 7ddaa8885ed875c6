// One volume set protected: its PAR2 recovery set computed from the
// volumes, a slice a volume, and written beside them in the files that
// par2cmdline writes by default.
#pragma once

#include "tools/sets/find_set.hpp"
#include "tools/ui/progress.hpp"
#include "tools/crew/task_crew.hpp"
#include "tools/kernels/kernels.hpp"

struct ProtectJob {
  char *folder;              // the volumes' folder, a full path ending in '\';
                             // changed for a moment while files are made
  const char *name;          // the set's name (code page 866)
  const VolumeSet *volumes;  // sound, of 1 to kMaxInputSlices volumes, none
                             // empty, none larger than kMaxSliceSize
  DWORD recovery;            // recovery slices, 1 to the volume count
  const Kernels *kernels;    // chosen for the run
};

// The largest volume, rounded up to 4, that is one slice of 32 bits.
enum : DWORD { kMaxSliceSize = 0xFFFFFFFCu };

// Makes the set's PAR2 files new (a name in the way leaves the set
// unprotected), reads the volumes once while the workers code them, and
// writes the files, the progress box and Esc watched meanwhile (*stopped
// is set when the user says to stop). On any failure or a stop every PAR2
// file of the set is removed; the volumes are only read. True when every
// file was written whole.
bool ProtectSet(TaskCrew *crew, Progress *progress, bool *stopped, const ProtectJob &job);
