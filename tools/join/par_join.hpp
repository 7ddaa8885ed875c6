// A volume set joined with its PAR2 recovery set: every slice checked
// against its MD5 and CRC-32 while it is written, and the slices found
// wrong or missing rebuilt from the recovery slices and checked again.
#pragma once

#include "tools/ui/progress.hpp"
#include "tools/crew/task_crew.hpp"
#include "tools/join/par_files.hpp"
#include "tools/join/par_set.hpp"
#include "tools/kernels/kernels.hpp"

struct ParJob {
  const char *source;  // the volumes' folder: a full path ending in '\'
  char *folder;        // the output's, the same way; changed for a moment
                       // while missing folders are made
  const char *name;    // the set's name, and the output's
  const ParLibrary *library;
  const ParSet *set;   // found and sound
  const DWORD *crc;    // the CRC-32 the output must have, or null
  const Kernels *kernels;
};

// Makes folder+name as a new file (an existing one is never replaced) and
// writes the joined file into it, the progress box and Esc watched
// meanwhile (*stopped is set when the user says to stop). The volumes are
// only read. On any failure, a stop, too few recovery slices or a rebuilt
// slice that fails its hashes the partial output is deleted. True when
// every byte was written and every slice checked.
bool JoinParSet(TaskCrew *crew, Progress *progress, bool *stopped, const ParJob &job);
