#include <immintrin.h>

#include "tools/kernels/gf16_matrices.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_GFNI GO_SIMD("gfni,ssse3")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

GO_GFNI GO_INLINE __m128i Load(const void *p) {
  return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

// A lane's words as its low bytes, then its high bytes; and back.
GO_GFNI GO_INLINE __m128i Separate(const BYTE *p) {
  return _mm_shuffle_epi8(Load(p),
                          _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
}
GO_GFNI GO_INLINE __m128i Interleave(__m128i a) {
  return _mm_shuffle_epi8(a, _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
}

GO_GFNI GO_INLINE void AddProduct(const Gf16Matrices &m, __m128i in, __m128i &ad, __m128i &cb) {
  ad = _mm_xor_si128(ad, _mm_gf2p8affine_epi64_epi8(in, Load(m.ad), 0));
  cb = _mm_xor_si128(cb, _mm_gf2p8affine_epi64_epi8(in, Load(m.cb), 0));
}

GO_GFNI GO_INLINE void AddTo(BYTE *p, __m128i ad, __m128i cb) {
  const __m128i sum = Interleave(_mm_xor_si128(ad, _mm_shuffle_epi32(cb, 0x4E)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_xor_si128(Load(p), sum));
}

// The steps of a run with one input, whose matrices stay in registers;
// the bytes done.
GO_GFNI DWORD AddRowOfOne(const Gf16Matrices &m, const BYTE *in, BYTE *out, DWORD bytes) {
  const __m128i ad = Load(m.ad), cb = Load(m.cb);
  DWORD c = 0;
  for (; bytes - c >= 16; c += 16) {
    const __m128i x = Separate(in + c);
    AddTo(out + c, _mm_gf2p8affine_epi64_epi8(x, ad, 0), _mm_gf2p8affine_epi64_epi8(x, cb, 0));
  }
  return c;
}

GO_GFNI GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                  DWORD at, BYTE *out, DWORD bytes) {
  const Gf16Matrices *m = reinterpret_cast<const Gf16Matrices *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  DWORD c = inputs == 1 ? AddRowOfOne(m[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 16; c += 16) {
    __m128i ad = _mm_setzero_si128(), cb = _mm_setzero_si128();
    for (int i = 0; i < inputs; ++i) AddProduct(m[i], Separate(src[i] + c), ad, cb);
    AddTo(out + c, ad, cb);
  }
  if (c == bytes) return;
  // The last words, fewer than a step's, through a copy padded with zeros.
  const DWORD n = bytes - c;
  BYTE chunk[16] = {};
  __m128i ad = _mm_setzero_si128(), cb = _mm_setzero_si128();
  for (int i = 0; i < inputs; ++i) {
    __builtin_memcpy(chunk, src[i] + c, n);
    AddProduct(m[i], Separate(chunk), ad, cb);
  }
  __builtin_memcpy(chunk, out + c, n);
  AddTo(chunk, ad, cb);
  __builtin_memcpy(out + c, chunk, n);
}

GO_GFNI GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16Matrices *matrices = static_cast<Gf16Matrices *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16Matrices(factors[f], matrices + f);
}

GO_GFNI GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16Matrices), AddRow);
}

}  // namespace

const Gf16Kernel kGf16KernelGfni = {"gfni", sizeof(Gf16Matrices), PrepareFactors, AddProducts,
                                    AddGf16SumSse2};
