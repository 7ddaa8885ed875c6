#include "tools/join/find_set.hpp"

#include "tools/common/output_file.hpp"
#include "tools/common/volume_name.hpp"

namespace {

bool IsFolder(const WIN32_FIND_DATAA &found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ULONGLONG SizeOf(const WIN32_FIND_DATAA &found) {
  return ((ULONGLONG)found.nFileSizeHigh << 32) | found.nFileSizeLow;
}

// The file of this volume, when there is one by exactly that name: a
// lookup may also match another file by its short 8.3 name.
bool FindVolume(const char *folder, const char *name, int volume, const BYTE *fold,
                ULONGLONG *size) {
  char file[kVolumeNameSize], path[MAX_PATH];
  FormatVolumeName(file, name, volume);
  if (!JoinOutputPath(path, folder, file)) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (IsFolder(found) || VolumeNumberIn(found.cFileName, name, lstrlenA(name), fold) != volume)
    return false;
  *size = SizeOf(found);
  return true;
}

// Whether a file NAME.<digits> with a number above `count` is in the
// folder, or the folder cannot be listed: a set with a gap would join
// short without a word.
bool AnyVolumePast(const char *folder, const char *name, int count, const BYTE *fold) {
  char pattern[kVolumeNameSize], path[MAX_PATH];
  wsprintfA(pattern, "%s.*", name);
  if (!JoinOutputPath(path, folder, pattern)) return true;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;
  const int length = lstrlenA(name);
  bool past = false;
  do {
    if (!IsFolder(found) && VolumeNumberIn(found.cFileName, name, length, fold) > count)
      past = true;
  } while (!past && FindNextFileA(search, &found));
  FindClose(search);
  return past;
}

}  // namespace

void FindVolumeSet(const char *folder, const char *name, const BYTE *fold,
                   VolumeSet *set) {
  BeginSetSizes(&set->sizes);
  ULONGLONG size;
  while (set->sizes.count < 0x7FFFFFFF &&
         FindVolume(folder, name, set->sizes.count + 1, fold, &size))
    AddVolumeSize(&set->sizes, size);
  set->sound = IsSoundSet(set->sizes) && !AnyVolumePast(folder, name, set->sizes.count, fold);
}
