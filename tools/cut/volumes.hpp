// The volumes of one source, each a new file written by the crew straight
// from the source's windows.
#pragma once

#include <windows.h>

#include "tools/crew/crew.hpp"
#include "tools/files/mapped_file.hpp"

// What the host thread settles before any worker starts.
struct SourcePlan {
  const MappedFile *source;
  const char *directory;  // full path, ending in a backslash
  const char *part;       // the name part that volume names are made from
  DWORD volume_size;
  int count;  // volumes of the source
  int limit;  // volumes that may be begun: count, or fewer when a volume's
              // name is a selected file
  bool checked;  // whether the source's CRC-32 is taken as it is written
  CrewPlan crew;
  // Each worker's copy of the directory: making folders changes it briefly.
  char directories[kMaxWorkers][MAX_PATH];
};

// Sets the crew on volumes 1..limit of the plan.
void StartVolumes(VolumeCrew *crew, SourcePlan *plan);

// Waits for the workers to be done with the source, then removes the
// volumes that must not stay. True when every volume was written; *crc is
// then the source's CRC-32, when the plan is checked.
bool FinishVolumes(VolumeCrew *crew, const SourcePlan &plan, DWORD *crc);
