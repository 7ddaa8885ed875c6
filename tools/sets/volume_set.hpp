// Volume sets by their names and sizes: pure, over the caller's buffers.
#pragma once

#include <windows.h>

// The length of the set's name when `name` ends in a dot and three or more
// decimal digits ("a.001" names set "a": 1); 0 when it does not, or when
// nothing comes before the dot.
int SetNameLength(const char *name);

// The volume number of `entry` when it is the set's name (as `fold`
// compares names, over set_length bytes) followed by a dot and three or
// more digits, else -1. A number past the range of an int reads as the
// largest int. *named is set when the digits are the ones "%03d" gives
// that number: "a.0007" is numbered 7, but volume 7 is "a.007".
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

// What a listing of the set's folder shows of the set, entry by entry.
// Volumes 0..slots are recorded when they are named as they are numbered;
// the caller gives the two arrays room for slots + 1 and present zeroed.
// With slots -1 and no arrays, the listing only counts.
struct SetListing {
  int entries;     // files numbered as volumes of the set, however named
  int highest;     // the highest number among them, or -1
  bool odd_zero;   // a file numbered 0 that is not NAME.000
  int slots;
  ULONGLONG *sizes;
  BYTE *present;
};

void BeginSetListing(SetListing *list, int slots, ULONGLONG *sizes, BYTE *present);
// number and named as VolumeNumberIn gives them.
void RecordVolume(SetListing *list, int number, bool named, ULONGLONG size);

// The set the listing shows. It begins at NAME.000 when that is there,
// else at NAME.001 (*first_number is 0 or 1), and runs up to the first
// number missing; *sizes are of those volumes. True when it is sound:
// IsSoundSet, no file numbered past its last volume, and no file numbered
// 0 but NAME.000, which may be the piece a split put first.
bool ReadListedSet(const SetListing &list, int *first_number, SetSizes *sizes);
