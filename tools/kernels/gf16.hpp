// The field of PAR2's recovery code: GF(2^16) with the polynomial
// x^16 + x^12 + x^3 + x + 1, in which 2 generates every nonzero element.
// Addition is XOR. Pure; the tables are made once at run time.
#pragma once

#include <windows.h>

// Makes the log and antilog tables, once: on one thread, before any other
// may use the field (the host thread does it before the workers start).
void MakeGf16Tables();

WORD Gf16Multiply(WORD a, WORD b);
// a must not be 0.
WORD Gf16Inverse(WORD a);
// 2 to the power n.
WORD Gf16Exp(DWORD n);
// The power n of 2 that a is; a must not be 0.
DWORD Gf16Log(WORD a);
// The 16 products of a factor with the powers of two 1, 2, ..., 0x8000:
// the columns of its bit matrix. Needs no tables.
void Gf16FactorColumns(WORD factor, WORD columns[16]);

// A product of many words by one factor: a word's low and high byte each
// looked up once, so the inner loop is two lookups and an XOR.
struct Gf16Factor {
  WORD low[256], high[256];
};
void MakeGf16Factor(WORD factor, Gf16Factor *table);
// out ^= factor * in, over `bytes` bytes (even) read as little-endian
// 16-bit words; in and out need no alignment.
void AddGf16Product(const Gf16Factor &factor, const void *in, void *out, DWORD bytes);

// out ^= in: the sum of two runs of words, `bytes` a multiple of 4.
void AddGf16Sum(const void *in, void *out, DWORD bytes);
// out ^= factor * in as AddGf16Product, the table made here: a factor of 0
// adds nothing and one of 1 the words themselves, which need no table.
// `bytes` even.
void AddGf16Multiple(WORD factor, const void *in, void *out, DWORD bytes);
