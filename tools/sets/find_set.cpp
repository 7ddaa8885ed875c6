#include "tools/sets/find_set.hpp"

#include "tools/files/output_file.hpp"
#include "tools/sets/volume_name.hpp"

namespace {

bool IsFolder(const WIN32_FIND_DATAA &found) {
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

ULONGLONG SizeOf(const WIN32_FIND_DATAA &found) {
  return ((ULONGLONG)found.nFileSizeHigh << 32) | found.nFileSizeLow;
}

void Record(const WIN32_FIND_DATAA &found, const char *name, int length, const BYTE *fold,
            SetListing *list) {
  if (IsFolder(found)) return;
  bool named;
  const int number = VolumeNumberIn(found.cFileName, name, length, fold, &named);
  RecordVolume(list, number, named, SizeOf(found));
}

// The folder is listed once, not looked up once per volume: a lookup by
// name lists the folder anyway, which makes a set of many volumes cost the
// square of its length. False when the folder cannot be listed; a folder
// without a volume of the set lists fine.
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
  set->first_number = 1;
  set->sound = false;
  SetListing count;
  BeginSetListing(&count, -1, nullptr, nullptr);
  if (!ListSet(folder, name, fold, &count)) return;
  // A folder that gains volumes between the two listings records fewer
  // than it has: the set then ends early and is not sound.
  const int slots = count.entries;
  ULONGLONG *sizes = static_cast<ULONGLONG *>(
      HeapAlloc(GetProcessHeap(), 0, sizeof(ULONGLONG) * (slots + 1)));
  BYTE *present = static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, slots + 1));
  SetListing list;
  BeginSetListing(&list, slots, sizes, present);
  if (sizes && present && ListSet(folder, name, fold, &list))
    set->sound = ReadListedSet(list, &set->first_number, &set->sizes);
  if (sizes) HeapFree(GetProcessHeap(), 0, sizes);
  if (present) HeapFree(GetProcessHeap(), 0, present);
}

bool ListSetVolumes(const char *folder, const char *name, const BYTE *fold, SetListing *list) {
  BeginSetListing(list, -1, nullptr, nullptr);
  SetListing count;
  BeginSetListing(&count, -1, nullptr, nullptr);
  if (!ListSet(folder, name, fold, &count) || count.highest > 1000000) return false;
  const int slots = count.highest < 0 ? 0 : count.highest;
  ULONGLONG *sizes = static_cast<ULONGLONG *>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(ULONGLONG) * (slots + 1)));
  BYTE *present = static_cast<BYTE *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, slots + 1));
  BeginSetListing(list, slots, sizes, present);
  if (sizes && present && ListSet(folder, name, fold, list)) return true;
  FreeListing(list);
  return false;
}

void FreeListing(SetListing *list) {
  if (list->sizes) HeapFree(GetProcessHeap(), 0, list->sizes);
  if (list->present) HeapFree(GetProcessHeap(), 0, list->present);
  BeginSetListing(list, -1, nullptr, nullptr);
}
