// Volume sets by their names and sizes: pure, over the caller's buffers.
#pragma once

#include <windows.h>

// The length of the set's name when `name` ends in a dot and three or more
// decimal digits ("a.001" names set "a": 1); 0 when it does not, or when
// nothing comes before the dot.
int SetNameLength(const char *name);

// The volume number of `entry` when it is the set's name (as `fold`
// compares names, over set_length bytes) followed by a dot and three or
// more digits, else 0 (as for the number 0, which no volume has). A number
// past the range of an int reads as the largest int. *named is set when
// the digits are the ones cut gives that volume: "a.0007" is numbered 7,
// but volume 7 is "a.007".
int VolumeNumberIn(const char *entry, const char *set, int set_length, const BYTE *fold,
                   bool *named);

// What the sizes of volumes 1..count, taken in order, say about the set.
struct SetSizes {
  int count;
  ULONGLONG first, last;
  ULONGLONG total;  // all of them together
  bool even;        // every volume before the last has the size of the first
  bool overflow;    // total does not fit in 64 bits
};

void BeginSetSizes(SetSizes *sizes);
void AddVolumeSize(SetSizes *sizes, ULONGLONG size);
// A volume 1 at least, every volume but the last of the first's size, the
// last not larger, and a total that fits.
bool IsSoundSet(const SetSizes &sizes);
