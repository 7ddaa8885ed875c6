/*
 * Adds products of 16-bit words by GF(2^16) factors to the outputs, 32 bytes a step, applying each
 * factor as 8x8 bit matrices through the GFNI affine instruction. PrepareFactors makes the
 * matrices, and AddProducts hands AddRow to AddGf16ProductsInBlocks, which walks the blocks and
 * outputs. Inputs are gathered in two sums, ad and cb, which AddTo joins and XORs into the output
 * at the end of a step.
 */
#include <immintrin.h>

#include "tools/kernels/gf16_matrices.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_GFNI_AVX2 GO_SIMD("gfni,avx2")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

GO_GFNI_AVX2 GO_INLINE __m256i Load(const void *p) {
  return _mm256_loadu_si256(static_cast<const __m256i *>(p));
}

// Both lanes get the same pair of matrices, 16 bytes, since each lane holds words laid out alike.
GO_GFNI_AVX2 GO_INLINE __m256i Matrices(const BYTE *m) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m)));
}

// Each lane's words as its low bytes, then its high bytes; and back.
GO_GFNI_AVX2 GO_INLINE __m256i Separate(const BYTE *p) {
  return _mm256_shuffle_epi8(
      Load(p), _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8,
                                10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
}
// The indices repeat for the upper lane because the shuffle cannot cross lanes.
GO_GFNI_AVX2 GO_INLINE __m256i Interleave(__m256i a) {
  return _mm256_shuffle_epi8(
      a, _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10,
                          3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
}

// The affine instruction pairs each 8 bytes of input with the matrix in the same 8 bytes. The
// first matrix of a pair thus meets the words' low bytes, the second their high bytes.
GO_GFNI_AVX2 GO_INLINE void AddProduct(const Gf16Matrices &m, __m256i in, __m256i &ad,
                                       __m256i &cb) {
  // The last argument is a constant XORed into the result; it must be 0 for a zero word to give a
  // zero product.
  ad = _mm256_xor_si256(ad, _mm256_gf2p8affine_epi64_epi8(in, Matrices(m.ad), 0));
  cb = _mm256_xor_si256(cb, _mm256_gf2p8affine_epi64_epi8(in, Matrices(m.cb), 0));
}

GO_GFNI_AVX2 GO_INLINE void AddTo(BYTE *p, __m256i ad, __m256i cb) {
  // In ad each result already lies in its own half of the lane; in cb low bytes have produced high
  // ones and the reverse. 0x4E swaps the halves of each lane to line them up. Doing it here costs
  // one swap a step, not one for each input.
  const __m256i sum = Interleave(_mm256_xor_si256(ad, _mm256_shuffle_epi32(cb, 0x4E)));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_xor_si256(Load(p), sum));
}

// The steps of a run with one input, whose matrices stay in registers;
// the bytes done.
GO_GFNI_AVX2 DWORD AddRowOfOne(const Gf16Matrices &m, const BYTE *in, BYTE *out, DWORD bytes) {
  const __m256i ad = Matrices(m.ad), cb = Matrices(m.cb);
  DWORD c = 0;
  // Stops at the last whole step: of 70 bytes it does 64, and AddRow finishes the other 6.
  for (; bytes - c >= 32; c += 32) {
    const __m256i x = Separate(in + c);
    AddTo(out + c, _mm256_gf2p8affine_epi64_epi8(x, ad, 0),
          _mm256_gf2p8affine_epi64_epi8(x, cb, 0));
  }
  return c;
}

GO_GFNI_AVX2 GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                       DWORD at, BYTE *out, DWORD bytes) {
  const Gf16Matrices *m = reinterpret_cast<const Gf16Matrices *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  // With one input the loop below then finds less than a step left and does not run.
  DWORD c = inputs == 1 ? AddRowOfOne(m[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 32; c += 32) {
    __m256i ad = _mm256_setzero_si256(), cb = _mm256_setzero_si256();
    for (int i = 0; i < inputs; ++i) AddProduct(m[i], Separate(src[i] + c), ad, cb);
    AddTo(out + c, ad, cb);
  }
  if (c == bytes) return;
  // The last words, fewer than a step's, through a copy padded with zeros.
  const DWORD n = bytes - c;
  BYTE chunk[32] = {};
  __m256i ad = _mm256_setzero_si256(), cb = _mm256_setzero_si256();
  for (int i = 0; i < inputs; ++i) {
    __builtin_memcpy(chunk, src[i] + c, n);
    // Zero padding gives zero products, so the bytes past n do not disturb the sum.
    AddProduct(m[i], Separate(chunk), ad, cb);
  }
  // The buffer now takes the output's own bytes, for AddTo to work on a full 32 without reaching
  // past the run.
  __builtin_memcpy(chunk, out + c, n);
  AddTo(chunk, ad, cb);
  __builtin_memcpy(out + c, chunk, n);
}

// prepared needs room for count matrices. They keep the order of factors, and
// AddGf16ProductsInBlocks expects input i of output o at index o * inputs + i.
GO_GFNI_AVX2 GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16Matrices *matrices = static_cast<Gf16Matrices *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16Matrices(factors[f], matrices + f);
}

GO_GFNI_AVX2 GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16Matrices), AddRow);
}

}  // namespace

// Factors prepared here are matrices, not split tables, so they work only with an AddProducts that
// reads Gf16Matrices. The plain sum involves no factor and is shared with the AVX2 kernel.
const Gf16Kernel kGf16KernelGfniAvx2 = {"gfni-avx2", sizeof(Gf16Matrices), PrepareFactors,
                                        AddProducts, AddGf16SumAvx2};
