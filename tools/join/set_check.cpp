#include "tools/join/set_check.hpp"

#include "tools/files/output_file.hpp"
#include "tools/sets/volume_name.hpp"

namespace {

// Whether NAME.crc is there; a lookup that fails for another reason than a
// missing name (access denied, a drive gone) counts as a file that cannot
// be read.
bool IsPresent(const char *path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The whole file into text (kCheckFileLimit bytes); false when it is
// larger or cannot be read.
bool ReadSmallFile(const char *path, char *text, DWORD *length) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  bool read = size != INVALID_FILE_SIZE && high == 0 && size <= kCheckFileLimit;
  *length = 0;
  read = read && ReadFile(file, text, size, length, nullptr) && *length == size;
  CloseHandle(file);
  return read;
}

}  // namespace

void ReadSetCheck(const char *folder, const char *name, SetCheck *check) {
  check->present = true;
  check->read = false;
  check->values = {0, 0};
  char check_name[kVolumeNameSize], path[MAX_PATH];
  FormatCheckName(check_name, name);
  // A path that does not fit cannot be looked up: better no join than one
  // unchecked.
  if (!JoinOutputPath(path, folder, check_name)) return;
  check->present = IsPresent(path);
  if (!check->present) return;
  char text[kCheckFileLimit];
  DWORD length = 0;
  check->read = ReadSmallFile(path, text, &length) && ReadCheckText(text, length, &check->values);
}

bool CheckAllows(const SetCheck &check, ULONGLONG total) {
  if (!check.present) return true;
  return check.read && check.values.size == total;
}
