/*
 * Reads volume numbers out of file names and judges from numbers and sizes whether a set is
 * complete. A number from VolumeNumberIn goes with the file's size to RecordVolume, in whatever
 * order the folder lists them; ReadListedSet then replays the sizes in number order through
 * AddVolumeSize. BeginSetListing must precede the first RecordVolume, as BeginSetSizes must the
 * first AddVolumeSize.
 */
#include "tools/sets/volume_set.hpp"

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number in digits..end, or the largest int when it is larger.
static int ReadNumber(const char *digits) {
  ULONGLONG number = 0;
  for (; *digits; ++digits) {
    number = number * 10 + (ULONGLONG)(*digits - '0');
    // Testing after each digit keeps number below 2^31 before the next multiplication, so a digit
    // string of any length cannot wrap the 64 bits.
    if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return (int)number;
}

// How many digits text has before its end; 0 when anything else comes.
static int DigitsTo(const char *text) {
  int digits = 0;
  for (; IsDigit(text[digits]); ++digits) {
  }
  return text[digits] == 0 ? digits : 0;
}

static bool IsVolumeSuffix(const char *text) { return DigitsTo(text) >= 3; }

// The digits "%03d" writes for a number of at least 0.
static int DigitsOf(int number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits < 3 ? 3 : digits;
}

int SetNameLength(const char *name) {
  const int length = lstrlenA(name);
  int dot = length - 1;
  while (dot >= 0 && IsDigit(name[dot])) --dot;
  // The scan stops at -1 when the name is all digits and at 0 for ".001"; both leave no set name.
  if (dot <= 0 || name[dot] != '.' || !IsVolumeSuffix(name + dot + 1)) return 0;
  return dot;
}

int VolumeNumberIn(const char *entry, const char *set, int set_length, const BYTE *fold,
                   bool *named) {
  *named = false;
  for (int i = 0; i < set_length; ++i) {
    // The test for zero ends the loop at a shorter entry, before anything past its terminator is
    // read.
    if (!entry[i] || fold[(BYTE)entry[i]] != fold[(BYTE)set[i]]) return -1;
  }
  const char *dot = entry + set_length;
  if (*dot != '.' || !IsVolumeSuffix(dot + 1)) return -1;
  const int number = ReadNumber(dot + 1);
  *named = number < 0x7FFFFFFF && DigitsTo(dot + 1) == DigitsOf(number);
  return number;
}

void BeginSetSizes(SetSizes *sizes) {
  sizes->count = 0;
  sizes->first = sizes->last = sizes->total = 0;
  sizes->even = true;
  sizes->overflow = false;
}

// Sizes 10, 10, 4 keep even true, since a short last volume is allowed; adding one more finds last
// at 4 and clears it.
void AddVolumeSize(SetSizes *sizes, ULONGLONG size) {
  // The volume that was last is now one in the middle.
  if (sizes->count >= 2 && sizes->last != sizes->first) sizes->even = false;
  if (sizes->count == 0) sizes->first = size;
  sizes->last = size;
  // Compared before the addition, because the sum itself would wrap.
  if (size > ~0ull - sizes->total) sizes->overflow = true;
  sizes->total += size;
  ++sizes->count;
}

bool IsSoundSet(const SetSizes &sizes) {
  return sizes.count >= 1 && sizes.even && sizes.last <= sizes.first && !sizes.overflow;
}

void BeginSetListing(SetListing *list, int slots, ULONGLONG *sizes, BYTE *present) {
  list->entries = 0;
  list->highest = -1;
  list->odd_zero = false;
  list->slots = slots;
  list->sizes = sizes;
  list->present = present;
}

void RecordVolume(SetListing *list, int number, bool named, ULONGLONG size) {
  if (number < 0) return;
  ++list->entries;
  if (number > list->highest) list->highest = number;
  if (number == 0 && !named) list->odd_zero = true;
  // Misnamed or out-of-range files have already raised highest by now, so they can still make
  // ReadListedSet fail though their sizes are not kept.
  if (!named || number > list->slots) return;
  list->present[number] = 1;
  list->sizes[number] = size;
}

bool ReadListedSet(const SetListing &list, int *first_number, SetSizes *sizes) {
  BeginSetSizes(sizes);
  *first_number = list.slots >= 0 && list.present[0] ? 0 : 1;
  // k ends one past the unbroken run: with volumes 1, 2 and 4 it stops at 3, and highest 4 fails
  // the test below.
  int k = *first_number;
  for (; k <= list.slots && list.present[k]; ++k) AddVolumeSize(sizes, list.sizes[k]);
  // A volume past a gap would be left out without a word.
  return IsSoundSet(*sizes) && list.highest < k && !list.odd_zero;
}
