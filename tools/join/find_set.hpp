// Looking up the volumes of a set in its folder and checking them before
// anything is written.
#pragma once

#include <windows.h>

#include "tools/join/volume_set.hpp"

struct VolumeSet {
  SetSizes sizes;  // of NAME.001 up to the first number missing
  bool sound;      // IsSoundSet, and no volume past the gap
};

// The volumes NAME.001, NAME.002, ... in `folder` (a full path ending in a
// backslash), named as cut names them, found until the next number is
// missing; a folder of a volume's name is no volume. `fold` compares names
// as the file system does. A set is not sound either when a file named as
// one of its volumes (however many digits) has a higher number, or when
// the folder cannot be listed or the bookkeeping has no memory.
void FindVolumeSet(const char *folder, const char *name, const BYTE *fold,
                   VolumeSet *set);
