// Output files: their paths, their creation with any missing folders, and
// the writing of a volume straight from the source's windows.
#pragma once

#include <windows.h>

#include "tools/files/mapped_file.hpp"

// What one writer brings to the writing of a volume: its window of the
// source, how large that window may grow and each write may be, and whom to
// tell as the writing goes on. A null callback is not called.
struct VolumeWriter {
  const MappedFile *source;
  SourceWindow *window;
  DWORD bound;  // a multiple of the source's granularity
  DWORD block;  // the largest single write; 0 for a whole window
  // Told of each window's bytes before they are written, so that other
  // threads may read them in ahead of the writes, and told null before the
  // window may go away, which must wait until nobody reads it any more.
  void (*ahead)(void *context, const BYTE *data, DWORD length);
  // Told the offset reached after each block written; FALSE ends the volume
  // there, unfinished.
  BOOL (*after_block)(void *context, ULONGLONG reached);
  void *context;
};

// Writes `length` bytes of the source starting at `offset` into `out`, one
// window at a time, each written straight from the mapping with
// WriteBlock. TRUE when every byte was written; FALSE when a window could
// not be mapped, a write was short or the writer was told to stop.
BOOL WriteVolume(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                 ULONGLONG length);

// Creates directory+name (CreateOutputFile) and writes the volume into it
// as WriteVolume does, closing it after. The first window is mapped before
// the file is created, so a window that cannot be mapped leaves no file; an
// empty volume needs no window. TRUE when every byte was written.
BOOL WriteVolumeFile(const VolumeWriter &writer, char *directory,
                     const char *name, ULONGLONG offset, ULONGLONG length);

// The same through the source's own window, with windows of up to
// kMaxWindow bytes.
BOOL WriteVolume(MappedFile &source, HANDLE out, ULONGLONG offset, ULONGLONG length);
BOOL WriteVolumeFile(MappedFile &source, char *directory, const char *name,
                     ULONGLONG offset, ULONGLONG length);

// Writes directory followed by name into path (MAX_PATH bytes); FALSE,
// writing nothing, when they do not fit.
BOOL JoinOutputPath(char *path, const char *directory, const char *name);

// Makes the directory (and every missing parent) if it does not exist and
// creates directory+name, truncating and overwriting a file of that name. INVALID_HANDLE_VALUE also when
// directory+name does not fit 260 bytes (then nothing is created anywhere).
// The directory text is changed for a moment while parents are made, so
// each thread passes a copy of its own.
HANDLE CreateOutputFile(char *directory, const char *name);

// The same, but a file of that name is never replaced: INVALID_HANDLE_VALUE
// with ERROR_FILE_EXISTS then. Others may open it as `share` allows.
HANDLE CreateNewFile(char *directory, const char *name, DWORD share);

BOOL WriteBlock(HANDLE file, const void *data, DWORD count);

// Moves the file pointer to `offset` from the file's start, past 4 GiB
// too; false when the system refuses.
bool SeekFile(HANDLE file, ULONGLONG offset);
