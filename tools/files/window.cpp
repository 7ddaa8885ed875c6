#include "tools/files/window.hpp"

BOOL PlanWindow(ULONGLONG offset, DWORD length, DWORD granularity,
                ULONGLONG file_size, WindowPlan *plan, DWORD bound) {
  if (offset >= file_size) return FALSE;
  const ULONGLONG start = offset - offset % granularity;
  const DWORD delta = (DWORD)(offset - start);
  const ULONGLONG rest = file_size - start;
  ULONGLONG need = (ULONGLONG)delta + length;
  if (need > rest) need = rest;
  if (need > bound) return FALSE;
  // The smallest multiple of the granularity above delta + length, cut to
  // the end of the file and to the bound.
  ULONGLONG want = ((ULONGLONG)delta + length + granularity) / granularity *
                   granularity;
  if (want >= rest) want = rest;
  if (want > bound) want = bound;
  plan->start = start;
  plan->delta = delta;
  plan->size = (DWORD)want;
  return TRUE;
}

void ReadAhead(WindowPlan *plan, ULONGLONG file_size, DWORD bound) {
  // A quarter of the bound at most: writers that share the bound take turns
  // with the volumes, so each uses only part of its window, and the rest
  // need not stay mapped.
  const DWORD quarter = bound / 4;
  const DWORD wide = quarter < kReadAhead ? quarter : kReadAhead;
  const ULONGLONG rest = file_size - plan->start;
  if (plan->size >= wide) return;
  plan->size = rest < wide ? (DWORD)rest : wide;
}

BOOL WindowHolds(ULONGLONG start, DWORD size, ULONGLONG offset, DWORD length,
                 ULONGLONG file_size) {
  if (offset < start || offset >= file_size) return FALSE;
  ULONGLONG end = offset + length;
  if (end > file_size) end = file_size;
  return end - start <= size;
}

DWORD PieceLength(ULONGLONG offset, ULONGLONG remaining, DWORD granularity,
                  DWORD bound) {
  const DWORD room = bound - (DWORD)(offset % granularity);
  return remaining < room ? (DWORD)remaining : room;
}

DWORD SmallerWindow(DWORD size, DWORD granularity) {
  if (size <= granularity) return 0;
  const DWORD half = size / 2;
  return half > granularity ? half : granularity;
}

DWORD WriterBound(int writers, DWORD granularity) {
  if (writers < 1) writers = 1;
  const DWORD share = kMaxWindow / (DWORD)writers;
  return share - share % granularity;
}
