// The Reed-Solomon code of PAR2 over GF(2^16): the constant of each input
// slice, the factor of an input slice in a recovery slice, and the choice
// and solve of the system that gives back missing input slices. Pure, over
// the caller's buffers.
#pragma once

#include <windows.h>

// The constants are 2^k for the k in 1..65534 divisible by none of 3, 5,
// 17 and 257, of which there are this many.
enum { kMaxInputSlices = 32768 };

// k of input slice `index` (0-based, in the order of the main packet's
// files and their slices), for index < kMaxInputSlices.
DWORD InputSliceLog(int index);
// Fills logs[0..count) with InputSliceLog(0..count-1), in one pass.
void InputSliceLogs(DWORD *logs, int count);

// The factor of input slice `index` in the recovery slice of `exponent`:
// (2^k)^exponent.
WORD RecoveryFactor(DWORD input_log, DWORD exponent);

// Words of work space SolveRecovery needs for `missing` unknowns.
DWORD RecoveryWorkWords(int missing);

// The missing input slices unknown[0..missing) are to be found from the
// recovery slices of exponents[0..available). Chooses `missing` of those
// slices whose equations are independent and inverts their matrix:
// chosen[r] is the index into exponents of equation r, and
// inverse[j * missing + r] the factor of equation r's right side in the
// missing slice j, the right side of equation r being its recovery slice
// plus every known input slice times its RecoveryFactor. Some choices give
// no solution (the code is not MDS): another is tried, and false comes only
// when no choice of `missing` of the slices has one, or available <
// missing. unknown holds slice indices (< kMaxInputSlices); work holds
// RecoveryWorkWords(missing) words.
bool SolveRecovery(const int *unknown, int missing, const DWORD *exponents, int available,
                   int *chosen, WORD *inverse, WORD *work);
