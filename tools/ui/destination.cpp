/*
 * Turns a folder into a full path with a closing slash.
 */
#include "tools/ui/destination.hpp"

bool ResolveFolder(const char *destination, char *folder) {
  if (!destination[0]) destination = ".";
  DWORD n = GetFullPathNameA(destination, MAX_PATH, folder, nullptr);
  // For a buffer too small, GetFullPathNameA returns the size needed, so n >= MAX_PATH means
  // failure.
  if (n == 0 || n >= MAX_PATH) return false;
  if (folder[n - 1] == '\\' || folder[n - 1] == '/') return true;
  if (n + 1 >= MAX_PATH) return false;
  folder[n] = '\\';
  folder[n + 1] = 0;
  return true;
}
