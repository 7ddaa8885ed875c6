// Where the windows of a source lie: pure arithmetic over offsets and sizes.
#pragma once

#include <windows.h>

// Largest window ever mapped, by all writers together: a multiple of any
// allocation granularity, and small enough that a 32-bit process finds the
// address space for it.
enum : DWORD { kMaxWindow = 64u * 1024 * 1024 };

// A new window maps at least this much, when the file and the writer's bound
// allow it, so that the volumes that follow are served from it without
// mapping again.
enum : DWORD { kReadAhead = 16u * 1024 * 1024 };

// Where a window for [offset, offset + length) starts and how much of the
// file it maps; delta is the distance from start to offset.
struct WindowPlan {
  ULONGLONG start;
  DWORD delta;
  DWORD size;
};

// FALSE when no window can serve the request: offset at or past the end,
// or more than `bound` bytes would be needed.
BOOL PlanWindow(ULONGLONG offset, DWORD length, DWORD granularity,
                ULONGLONG file_size, WindowPlan *plan, DWORD bound = kMaxWindow);

// Widens a planned window to kReadAhead bytes, within the file and a quarter
// of the bound.
void ReadAhead(WindowPlan *plan, ULONGLONG file_size, DWORD bound = kMaxWindow);

// Whether the window [start, start + size) holds [offset, offset + length),
// or all of it up to the end of the file.
BOOL WindowHolds(ULONGLONG start, DWORD size, ULONGLONG offset, DWORD length,
                 ULONGLONG file_size);

// The length of the next piece of a volume at offset with `remaining` bytes
// still to write: as much as one window of `bound` bytes can hold, so that
// after a first, possibly unaligned piece every window starts on a
// granularity boundary. `bound` is a multiple of the granularity.
DWORD PieceLength(ULONGLONG offset, ULONGLONG remaining, DWORD granularity,
                  DWORD bound = kMaxWindow);

// The size to try after a window of `size` bytes could not be mapped: half
// of it, but not below the granularity; 0 once it is there.
DWORD SmallerWindow(DWORD size, DWORD granularity);

// The window bound of each of `writers` writers that map at the same time,
// so that together they never map more than kMaxWindow.
DWORD WriterBound(int writers, DWORD granularity);
