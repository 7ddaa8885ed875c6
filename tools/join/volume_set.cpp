#include "tools/join/volume_set.hpp"

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number in digits..end, or the largest int when it is larger.
static int ReadNumber(const char *digits) {
  ULONGLONG number = 0;
  for (; *digits; ++digits) {
    number = number * 10 + (ULONGLONG)(*digits - '0');
    if (number > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return (int)number;
}

// Whether text is three or more digits and nothing else.
static bool IsVolumeSuffix(const char *text) {
  int digits = 0;
  for (; IsDigit(text[digits]); ++digits) {
  }
  return digits >= 3 && text[digits] == 0;
}

int SetNameLength(const char *name) {
  const int length = lstrlenA(name);
  int dot = length - 1;
  while (dot >= 0 && IsDigit(name[dot])) --dot;
  if (dot <= 0 || name[dot] != '.' || !IsVolumeSuffix(name + dot + 1)) return 0;
  return dot;
}

int VolumeNumberIn(const char *entry, const char *set, int set_length, const BYTE *fold) {
  for (int i = 0; i < set_length; ++i) {
    if (!entry[i] || fold[(BYTE)entry[i]] != fold[(BYTE)set[i]]) return 0;
  }
  const char *dot = entry + set_length;
  if (*dot != '.' || !IsVolumeSuffix(dot + 1)) return 0;
  return ReadNumber(dot + 1);
}

void BeginSetSizes(SetSizes *sizes) {
  sizes->count = 0;
  sizes->first = sizes->last = sizes->total = 0;
  sizes->even = true;
  sizes->overflow = false;
}

void AddVolumeSize(SetSizes *sizes, ULONGLONG size) {
  // The volume that was last is now one in the middle.
  if (sizes->count >= 2 && sizes->last != sizes->first) sizes->even = false;
  if (sizes->count == 0) sizes->first = size;
  sizes->last = size;
  if (size > ~0ull - sizes->total) sizes->overflow = true;
  sizes->total += size;
  ++sizes->count;
}

bool IsSoundSet(const SetSizes &sizes) {
  return sizes.count >= 1 && sizes.even && sizes.last <= sizes.first && !sizes.overflow;
}
