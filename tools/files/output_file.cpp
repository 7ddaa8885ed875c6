#include "tools/files/output_file.hpp"

// Asking past the end would hand WriteFile addresses beyond the mapping.
static bool InSource(const MappedFile &source, ULONGLONG offset, ULONGLONG length) {
  return offset <= source.Size() && length <= source.Size() - offset;
}

static void Ahead(const VolumeWriter &writer, const BYTE *data, DWORD length) {
  if (writer.ahead) writer.ahead(writer.context, data, length);
}

// The next window of the volume at offset, and how many bytes of it to write.
static const BYTE *NextWindow(const VolumeWriter &writer, ULONGLONG offset,
                              ULONGLONG remaining, DWORD *piece) {
  const DWORD want = PieceLength(offset, remaining, writer.source->Granularity(),
                                 writer.bound);
  Ahead(writer, nullptr, 0);
  const BYTE *data = writer.source->View(writer.window, offset, want, writer.bound, piece);
  if (data) Ahead(writer, data, *piece);
  return data;
}

// Writes one window's bytes in blocks; `rest` is what the volume has left
// after this window. The bytes are only ever touched by WriteFile: a page
// that cannot be read in fails the write instead of raising an exception in
// the host.
static BOOL WriteWindow(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                        const BYTE *data, DWORD piece, ULONGLONG rest) {
  while (piece != 0) {
    const DWORD block = writer.block && writer.block < piece ? writer.block : piece;
    if (!WriteBlock(out, data, block)) return FALSE;
    data += block;
    piece -= block;
    offset += block;
    // A volume written to its last byte is complete, whatever is asked.
    const BOOL go_on = !writer.after_block || writer.after_block(writer.context, offset);
    if (!go_on && (piece != 0 || rest != 0)) return FALSE;
  }
  return TRUE;
}

// Writes the volume window by window; `data` and `piece` are the first
// window when the caller has mapped it already, else null.
static BOOL WriteWindows(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                         ULONGLONG length, const BYTE *data, DWORD piece) {
  ULONGLONG remaining = length;
  while (remaining != 0) {
    if (!data) data = NextWindow(writer, offset, remaining, &piece);
    if (!data || !WriteWindow(writer, out, offset, data, piece, remaining - piece))
      return FALSE;
    offset += piece;
    remaining -= piece;
    data = nullptr;
  }
  return TRUE;
}

BOOL WriteVolume(const VolumeWriter &writer, HANDLE out, ULONGLONG offset,
                 ULONGLONG length) {
  if (!InSource(*writer.source, offset, length)) return FALSE;
  const BOOL written = WriteWindows(writer, out, offset, length, nullptr, 0);
  Ahead(writer, nullptr, 0);
  return written;
}

BOOL WriteVolumeFile(const VolumeWriter &writer, char *directory,
                     const char *name, ULONGLONG offset, ULONGLONG length) {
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
  if (out == INVALID_HANDLE_VALUE) {
    Ahead(writer, nullptr, 0);
    return FALSE;
  }
  const BOOL written =
      length == 0 || WriteWindows(writer, out, offset, length, first, piece);
  Ahead(writer, nullptr, 0);
  CloseHandle(out);
  return written;
}

BOOL WriteVolume(MappedFile &source, HANDLE out, ULONGLONG offset, ULONGLONG length) {
  const VolumeWriter writer = {&source, source.OwnWindow(), kMaxWindow, 0, nullptr, nullptr, nullptr};
  return WriteVolume(writer, out, offset, length);
}

BOOL WriteVolumeFile(MappedFile &source, char *directory, const char *name,
                     ULONGLONG offset, ULONGLONG length) {
  const VolumeWriter writer = {&source, source.OwnWindow(), kMaxWindow, 0, nullptr, nullptr, nullptr};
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

static HANDLE CreateIn(char *directory, const char *name, DWORD share, char *path) {
  // Checked before any directory is made, so that a name that cannot be
  // joined leaves nothing behind.
  if (!JoinOutputPath(path, directory, name)) return INVALID_HANDLE_VALUE;
  if (GetFileAttributesA(directory) == INVALID_FILE_ATTRIBUTES)
    MakeDirectories(directory);
  return CreateFileA(path, GENERIC_WRITE, share, nullptr, CREATE_NEW, 0, nullptr);
}

HANDLE CreateOutputFile(char *directory, const char *name) {
  char path[MAX_PATH];
  // A new file is made as new: truncating it as well, which CREATE_ALWAYS
  // may do even to a file just made, leads some file systems to write it
  // all out when it is closed.
  HANDLE file = CreateIn(directory, name, 0, path);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
    file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  return file;
}

HANDLE CreateNewFile(char *directory, const char *name, DWORD share) {
  char path[MAX_PATH];
  return CreateIn(directory, name, share, path);
}

BOOL WriteBlock(HANDLE file, const void *data, DWORD count) {
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  WriteFile(file, data, count, &written, nullptr);
  return written == count;
}

bool SeekFile(HANDLE file, ULONGLONG offset) {
  LONG high = (LONG)(offset >> 32);
  // The low part of an offset may be INVALID_SET_FILE_POINTER itself: only
  // the error says it failed.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, (LONG)(DWORD)offset, &high, FILE_BEGIN);
  return low != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}
