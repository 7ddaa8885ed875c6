#include "tools/cut/output_file.hpp"

// Asking past the end would hand WriteFile addresses beyond the mapping.
static bool InSource(const MappedFile &source, ULONGLONG offset, DWORD length) {
  return offset <= source.Size() && length <= source.Size() - offset;
}

// The next window of the volume at offset, and how many bytes of it to write.
static const BYTE *NextWindow(const VolumeWriter &writer, ULONGLONG offset,
                              ULONGLONG remaining, DWORD *piece) {
  const DWORD want = PieceLength(offset, remaining, writer.source->Granularity(),
                                 writer.bound);
  return writer.source->View(writer.window, offset, want, writer.bound, piece);
}

// Writes the volume window by window; `data` and `piece` are the first
// window when the caller has mapped it already, else null.
static BOOL WriteWindows(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                         DWORD length, const BYTE *data, DWORD piece) {
  ULONGLONG remaining = length;
  while (remaining != 0) {
    // The bytes are only ever touched by WriteFile: a page that cannot be
    // read in fails the write instead of raising an exception in the host.
    if (!data) data = NextWindow(writer, offset, remaining, &piece);
    if (!data || !WriteBlock(out, data, piece)) return FALSE;
    offset += piece;
    remaining -= piece;
    data = nullptr;
    if (writer.after_window && !writer.after_window(writer.context, offset))
      return FALSE;
  }
  return TRUE;
}

BOOL WriteVolume(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                 DWORD length) {
  if (!InSource(*writer.source, offset, length)) return FALSE;
  return WriteWindows(writer, out, offset, length, nullptr, 0);
}

BOOL WriteVolumeFile(const VolumeWriter &writer, char *directory,
                     const char *name, ULONGLONG offset, DWORD length) {
  if (!InSource(*writer.source, offset, length)) return FALSE;
  // The first window comes before the file: a window that cannot be mapped
  // leaves no volume behind.
  const BYTE *first = nullptr;
  DWORD piece = 0;
  if (length != 0) {
    first = NextWindow(writer, offset, length, &piece);
    if (!first) return FALSE;
  }
  HANDLE out = CreateOutputFile(directory, name);
  if (out == INVALID_HANDLE_VALUE) return FALSE;
  const BOOL written =
      length == 0 || WriteWindows(writer, out, offset, length, first, piece);
  CloseHandle(out);
  return written;
}

BOOL WriteVolume(MappedFile &source, HANDLE out, ULONGLONG offset, DWORD length) {
  const VolumeWriter writer = {&source, source.OwnWindow(), kMaxWindow, nullptr, nullptr};
  return WriteVolume(writer, out, offset, length);
}

BOOL WriteVolumeFile(MappedFile &source, char *directory, const char *name,
                     ULONGLONG offset, DWORD length) {
  const VolumeWriter writer = {&source, source.OwnWindow(), kMaxWindow, nullptr, nullptr};
  return WriteVolumeFile(writer, directory, name, offset, length);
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
