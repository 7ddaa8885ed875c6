// Reading a source through read-only windows that move along the file. The
// source is opened once; each writer keeps a window of its own.
#pragma once

#include <windows.h>

#include "tools/files/window.hpp"

// One writer's current window. Pointers into it stay valid until that
// writer's next View or Unmap.
struct SourceWindow {
  void *view = nullptr;
  ULONGLONG start = 0;
  DWORD size = 0;
};

// Unmaps the window's view, if any; the window may then map anew.
void UnmapWindow(SourceWindow *window);

class MappedFile {
 public:
  void Open(const char *name);  // GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING
  bool IsOpen() const;          // the file handle is valid
  ULONGLONG Size() const;       // 64-bit size taken at Open, 0 if not open
  DWORD Granularity() const { return granularity_; }

  // Pointer to the byte at offset in `window`, remapped when it does not
  // hold [offset, offset + length) (up to the end of the file), or null.
  // *available is how many of the length bytes the window holds: all of
  // them, unless only a smaller window than planned could be mapped. No
  // window is larger than `bound`. Safe on any thread with its own window.
  const BYTE *View(SourceWindow *window, ULONGLONG offset, DWORD length,
                   DWORD bound, DWORD *available) const;
  void Unmap(SourceWindow *window) const;

  // The same through the file's own window: at least `length` bytes (or up
  // to the end of the file) behind the pointer, or null. Valid until the
  // next View/Close.
  const BYTE *View(ULONGLONG offset, DWORD length);
  SourceWindow *OwnWindow() { return &own_; }
  void Close();  // exactly once per Open; unmaps the file's own window

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE mapping_ = nullptr;
  SourceWindow own_;
  ULONGLONG size_ = 0;
  DWORD granularity_ = 0;
};
