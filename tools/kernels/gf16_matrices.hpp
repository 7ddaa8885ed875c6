// The bit matrices of a factor made with GF2P8AFFINEQB, for the kernels
// that apply them with it: each inlines this into its own code.
#pragma once

#include <immintrin.h>

#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

// Each 8x8 block comes from the columns of the factor's matrix, the
// products with single bits, by a transposition, which is itself an affine
// step: applied to the byte 1 << (7 - k), a matrix whose row 7 - i is
// column i gives row k of the block.
GO_SIMD("gfni,ssse3")
inline __attribute__((always_inline)) void MakeGf16Matrices(WORD factor, Gf16Matrices *matrices) {
  WORD column[16];
  Gf16FactorColumns(factor, column);
  const __m128i units = _mm_set1_epi64x(0x0102040810204080ll);
  // The columns' low bytes, last first, then their high bytes.
  const __m128i reverse = _mm_setr_epi8(14, 12, 10, 8, 6, 4, 2, 0, 15, 13, 11, 9, 7, 5, 3, 1);
  const __m128i of_low = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(column)), reverse);  // A's, C's
  const __m128i of_high = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + 8)), reverse);  // B's, D's
  const __m128i ad = _mm_unpacklo_epi64(of_low, _mm_srli_si128(of_high, 8));
  const __m128i cb = _mm_unpacklo_epi64(_mm_srli_si128(of_low, 8), of_high);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(matrices->ad),
                   _mm_gf2p8affine_epi64_epi8(units, ad, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(matrices->cb),
                   _mm_gf2p8affine_epi64_epi8(units, cb, 0));
}
