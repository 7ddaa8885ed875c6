#include "tools/files/mapped_file.hpp"

#include "tools/platform/platform.hpp"

void MappedFile::Open(const char *name) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  granularity_ = system.dwAllocationGranularity;
  own_ = SourceWindow();
  mapping_ = nullptr;
  size_ = 0;
  file_ = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return;
  // A source whose size cannot be read is no source: taken as empty, it
  // would be "split" into one empty volume.
  if (!ReadFileSize(file_, &size_)) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return;
  }
  // An empty file cannot be mapped; it needs no window either.
  if (size_ != 0)
    mapping_ = CreateFileMappingA(file_, nullptr, PAGE_READONLY, 0, 0, nullptr);
}

bool MappedFile::IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

ULONGLONG MappedFile::Size() const { return IsOpen() ? size_ : 0; }

void UnmapWindow(SourceWindow *window) {
  if (window->view) UnmapViewOfFile(window->view);
  window->view = nullptr;
}

void MappedFile::Unmap(SourceWindow *window) const { UnmapWindow(window); }

static DWORD Held(const SourceWindow &window, ULONGLONG offset, DWORD length,
                  ULONGLONG file_size) {
  ULONGLONG end = offset + length;
  if (end > file_size) end = file_size;
  const ULONGLONG window_end = window.start + window.size;
  if (end > window_end) end = window_end;
  return (DWORD)(end - offset);
}

const BYTE *MappedFile::View(SourceWindow *window, ULONGLONG offset,
                             DWORD length, DWORD bound, DWORD *available) const {
  // Small volumes follow each other inside one window: serving them from
  // it saves a map and an unmap per volume.
  if (!window->view ||
      !WindowHolds(window->start, window->size, offset, length, size_)) {
    Unmap(window);
    if (!IsOpen() || !mapping_) return nullptr;
    WindowPlan plan;
    if (!PlanWindow(offset, length, granularity_, size_, &plan, bound))
      return nullptr;
    ReadAhead(&plan, size_, bound);
    // The address space of a 32-bit host is fragmented: a smaller window
    // that maps beats a volume that fails.
    DWORD size = plan.size;
    void *view;
    while (!(view = MapViewOfFile(mapping_, FILE_MAP_READ,
                                  (DWORD)(plan.start >> 32), (DWORD)plan.start,
                                  size))) {
      size = SmallerWindow(size, granularity_);
      if (size == 0) return nullptr;
    }
    window->view = view;
    window->start = plan.start;
    window->size = size;
  }
  *available = Held(*window, offset, length, size_);
  return (const BYTE *)window->view + (offset - window->start);
}

const BYTE *MappedFile::View(ULONGLONG offset, DWORD length) {
  DWORD available = 0;
  const BYTE *data = View(&own_, offset, length, kMaxWindow, &available);
  if (!data) return nullptr;
  const ULONGLONG wanted = size_ - offset < length ? size_ - offset : length;
  return available >= wanted ? data : nullptr;
}

void MappedFile::Close() {
  Unmap(&own_);
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}
