/*
 * Formats the name, volume count and bar of a progress display into caller buffers, keeping the
 * tail of a long name.
 */
#include "tools/cut/progress_text.hpp"
void FormatProgressName(char *out, const char *name) {
  int n = lstrlenA(name);
  if (n <= kProgressNameChars) { lstrcpyA(out, name); return; }
  lstrcpyA(out, "...");
  lstrcpyA(out + 3, name + n - (kProgressNameChars - 3));
}
void FormatVolumeCount(char *out, int finished, int total) {
  wsprintfA(out, "Том %d из %d", finished, total);
}
void FormatProgressBar(char *out, ULONGLONG done, ULONGLONG total) {
  // The clamp holds the bar to 40 cells and 100%. Both values round down: 50 of 200 gives 10 cells
  // and 25%.
  if (done > total) done = total;
  int cells = total ? (int)(done * kProgressBarCells / total) : 0;
  int percent = total ? (int)(done * 100 / total) : 0;
  for (int i = 0; i < kProgressBarCells; ++i) out[i] = (char)(i < cells ? 0xDB : 0xB0);
  wsprintfA(out + kProgressBarCells, " %d%%", percent);
}
