// The CRC-32 with PCLMULQDQ: four 128-bit lanes folded 512 bits ahead at a
// time, so that four products are under way at once, then folded into one.
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/crc32_fold.hpp"

namespace {

GO_SIMD("sse2,pclmul") inline __m128i Load(const BYTE *p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

}  // namespace

GO_SIMD("sse2,pclmul") DWORD Crc32Pclmul(DWORD crc, const void *data, DWORD length) {
  if (length < kCrc32FoldMinimum) return Crc32(crc, data, length);
  const BYTE *p = static_cast<const BYTE *>(data);
  // The register, inverted as the CRC begins, goes into the first bytes.
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128((int)~crc));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  length -= 64;
  const __m128i k512 = FoldPair(kCrc32Fold.x544, kCrc32Fold.x480);
  for (; length >= 64; p += 64, length -= 64) {
    x0 = Fold128(x0, Load(p), k512);
    x1 = Fold128(x1, Load(p + 16), k512);
    x2 = Fold128(x2, Load(p + 32), k512);
    x3 = Fold128(x3, Load(p + 48), k512);
  }
  const __m128i k128 = FoldPair(kCrc32Fold.x160, kCrc32Fold.x96);
  __m128i x = Fold128(Fold128(Fold128(x0, x1, k128), x2, k128), x3, k128);
  for (; length >= 16; p += 16, length -= 16) x = Fold128(x, Load(p), k128);
  return Crc32(~Reduce128(x), p, length);
}
