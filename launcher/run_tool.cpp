#include "launcher/run_tool.hpp"

#include "host/tool.hpp"
#include "launcher/tool_path.hpp"
#include "launcher/tool_probe.hpp"

namespace {

const HANDLE kToolRan = reinterpret_cast<HANDLE>(-2);

// A full path, so that no search order can pick another file than the one
// probed, adjusted so that the loader opens exactly the file named.
bool ResolveLoadPath(const char *name, ToolPathMode mode, char *path) {
  DWORD length = GetFullPathNameA(name, MAX_PATH, path, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  return MakeToolLoadPath(path, MAX_PATH, mode);
}

// Reads the file through a read-only mapping of plain data, never as an
// image, so none of its code runs while it is examined.
bool FileIsTool(HANDLE file) {
  DWORD high = 0;
  DWORD size = GetFileSize(file, &high);
  if (high != 0 || size == 0 || size == INVALID_FILE_SIZE) return false;
  HANDLE mapping =
      CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) return false;
  const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  bool tool =
      view && IsToolImage(static_cast<const unsigned char *>(view), size);
  if (view) UnmapViewOfFile(view);
  CloseHandle(mapping);
  return tool;
}

// The probe's handle stays open, sharing neither writing nor deleting,
// until the loader has the file, so the file checked cannot be replaced
// before it is loaded.
HMODULE LoadToolIfValid(const char *path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  HMODULE module = FileIsTool(file) ? LoadLibraryA(path) : nullptr;
  CloseHandle(file);
  return module;
}

}  // namespace

HANDLE RunTool(PluginStartupInfo *info, const char *Name,
               const unsigned char *Data, int DataSize) {
  if (!Name) return INVALID_HANDLE_VALUE;
  bool command_mode = DataSize < 0;
  char path[MAX_PATH];
  if (!ResolveLoadPath(Name, command_mode ? kLoaderResolves : kExactFile,
                       path))
    return INVALID_HANDLE_VALUE;
  HMODULE module = LoadToolIfValid(path);
  if (!module) return INVALID_HANDLE_VALUE;
  FarMainFn far_main = reinterpret_cast<FarMainFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, TOOL_ENTRY_NAME)));
  if (far_main) {
    if (command_mode) {
      int argc = static_cast<int>(0u - static_cast<unsigned>(DataSize));
      char **argv =
          reinterpret_cast<char **>(const_cast<unsigned char *>(Data));
      far_main(info, argc, argv, 0);
    } else {
      char *argv[1] = {const_cast<char *>(Name)};
      far_main(info, 1, argv, 0);
    }
  }
  FreeLibrary(module);
  return far_main ? kToolRan : INVALID_HANDLE_VALUE;
}
