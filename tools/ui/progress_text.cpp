#include "tools/ui/progress_text.hpp"

enum { kEllipsisChars = 3 };

void FormatProgressName(char *out, const char *name) {
  if (!name) name = "";
  int length = lstrlenA(name);
  if (length <= kProgressNameChars) {
    lstrcpyA(out, name);
    return;
  }
  lstrcpyA(out, "...");
  lstrcpyA(out + kEllipsisChars, name + length - (kProgressNameChars - kEllipsisChars));
}

void FormatVolumeCount(char *out, int finished, int total) {
  wsprintfA(out, "Том %d из %d", finished, total);
}

// remainder + x modulo whole, carrying into quotient; both terms are below
// whole, so nothing can overflow.
static void AddModulo(ULONGLONG *remainder, ULONGLONG x, ULONGLONG whole,
                      unsigned *quotient) {
  if (*remainder >= whole - x) {
    *remainder -= whole - x;
    ++*quotient;
  } else {
    *remainder += x;
  }
}

// floor(part * scale / whole) for part < whole and scale < 256, by binary
// long multiplication: the product itself may not fit in 64 bits.
static unsigned ScaledFloor(ULONGLONG part, unsigned scale, ULONGLONG whole) {
  unsigned quotient = 0;
  ULONGLONG remainder = 0;
  for (int bit = 7; bit >= 0; --bit) {
    quotient <<= 1;
    AddModulo(&remainder, remainder, whole, &quotient);
    if ((scale >> bit) & 1) AddModulo(&remainder, part, whole, &quotient);
  }
  return quotient;
}

static unsigned Scaled(ULONGLONG done, unsigned scale, ULONGLONG total) {
  if (total == 0) return 0;
  if (done >= total) return scale;
  return ScaledFloor(done, scale, total);
}

void FormatProgressBar(char *out, ULONGLONG done, ULONGLONG total) {
  unsigned cells = Scaled(done, kProgressBarCells, total);
  for (unsigned i = 0; i < kProgressBarCells; ++i)
    out[i] = static_cast<char>(i < cells ? 0xDB : 0xB0);
  wsprintfA(out + kProgressBarCells, " %u%%", Scaled(done, 100, total));
}
