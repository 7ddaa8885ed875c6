#include "tools/cut/mapped_file.hpp"

BOOL PlanWindow(ULONGLONG offset, DWORD length, DWORD granularity,
                ULONGLONG file_size, WindowPlan *plan) {
  if (offset >= file_size) return FALSE;
  const ULONGLONG start = offset - offset % granularity;
  const DWORD delta = (DWORD)(offset - start);
  const ULONGLONG rest = file_size - start;
  ULONGLONG need = (ULONGLONG)delta + length;
  if (need > rest) need = rest;
  if (need > kMaxWindow) return FALSE;
  // The smallest multiple of the granularity above delta + length, cut to
  // the end of the file and to the bound.
  ULONGLONG want = ((ULONGLONG)delta + length + granularity) / granularity *
                   granularity;
  if (want >= rest) want = rest;
  if (want > kMaxWindow) want = kMaxWindow;
  plan->start = start;
  plan->delta = delta;
  plan->size = (DWORD)want;
  return TRUE;
}

void ReadAhead(WindowPlan *plan, ULONGLONG file_size) {
  const ULONGLONG rest = file_size - plan->start;
  if (plan->size >= kReadAhead) return;
  plan->size = rest < kReadAhead ? (DWORD)rest : kReadAhead;
}

BOOL WindowHolds(ULONGLONG start, DWORD size, ULONGLONG offset, DWORD length,
                 ULONGLONG file_size) {
  if (offset < start || offset >= file_size) return FALSE;
  ULONGLONG end = offset + length;
  if (end > file_size) end = file_size;
  return end - start <= size;
}

DWORD PieceLength(ULONGLONG offset, ULONGLONG remaining, DWORD granularity) {
  const DWORD room = kMaxWindow - (DWORD)(offset % granularity);
  return remaining < room ? (DWORD)remaining : room;
}

void MappedFile::Open(const char *name) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  granularity_ = system.dwAllocationGranularity;
  view_ = nullptr;
  mapping_ = nullptr;
  size_ = 0;
  file_ = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size;
  // A source whose size cannot be read is no source: taken as empty, it
  // would be "split" into one empty volume.
  if (!GetFileSizeEx(file_, &size)) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return;
  }
  size_ = (ULONGLONG)size.QuadPart;
  // An empty file cannot be mapped; it needs no window either.
  if (size_ != 0)
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

bool MappedFile::IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

ULONGLONG MappedFile::Size() const { return IsOpen() ? size_ : 0; }

void MappedFile::Unmap() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
}

const BYTE *MappedFile::View(ULONGLONG offset, DWORD length) {
  // Small volumes follow each other inside one window: serving them from
  // it saves a map and an unmap per volume.
  if (view_ && WindowHolds(view_start_, view_size_, offset, length, size_))
    return (const BYTE *)view_ + (offset - view_start_);
  Unmap();
  if (!IsOpen() || !mapping_) return nullptr;
  WindowPlan plan;
  if (!PlanWindow(offset, length, granularity_, size_, &plan)) return nullptr;
  ReadAhead(&plan, size_);
  view_ = MapViewOfFile(mapping_, FILE_MAP_READ, (DWORD)(plan.start >> 32),
                        (DWORD)plan.start, plan.size);
  if (!view_) return nullptr;
  view_start_ = plan.start;
  view_size_ = plan.size;
  return (const BYTE *)view_ + plan.delta;
}

void MappedFile::Close() {
  Unmap();
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

// Asking past the end would hand WriteFile addresses beyond the mapping.
static bool InSource(const MappedFile &source, ULONGLONG offset, DWORD length) {
  return offset <= source.Size() && length <= source.Size() - offset;
}

// Writes the volume window by window; `data` is the first window when the
// caller has mapped it already, else null.
static BOOL WriteWindows(MappedFile &source, HANDLE out, ULONGLONG offset,
                         DWORD length, const BYTE *data) {
  ULONGLONG remaining = length;
  while (remaining != 0) {
    const DWORD piece = PieceLength(offset, remaining, source.Granularity());
    // The bytes are only ever touched by WriteFile: a page that cannot be
    // read in fails the write instead of raising an exception in the host.
    if (!data) data = source.View(offset, piece);
    if (!data || !WriteBlock(out, data, piece)) return FALSE;
    offset += piece;
    remaining -= piece;
    data = nullptr;
  }
  return TRUE;
}

BOOL WriteVolume(MappedFile &source, HANDLE out, ULONGLONG offset, DWORD length) {
  if (!InSource(source, offset, length)) return FALSE;
  return WriteWindows(source, out, offset, length, nullptr);
}

BOOL WriteVolumeFile(MappedFile &source, char *directory, const char *name,
                     ULONGLONG offset, DWORD length) {
  if (!InSource(source, offset, length)) return FALSE;
  // The first window comes before the file: a window that cannot be mapped
  // leaves no volume behind.
  const BYTE *first = nullptr;
  if (length != 0) {
    first = source.View(offset, PieceLength(offset, length, source.Granularity()));
    if (!first) return FALSE;
  }
  HANDLE out = CreateOutputFile(directory, name);
  if (out == INVALID_HANDLE_VALUE) return FALSE;
  const BOOL written = length == 0 || WriteWindows(source, out, offset, length, first);
  CloseHandle(out);
  return written;
}

static void MakeDirectories(char *directory) {
  char *p = directory;
  while (*p == ' ') ++p;
  if (*p == 0) return;
  for (; *p; ++p) {
    if (*p != '\\') continue;
    *p = 0;
    CreateDirectoryA(directory, nullptr);
    *p = '\\';
  }
  CreateDirectoryA(directory, nullptr);
}

BOOL JoinOutputPath(char *path, const char *directory, const char *name) {
  if (lstrlenA(directory) + lstrlenA(name) >= MAX_PATH) return FALSE;
  wsprintfA(path, "%s%s", directory, name);
  return TRUE;
}

HANDLE CreateOutputFile(char *directory, const char *name) {
  char path[MAX_PATH];
  // Checked before any directory is made, so that a name that cannot be
  // joined leaves nothing behind.
  if (!JoinOutputPath(path, directory, name)) return INVALID_HANDLE_VALUE;
  if (GetFileAttributesA(directory) == INVALID_FILE_ATTRIBUTES)
    MakeDirectories(directory);
  return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                     nullptr);
}

BOOL WriteBlock(HANDLE file, const void *data, DWORD count) {
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  WriteFile(file, data, count, &written, nullptr);
  return written == count;
}
