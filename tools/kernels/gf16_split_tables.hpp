// The split tables of a factor made with PSHUFB, for the kernels that look
// them up with it: each is a processor with SSSE3 at least, and inlines
// this into its own code.
#pragma once

#include <immintrin.h>

#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

// Entry n of a piece's table is the XOR of the columns whose bits n has:
// one PSHUFB per column picks the column's byte into the entries with its
// bit and zero (an index with its top bit set) into the others.
GO_SIMD("ssse3")
inline
    __attribute__((always_inline)) void MakeGf16SplitTables(WORD factor, Gf16SplitTables *tables) {
  WORD column[16];
  Gf16FactorColumns(factor, column);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(column));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + 8));
  // A piece's four columns as a register's first four words.
  const __m128i piece[4] = {low, _mm_srli_si128(low, 8), high, _mm_srli_si128(high, 8)};
  // The index of column j's low byte is 2j, of its high byte 2j + 1.
  const char z = (char)0x80;
  const __m128i pick[2][4] = {{_mm_setr_epi8(z, 0, z, 0, z, 0, z, 0, z, 0, z, 0, z, 0, z, 0),
                               _mm_setr_epi8(z, z, 2, 2, z, z, 2, 2, z, z, 2, 2, z, z, 2, 2),
                               _mm_setr_epi8(z, z, z, z, 4, 4, 4, 4, z, z, z, z, 4, 4, 4, 4),
                               _mm_setr_epi8(z, z, z, z, z, z, z, z, 6, 6, 6, 6, 6, 6, 6, 6)},
                              {_mm_setr_epi8(z, 1, z, 1, z, 1, z, 1, z, 1, z, 1, z, 1, z, 1),
                               _mm_setr_epi8(z, z, 3, 3, z, z, 3, 3, z, z, 3, 3, z, z, 3, 3),
                               _mm_setr_epi8(z, z, z, z, 5, 5, 5, 5, z, z, z, z, 5, 5, 5, 5),
                               _mm_setr_epi8(z, z, z, z, z, z, z, z, 7, 7, 7, 7, 7, 7, 7, 7)}};
  for (int p = 0; p < 4; ++p)
    for (int half = 0; half < 2; ++half) {
      __m128i entries = _mm_shuffle_epi8(piece[p], pick[half][0]);
      for (int bit = 1; bit < 4; ++bit)
        entries = _mm_xor_si128(entries, _mm_shuffle_epi8(piece[p], pick[half][bit]));
      _mm_storeu_si128(reinterpret_cast<__m128i *>(tables->table[2 * p + half]), entries);
    }
}
