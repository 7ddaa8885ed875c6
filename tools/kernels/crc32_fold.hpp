// What the CRC-32 variants with carry-less products share: their constants
// and their 128-bit steps. The bytes are folded forward, 128 bits at a time,
// by products with x^n mod P, and the last 128 bits reduced to the CRC's
// 32 with a Barrett step. The CRC is reflected (the first byte's low bit is
// the highest power), so a 64-bit half of a register holds x^63 in bit 0,
// and a carry-less product of two such halves comes out one place short:
// the constants x^n mod P are kept reflected and moved up one bit, 33 bits
// in all, which makes up for it.
#pragma once

#include <windows.h>

#include <immintrin.h>

#include "tools/kernels/simd.hpp"

// x^n mod P, reflected and moved up a bit, for the folds the variants make:
// 128 bits ahead by x^(128+32) (the low half) and x^(128-32) (the high);
// 256, 512, 1024 and 2048 bits ahead likewise. x^64 and floor(x^64 / P), with P
// itself, reduce the last 128 bits.
struct Crc32FoldConstants {
  ULONGLONG x160, x96;
  ULONGLONG x288, x224;
  ULONGLONG x544, x480;
  ULONGLONG x1056, x992;
  ULONGLONG x2080, x2016;
  ULONGLONG x64;
  ULONGLONG quotient;    // floor(x^64 / P), 33 bits reflected
  ULONGLONG polynomial;  // P, 33 bits reflected
};
constexpr Crc32FoldConstants kCrc32Fold = {
    0x1751997d0ull, 0x0ccaa009eull, 0x0f1da05aaull, 0x15a546366ull,
    0x154442bd4ull, 0x1c6e41596ull,
    0x1e88ef372ull, 0x14a7fe880ull, 0x11542778aull, 0x1322d1430ull,
    0x163cd6124ull, 0x1f7011641ull, 0x1db710641ull,
};

// Below this many bytes a call is left to the 486 code, whose tables make
// a short text cheaper than setting up the folds.
enum : DWORD { kCrc32FoldMinimum = 64 };

// The constants of one fold: the low half's for the low half of the bytes
// folded, the high's for the high.
GO_SIMD("sse2,pclmul") inline __m128i FoldPair(ULONGLONG low, ULONGLONG high) {
  return _mm_set_epi64x((long long)high, (long long)low);
}

// `bytes` moved ahead by the distance of `k` and added to `next`.
GO_SIMD("sse2,pclmul") inline __m128i Fold128(__m128i bytes, __m128i next, __m128i k) {
  const __m128i low = _mm_clmulepi64_si128(bytes, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(bytes, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC register (reflected, not inverted) of the last 128 bits, into
// which all before them are folded.
GO_SIMD("sse2,pclmul") inline DWORD Reduce128(__m128i bytes) {
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  const __m128i k = FoldPair(kCrc32Fold.x96, kCrc32Fold.x64);
  const __m128i barrett = FoldPair(kCrc32Fold.quotient, kCrc32Fold.polynomial);
  // 128 bits times x^32 to 96: the low half moves ahead past the high.
  __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(bytes, k, 0x00), _mm_srli_si128(bytes, 8));
  // 96 to 64: the lowest 32 bits move ahead past the rest.
  r = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(r, low32), k, 0x10), _mm_srli_si128(r, 4));
  // 64 to 32: the quotient by P from its top half, and the remainder.
  const __m128i top = _mm_and_si128(r, low32);
  const __m128i q = _mm_and_si128(_mm_clmulepi64_si128(top, barrett, 0x00), low32);
  r = _mm_xor_si128(r, _mm_clmulepi64_si128(q, barrett, 0x10));
  return (DWORD)_mm_cvtsi128_si32(_mm_srli_si128(r, 4));
}

// The variants, each the CRC of Crc32 exactly; run each only where the
// kernels' choice says it may.
DWORD Crc32Pclmul(DWORD crc, const void *data, DWORD length);      // SSE2, PCLMULQDQ
DWORD Crc32Vpclmul256(DWORD crc, const void *data, DWORD length);  // AVX2, VPCLMULQDQ
DWORD Crc32Vpclmul512(DWORD crc, const void *data, DWORD length);  // AVX-512F, VPCLMULQDQ
