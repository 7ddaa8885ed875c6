// The files a recovery set is written in, as par2cmdline names and fills
// them by default: NAME.par2 with no recovery slice, then NAME.volA+B.par2
// with the exponents A..A+B-1, B growing 1, 2, 4, ... and the last taking
// the rest; each of them holds copies of the critical packets (main, file
// descriptions, slice checksums), spread among its recovery slices. Pure.
#pragma once

#include <windows.h>

// The recovery files of `recovery` slices (exponents 0..recovery-1): the
// first exponent and the count of file `file`, 0..RecoveryFileCount-1.
int RecoveryFileCount(DWORD recovery);
struct RecoveryFile {
  DWORD first, count;
};
RecoveryFile RecoveryFileAt(DWORD recovery, int file);

// The length of "NAME.volA+B.par2" past NAME, at most this much with its NUL.
enum { kRecoverySuffixSize = 24 };
// ".volA+B.par2": A with as many digits as the count of recovery slices
// has, B with as many as the largest count of a file has.
void FormatRecoverySuffix(char out[kRecoverySuffixSize], DWORD recovery, RecoveryFile file);

// The copies of the critical packets a recovery file of `slices` slices
// holds: the bit length of slices.
DWORD CriticalCopies(DWORD slices);
// Of those copies, packets taken in turn from `critical` different ones,
// how many come before the recovery slice `slice` of the file (0-based)
// ends its turn: the file begins with its first recovery slice and, after
// slice i, has (i + 1) * copies * critical / slices of them.
ULONGLONG CriticalPacketsThrough(DWORD slice, DWORD slices, DWORD critical);
