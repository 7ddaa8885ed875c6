/*
 * Splits a recovery set into files of doubling size and derives their names and packet layout by
 * arithmetic alone. RecoveryFileCount bounds the index given to RecoveryFileAt, whose result goes
 * to FormatRecoverySuffix with the same recovery total. No state is kept between calls.
 */
#include "tools/par2/recovery_files.hpp"

namespace {

int DigitsOf(DWORD number) {
  int digits = 1;
  for (; number >= 10; number /= 10) ++digits;
  return digits;
}

// number in exactly `digits` digits, leading zeros and all; the end.
char *PutNumber(char *out, DWORD number, int digits) {
  for (int i = digits - 1; i >= 0; --i, number /= 10) out[i] = (char)('0' + number % 10);
  return out + digits;
}

char *PutText(char *out, const char *text) {
  while (*text) *out++ = *text++;
  return out;
}

}  // namespace

int RecoveryFileCount(DWORD recovery) {
  int files = 0;
  // 64-bit sums keep covered from wrapping for large counts. For 10 slices it runs 1, 3, 7, 15:
  // four files.
  for (ULONGLONG size = 1, covered = 0; covered < recovery; size *= 2, ++files) covered += size;
  return files;
}

RecoveryFile RecoveryFileAt(DWORD recovery, int file) {
  // File f begins at 2^f - 1, after the files of 1, 2, ... 2^(f-1).
  const ULONGLONG first = (1ull << file) - 1;
  const ULONGLONG size = 1ull << file;
  const ULONGLONG rest = recovery - first;
  return RecoveryFile{(DWORD)first, (DWORD)(rest < size ? rest : size)};
}

void FormatRecoverySuffix(char out[kRecoverySuffixSize], DWORD recovery, RecoveryFile file) {
  const int files = RecoveryFileCount(recovery);
  DWORD largest = 0;
  for (int f = 0; f < files; ++f) {
    // The last file may be smaller than the one before: 10 slices give 1, 2, 4, 3.
    const DWORD count = RecoveryFileAt(recovery, f).count;
    if (count > largest) largest = count;
  }
  char *at = PutText(out, ".vol");
  at = PutNumber(at, file.first, DigitsOf(recovery));
  *at++ = '+';
  at = PutNumber(at, file.count, DigitsOf(largest));
  at = PutText(at, ".par2");
  *at = 0;
}

DWORD CriticalCopies(DWORD slices) {
  DWORD bits = 0;
  for (; slices; slices >>= 1) ++bits;
  return bits;
}

ULONGLONG CriticalPacketsThrough(DWORD slice, DWORD slices, DWORD critical) {
  const ULONGLONG all = (ULONGLONG)CriticalCopies(slices) * critical;
  // Multiplying before dividing makes the last slice reach all exactly: 4 slices, 5 critical give
  // 3, 7, 11, 15. slices must be nonzero.
  return (slice + 1ull) * all / slices;
}
