// The CRC-32 with VPCLMULQDQ: the folds of the PCLMULQDQ variant over two
// or four 128-bit lanes per register, four registers at once, 128 or 256
// bytes a step, the lanes then folded into one.
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/crc32_fold.hpp"

namespace {

#define GO_AVX2 GO_SIMD("avx2,vpclmulqdq,pclmul")
#define GO_AVX512 GO_SIMD("avx512f,vpclmulqdq,pclmul")

GO_AVX2 inline __m256i Load256(const BYTE *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

GO_AVX2 inline __m256i Fold256(__m256i bytes, __m256i next, __m256i k) {
  const __m256i low = _mm256_clmulepi64_epi128(bytes, k, 0x00);
  const __m256i high = _mm256_clmulepi64_epi128(bytes, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(low, high), next);
}

GO_AVX2 inline __m256i Pair256(ULONGLONG low, ULONGLONG high) {
  return _mm256_broadcastsi128_si256(FoldPair(low, high));
}

GO_AVX512 inline __m512i Load512(const BYTE *p) { return _mm512_loadu_si512(p); }

GO_AVX512 inline __m512i Fold512(__m512i bytes, __m512i next, __m512i k) {
  const __m512i low = _mm512_clmulepi64_epi128(bytes, k, 0x00);
  const __m512i high = _mm512_clmulepi64_epi128(bytes, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // a ^ b ^ c
}

GO_AVX512 inline __m512i Pair512(ULONGLONG low, ULONGLONG high) {
  const long long l = (long long)low, h = (long long)high;
  return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

// Lane n of four; the zeroing form, since the plain one and the cast start
// from an undefined register, of which GCC 12 warns.
#define LANE(z, n) _mm512_maskz_extracti32x4_epi32(0xF, z, n)

// The last bytes of a text folded to 128 bits: those of whole 16-byte
// blocks folded in, the rest by the 486 code.
GO_SIMD("sse2,pclmul") DWORD FinishCrc(__m128i x, const BYTE *p, DWORD length) {
  const __m128i k128 = FoldPair(kCrc32Fold.x160, kCrc32Fold.x96);
  for (; length >= 16; p += 16, length -= 16)
    x = Fold128(x, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), k128);
  return Crc32(~Reduce128(x), p, length);
}

}  // namespace

GO_AVX2 DWORD Crc32Vpclmul256(DWORD crc, const void *data, DWORD length) {
  if (length < 128) return Crc32Pclmul(crc, data, length);
  const BYTE *p = static_cast<const BYTE *>(data);
  __m256i y0 = _mm256_xor_si256(Load256(p), _mm256_zextsi128_si256(_mm_cvtsi32_si128((int)~crc)));
  __m256i y1 = Load256(p + 32), y2 = Load256(p + 64), y3 = Load256(p + 96);
  p += 128;
  length -= 128;
  const __m256i k1024 = Pair256(kCrc32Fold.x1056, kCrc32Fold.x992);
  for (; length >= 128; p += 128, length -= 128) {
    y0 = Fold256(y0, Load256(p), k1024);
    y1 = Fold256(y1, Load256(p + 32), k1024);
    y2 = Fold256(y2, Load256(p + 64), k1024);
    y3 = Fold256(y3, Load256(p + 96), k1024);
  }
  // Each lane 256 bits ahead into the next register's, then the two lanes.
  const __m256i k256 = Pair256(kCrc32Fold.x288, kCrc32Fold.x224);
  const __m256i y = Fold256(Fold256(Fold256(y0, y1, k256), y2, k256), y3, k256);
  const __m128i k128 = FoldPair(kCrc32Fold.x160, kCrc32Fold.x96);
  const __m128i x = Fold128(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1), k128);
  return FinishCrc(x, p, length);
}

GO_AVX512 DWORD Crc32Vpclmul512(DWORD crc, const void *data, DWORD length) {
  if (length < 256) return Crc32Vpclmul256(crc, data, length);
  const BYTE *p = static_cast<const BYTE *>(data);
  __m512i z0 = _mm512_xor_si512(Load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128((int)~crc)));
  __m512i z1 = Load512(p + 64), z2 = Load512(p + 128), z3 = Load512(p + 192);
  p += 256;
  length -= 256;
  const __m512i k2048 = Pair512(kCrc32Fold.x2080, kCrc32Fold.x2016);
  for (; length >= 256; p += 256, length -= 256) {
    z0 = Fold512(z0, Load512(p), k2048);
    z1 = Fold512(z1, Load512(p + 64), k2048);
    z2 = Fold512(z2, Load512(p + 128), k2048);
    z3 = Fold512(z3, Load512(p + 192), k2048);
  }
  const __m512i k512 = Pair512(kCrc32Fold.x544, kCrc32Fold.x480);
  __m512i z = Fold512(Fold512(Fold512(z0, z1, k512), z2, k512), z3, k512);
  for (; length >= 64; p += 64, length -= 64) z = Fold512(z, Load512(p), k512);
  const __m128i k128 = FoldPair(kCrc32Fold.x160, kCrc32Fold.x96);
  __m128i x = LANE(z, 0);
  x = Fold128(x, LANE(z, 1), k128);
  x = Fold128(x, LANE(z, 2), k128);
  x = Fold128(x, LANE(z, 3), k128);
  return FinishCrc(x, p, length);
}
