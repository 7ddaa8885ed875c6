// Looking up the volumes of a set in its folder and checking them before
// anything is written.
#pragma once

#include <windows.h>

#include "tools/sets/volume_set.hpp"

struct VolumeSet {
  SetSizes sizes;    // of NAME.000 or NAME.001 up to the first number missing
  int first_number;  // 0 or 1: the file number of the set's first volume
  bool sound;        // as ReadListedSet says
};

// The volumes NAME.000 or NAME.001, then NAME.002, ... in `folder` (a full
// path ending in a backslash), named as "%03d" numbers them, found until
// the next number is missing; a folder of a volume's name is no volume.
// `fold` compares names as the file system does. A set is not sound either
// when ReadListedSet finds it so, or when the folder cannot be listed or
// the bookkeeping has no memory.
void FindVolumeSet(const char *folder, const char *name, const BYTE *fold,
                   VolumeSet *set);

// The folder's listing of set `name` with a slot for every number up to
// the highest of its files, in arrays the caller frees with FreeListing.
// False when the folder cannot be listed, the numbers run past a million
// or there is no memory.
bool ListSetVolumes(const char *folder, const char *name, const BYTE *fold, SetListing *list);
void FreeListing(SetListing *list);
