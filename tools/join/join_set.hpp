// One volume set joined into a new file by the crew: each volume written
// straight from its windows at its offset in the output.
#pragma once

#include "tools/crew/crew.hpp"
#include "tools/ui/progress.hpp"
#include "tools/sets/volume_set.hpp"

struct SetJoin {
  const char *source;  // the volumes' folder: a full path ending in '\'
  char *folder;        // the output's, the same way; changed for a moment
                       // while missing folders are made
  const char *name;    // the set's name, and the output's
  const SetSizes *sizes;  // of a sound set
  int first_number;       // the file number of the crew's volume 1: 0 or 1
  const DWORD *crc;       // the CRC-32 the output must have, or null
};

// Makes folder+name as a new file (an existing one is never replaced) and
// writes the volumes into it, the progress box and Esc watched meanwhile
// (*stopped is set when the user says to stop). On any failure or stop the
// partial output is deleted, and so is an output whose CRC-32 is not the
// one asked for. True when every byte was written and checked.
bool JoinSet(VolumeCrew *crew, Progress *progress, bool *stopped, const SetJoin &job);
