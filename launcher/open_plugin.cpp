// A command entered with the prefix: its text becomes an argument vector
// whose first element, made a full path, names the tool to run.
#include "launcher/command_line.hpp"
#include "launcher/command_tool.hpp"
#include "launcher/exports.hpp"

namespace {

void RunCommand(HANDLE heap, char *text, int argc) {
  SIZE_T bytes = static_cast<SIZE_T>(argc) * sizeof(char *);
  char **argv = static_cast<char **>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes));
  if (!argv) return;
  SplitArguments(text, argv, argc);
  // A path that cannot be resolved, or does not fit, names no file we
  // could check, so nothing is loaded.
  char full_path[MAX_PATH];
  if (ResolveCommandTool(argv[0], LauncherModuleName(), MAX_PATH,
                         full_path)) {
    argv[0] = full_path;
    OpenFilePlugin(full_path, reinterpret_cast<const unsigned char *>(argv),
                   -argc);
  }
  HeapFree(heap, 0, argv);
}

}  // namespace

extern "C" HANDLE FAR_API OpenPlugin(int, INT_PTR Item) {
  const char *command = reinterpret_cast<const char *>(Item);
  HANDLE heap = GetProcessHeap();
  char *text = static_cast<char *>(HeapAlloc(
      heap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(lstrlenA(command)) + 1));
  if (!text) return INVALID_HANDLE_VALUE;
  lstrcpyA(text, command);
  int argc = SplitArguments(text, nullptr, 0);
  if (argc > 0) RunCommand(heap, text, argc);
  HeapFree(heap, 0, text);
  return INVALID_HANDLE_VALUE;
}
