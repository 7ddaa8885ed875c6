#include "launcher/command_tool.hpp"

#include "host/far_abi.hpp"
#include "launcher/tool_path.hpp"

namespace {

bool FullPath(const char *name, char *path) {
  DWORD length = GetFullPathNameA(name, MAX_PATH, path, nullptr);
  return length != 0 && length < MAX_PATH;
}

// A folder of the tool's name is no tool file, so it hides no tool kept
// beside the launcher. A file that cannot be named within a path's length
// might exist, and is not passed over for another.
bool PanelHasToolFile(const char *full_path) {
  char load_path[MAX_PATH];
  lstrcpynA(load_path, full_path, MAX_PATH);
  if (!MakeToolLoadPath(load_path, MAX_PATH, kLoaderResolves)) return true;
  DWORD attributes = GetFileAttributesA(load_path);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool ResolveCommandTool(const char *name, const char *module_path,
                        int module_capacity, char *path) {
  if (!FullPath(name, path)) return false;
  if (PanelHasToolFile(path)) return true;
  char beside[MAX_PATH];
  char full_beside[MAX_PATH];
  if (ToolPathBesideModule(module_path, module_capacity, name, beside,
                           MAX_PATH) &&
      FullPath(beside, full_beside))
    lstrcpyA(path, full_beside);
  return true;
}
