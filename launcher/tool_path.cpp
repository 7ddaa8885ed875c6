#include "launcher/tool_path.hpp"

namespace {

bool LastComponentHasDot(const char *path, int *length) {
  bool dot = false;
  int n = 0;
  for (; path[n]; ++n) {
    if (path[n] == '\\' || path[n] == '/')
      dot = false;
    else if (path[n] == '.')
      dot = true;
  }
  *length = n;
  return dot;
}

// Without a folder part or a drive, so that the name can only mean a file
// in whichever folder it is looked for.
bool IsBareFileName(const char *name, int *length) {
  bool only_dots_and_spaces = true;
  int n = 0;
  for (; name[n]; ++n) {
    if (name[n] == '\\' || name[n] == '/' || name[n] == ':') return false;
    if (name[n] != '.' && name[n] != ' ') only_dots_and_spaces = false;
  }
  *length = n;
  return n > 0 && !only_dots_and_spaces;
}

// Length of the folder part with its last separator, or 0 when there is
// none or no NUL within capacity.
int FolderPartLength(const char *path, int capacity) {
  int folder = 0;
  for (int i = 0; i < capacity; ++i) {
    if (path[i] == '\0') return folder;
    if (path[i] == '\\' || path[i] == '/') folder = i + 1;
  }
  return 0;
}

}  // namespace

bool MakeToolLoadPath(char *path, int capacity, ToolPathMode mode) {
  int length = 0;
  if (LastComponentHasDot(path, &length)) return length < capacity;
  const char *suffix = mode == kLoaderResolves ? ".dll" : ".";
  int extra = mode == kLoaderResolves ? 4 : 1;
  if (length + extra >= capacity) return false;
  for (int i = 0; i <= extra; ++i) path[length + i] = suffix[i];
  return true;
}

bool ToolPathBesideModule(const char *module_path, int module_capacity,
                          const char *name, char *path, int capacity) {
  int name_length = 0;
  if (!IsBareFileName(name, &name_length)) return false;
  int folder = FolderPartLength(module_path, module_capacity);
  if (folder == 0 || folder + name_length >= capacity) return false;
  for (int i = 0; i < folder; ++i) path[i] = module_path[i];
  for (int i = 0; i <= name_length; ++i) path[folder + i] = name[i];
  return true;
}
