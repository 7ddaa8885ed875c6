// Reading a source through one moving read-only window, and the creation
// and writing of output files.
#pragma once

#include <windows.h>

// Largest window ever mapped: a multiple of any allocation granularity, and
// small enough that a 32-bit process always finds the address space for it.
enum : DWORD { kMaxWindow = 64u * 1024 * 1024 };

// Where a window for [offset, offset + length) starts and how much of the
// file it maps; delta is the distance from start to offset.
struct WindowPlan {
  ULONGLONG start;
  DWORD delta;
  DWORD size;
};

// A new window maps at least this much, when the file has it, so that the
// volumes that follow are served from it without mapping again.
enum : DWORD { kReadAhead = 16u * 1024 * 1024 };

// FALSE when no window can serve the request: offset at or past the end,
// or more than kMaxWindow bytes would be needed.
BOOL PlanWindow(ULONGLONG offset, DWORD length, DWORD granularity,
                ULONGLONG file_size, WindowPlan *plan);

// Widens a planned window to kReadAhead bytes, within the file.
void ReadAhead(WindowPlan *plan, ULONGLONG file_size);

// Whether the window [start, start + size) holds [offset, offset + length),
// or all of it up to the end of the file.
BOOL WindowHolds(ULONGLONG start, DWORD size, ULONGLONG offset, DWORD length,
                 ULONGLONG file_size);

// The length of the next piece of a volume at offset with `remaining` bytes
// still to write: as much as one bounded window can hold, so that after a
// first, possibly unaligned piece every window starts on a granularity
// boundary.
DWORD PieceLength(ULONGLONG offset, ULONGLONG remaining, DWORD granularity);

class MappedFile {
 public:
  void Open(const char *name);  // GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING
  bool IsOpen() const;          // the file handle is valid
  ULONGLONG Size() const;       // 64-bit size taken at Open, 0 if not open
  DWORD Granularity() const { return granularity_; }
  // Pointer to the byte at offset with at least `length` bytes behind it (or
  // up to the end of the file), or null. Valid until the next View/Close.
  // A request that the current window holds is served from it.
  const BYTE *View(ULONGLONG offset, DWORD length);
  void Close();  // exactly once per Open

 private:
  void Unmap();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  void *view_ = nullptr;
  ULONGLONG view_start_ = 0;
  DWORD view_size_ = 0;
  ULONGLONG size_ = 0;
  DWORD granularity_ = 0;
};

// Writes `length` bytes of the source starting at `offset` into `out`, one
// window (<= kMaxWindow bytes mapped) at a time, each written straight from
// the mapping with WriteBlock. TRUE when every byte was written; FALSE when
// a window could not be mapped or a write was short.
BOOL WriteVolume(MappedFile &source, HANDLE out, ULONGLONG offset, DWORD length);

// Creates directory+name (CreateOutputFile) and writes the volume into it
// as WriteVolume does, closing it after. The first window is mapped before
// the file is created, so a window that cannot be mapped leaves no file; an
// empty volume needs no window. TRUE when every byte was written.
BOOL WriteVolumeFile(MappedFile &source, char *directory, const char *name,
                     ULONGLONG offset, DWORD length);

// Writes directory followed by name into path (MAX_PATH bytes); FALSE,
// writing nothing, when they do not fit.
BOOL JoinOutputPath(char *path, const char *directory, const char *name);

// Makes the directory (and every missing parent) if it does not exist and
// creates directory+name with CREATE_ALWAYS. INVALID_HANDLE_VALUE also when
// directory+name does not fit 260 bytes (then nothing is created anywhere).
HANDLE CreateOutputFile(char *directory, const char *name);

BOOL WriteBlock(HANDLE file, const void *data, DWORD count);
