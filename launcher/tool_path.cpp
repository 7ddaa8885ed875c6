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
