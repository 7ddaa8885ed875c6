#include <immintrin.h>

#include "tools/kernels/gf16_matrices.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_GFNI_AVX512 GO_SIMD("gfni,avx512bw")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

// A 128-bit lane in all four (the plain intrinsic leaves GCC 12 warning
// about the register it starts from).
GO_GFNI_AVX512 GO_INLINE __m512i Lanes(__m128i lane) {
  return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), (__mmask16)-1, lane);
}

// The first n bytes of 64, n <= 64, for the last step of a run, whose
// masked loads and stores touch nothing past it. From a table: a 64-bit
// shift in 32-bit code would go through memory in halves.
const BYTE kFirstBytes[128] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

GO_GFNI_AVX512 GO_INLINE __mmask64 Mask(DWORD n) {
  return _mm512_movepi8_mask(_mm512_loadu_si512(kFirstBytes + 64 - n));
}

GO_GFNI_AVX512 GO_INLINE __m512i Matrices(const BYTE *m) {
  return Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m)));
}

// Each lane's words as its low bytes, then its high bytes; and back.
GO_GFNI_AVX512 GO_INLINE __m512i Separate(__m512i words) {
  const __m512i order = Lanes(_mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
  return _mm512_shuffle_epi8(words, order);
}
GO_GFNI_AVX512 GO_INLINE __m512i Interleave(__m512i a) {
  const __m512i order = Lanes(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
  return _mm512_shuffle_epi8(a, order);
}

GO_GFNI_AVX512 GO_INLINE void AddProduct(const Gf16Matrices &m, __m512i in, __m512i &ad,
                                         __m512i &cb) {
  ad = _mm512_xor_si512(ad, _mm512_gf2p8affine_epi64_epi8(in, Matrices(m.ad), 0));
  cb = _mm512_xor_si512(cb, _mm512_gf2p8affine_epi64_epi8(in, Matrices(m.cb), 0));
}

GO_GFNI_AVX512 GO_INLINE __m512i Sum(__m512i ad, __m512i cb) {
  const __m512i swapped =
      _mm512_mask_shuffle_epi32(_mm512_setzero_si512(), (__mmask16)-1, cb, _MM_PERM_BADC);
  return Interleave(_mm512_xor_si512(ad, swapped));
}

// The steps of a run with one input, whose matrices stay in registers;
// the bytes done.
GO_GFNI_AVX512 DWORD AddRowOfOne(const Gf16Matrices &m, const BYTE *in, BYTE *out, DWORD bytes) {
  const __m512i ad = Matrices(m.ad), cb = Matrices(m.cb);
  DWORD c = 0;
  for (; bytes - c >= 64; c += 64) {
    const __m512i x = Separate(_mm512_loadu_si512(in + c));
    const __m512i sum =
        Sum(_mm512_gf2p8affine_epi64_epi8(x, ad, 0), _mm512_gf2p8affine_epi64_epi8(x, cb, 0));
    _mm512_storeu_si512(out + c, _mm512_xor_si512(_mm512_loadu_si512(out + c), sum));
  }
  return c;
}

GO_GFNI_AVX512 GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                         DWORD at, BYTE *out, DWORD bytes) {
  const Gf16Matrices *m = reinterpret_cast<const Gf16Matrices *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  DWORD c = inputs == 1 ? AddRowOfOne(m[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 64; c += 64) {
    __m512i ad = _mm512_setzero_si512(), cb = _mm512_setzero_si512();
    for (int i = 0; i < inputs; ++i)
      AddProduct(m[i], Separate(_mm512_loadu_si512(src[i] + c)), ad, cb);
    _mm512_storeu_si512(out + c, _mm512_xor_si512(_mm512_loadu_si512(out + c), Sum(ad, cb)));
  }
  if (c == bytes) return;
  const __mmask64 mask = Mask(bytes - c);
  __m512i ad = _mm512_setzero_si512(), cb = _mm512_setzero_si512();
  for (int i = 0; i < inputs; ++i)
    AddProduct(m[i], Separate(_mm512_maskz_loadu_epi8(mask, src[i] + c)), ad, cb);
  _mm512_mask_storeu_epi8(out + c, mask,
                          _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, out + c), Sum(ad, cb)));
}

GO_GFNI_AVX512 GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16Matrices *matrices = static_cast<Gf16Matrices *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16Matrices(factors[f], matrices + f);
}

GO_GFNI_AVX512 GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16Matrices), AddRow);
}

}  // namespace

const Gf16Kernel kGf16KernelGfniAvx512 = {"gfni-avx512", sizeof(Gf16Matrices), PrepareFactors,
                                          AddProducts, AddGf16SumAvx512};
