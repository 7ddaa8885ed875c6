#include "tools/join/find_set.hpp"

#include "tools/common/output_file.hpp"
#include "tools/common/volume_name.hpp"

namespace {

// What one listing of the folder shows of a set. The folder is listed
// once, not looked up once per volume: a lookup by name lists the folder
// anyway, which makes a set of many volumes cost the square of its length.
struct SetListing {
  int entries;  // files named as volumes of the set, however numbered
  int highest;  // the highest number among them
  int slots;    // volumes 1..slots are recorded below, when these are set
  ULONGLONG *sizes;
  BYTE *present;
};

bool IsFolder(const WIN32_FIND_DATAA &found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ULONGLONG SizeOf(const WIN32_FIND_DATAA &found) {
  return ((ULONGLONG)found.nFileSizeHigh << 32) | found.nFileSizeLow;
}

void Record(const WIN32_FIND_DATAA &found, const char *name, int length, const BYTE *fold,
            SetListing *list) {
  bool named;
  const int number = IsFolder(found) ? 0 : VolumeNumberIn(found.cFileName, name, length, fold, &named);
  if (number == 0) return;
  ++list->entries;
  if (number > list->highest) list->highest = number;
  if (!named || number > list->slots) return;
  list->present[number] = 1;
  list->sizes[number] = SizeOf(found);
}

// False when the folder cannot be listed; a folder without a volume of the
// set lists fine.
bool ListSet(const char *folder, const char *name, const BYTE *fold, SetListing *list) {
  char pattern[kVolumeNameSize], path[MAX_PATH];
  wsprintfA(pattern, "%s.*", name);
  if (!JoinOutputPath(path, folder, pattern)) return false;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const int length = lstrlenA(name);
  do {
    Record(found, name, length, fold, list);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return true;
}

}  // namespace

void FindVolumeSet(const char *folder, const char *name, const BYTE *fold,
                   VolumeSet *set) {
  BeginSetSizes(&set->sizes);
  set->sound = false;
  SetListing count = {};
  if (!ListSet(folder, name, fold, &count)) return;
  // A folder that gains volumes between the two listings records fewer
  // than it has: the set then ends early and is not sound.
  SetListing list = {};
  list.slots = count.entries;
  list.sizes = static_cast<ULONGLONG *>(
      HeapAlloc(GetProcessHeap(), 0, sizeof(ULONGLONG) * (list.slots + 1)));
  list.present = static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, list.slots + 1));
  if (list.sizes && list.present && ListSet(folder, name, fold, &list)) {
    for (int k = 1; k <= list.slots && list.present[k]; ++k)
      AddVolumeSize(&set->sizes, list.sizes[k]);
    // A volume past a gap would be left out without a word.
    set->sound = IsSoundSet(set->sizes) && list.highest <= set->sizes.count;
  }
  if (list.sizes) HeapFree(GetProcessHeap(), 0, list.sizes);
  if (list.present) HeapFree(GetProcessHeap(), 0, list.present);
}
