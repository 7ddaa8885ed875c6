#include <immintrin.h>

#include "tools/kernels/gf16_split_tables.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_AVX512 GO_SIMD("avx512bw")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

// A 128-bit lane in all four (the plain intrinsic leaves GCC 12 warning
// about the register it starts from).
GO_AVX512 GO_INLINE __m512i Lanes(__m128i lane) {
  return _mm512_mask_broadcast_i32x4(_mm512_setzero_si512(), (__mmask16)-1, lane);
}

// 64 words, 128 bytes, as their low bytes and their high bytes, each
// 128-bit lane on its own as PSHUFB works.
struct Halves {
  __m512i lo, hi;
};

// The first n bytes of 64, n <= 64, for the last step of a run, whose
// masked loads and stores touch nothing past it. From a table: a 64-bit
// shift in 32-bit code would go through memory in halves.
const BYTE kFirstBytes[128] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

GO_AVX512 GO_INLINE __mmask64 Mask(DWORD n) {
  return _mm512_movepi8_mask(_mm512_loadu_si512(kFirstBytes + 64 - n));
}

GO_AVX512 GO_INLINE Halves Separate(__m512i a, __m512i b) {
  const __m512i low = _mm512_set1_epi16(0x00FF);
  return {_mm512_packus_epi16(_mm512_and_si512(a, low), _mm512_and_si512(b, low)),
          _mm512_packus_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8))};
}

GO_AVX512 GO_INLINE __m512i Table(const BYTE *table) {
  return Lanes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table)));
}

GO_AVX512 GO_INLINE __m512i Xor3(__m512i a, __m512i b, __m512i c) {
  return _mm512_ternarylogic_epi64(a, b, c, 0x96);
}

GO_AVX512 GO_INLINE void AddProduct(const Gf16SplitTables &t, const Halves &in, Halves &sum) {
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i n0 = _mm512_and_si512(in.lo, nibble);
  const __m512i n1 = _mm512_and_si512(_mm512_srli_epi16(in.lo, 4), nibble);
  sum.lo = Xor3(sum.lo, _mm512_shuffle_epi8(Table(t.table[0]), n0),
                _mm512_shuffle_epi8(Table(t.table[2]), n1));
  sum.hi = Xor3(sum.hi, _mm512_shuffle_epi8(Table(t.table[1]), n0),
                _mm512_shuffle_epi8(Table(t.table[3]), n1));
  const __m512i n2 = _mm512_and_si512(in.hi, nibble);
  const __m512i n3 = _mm512_and_si512(_mm512_srli_epi16(in.hi, 4), nibble);
  sum.lo = Xor3(sum.lo, _mm512_shuffle_epi8(Table(t.table[4]), n2),
                _mm512_shuffle_epi8(Table(t.table[6]), n3));
  sum.hi = Xor3(sum.hi, _mm512_shuffle_epi8(Table(t.table[5]), n2),
                _mm512_shuffle_epi8(Table(t.table[7]), n3));
}

GO_AVX512 GO_INLINE Halves Load(const BYTE *p) {
  return Separate(_mm512_loadu_si512(p), _mm512_loadu_si512(p + 64));
}

GO_AVX512 GO_INLINE void AddTo(BYTE *p, const Halves &sum) {
  _mm512_storeu_si512(
      p, _mm512_xor_si512(_mm512_loadu_si512(p), _mm512_unpacklo_epi8(sum.lo, sum.hi)));
  _mm512_storeu_si512(
      p + 64, _mm512_xor_si512(_mm512_loadu_si512(p + 64), _mm512_unpackhi_epi8(sum.lo, sum.hi)));
}

// The steps of a run with one input, whose tables the compiler may keep
// in registers; the bytes done.
GO_AVX512 DWORD AddRowOfOne(const Gf16SplitTables &t, const BYTE *in, BYTE *out, DWORD bytes) {
  DWORD c = 0;
  for (; bytes - c >= 128; c += 128) {
    Halves sum = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    AddProduct(t, Load(in + c), sum);
    AddTo(out + c, sum);
  }
  return c;
}

GO_AVX512 GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                    DWORD at, BYTE *out, DWORD bytes) {
  const Gf16SplitTables *t = reinterpret_cast<const Gf16SplitTables *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  DWORD c = inputs == 1 ? AddRowOfOne(t[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 128; c += 128) {
    Halves sum = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    for (int i = 0; i < inputs; ++i) AddProduct(t[i], Load(src[i] + c), sum);
    AddTo(out + c, sum);
  }
  if (c == bytes) return;
  const DWORD n = bytes - c;
  const __mmask64 first = Mask(n < 64 ? n : 64), second = Mask(n > 64 ? n - 64 : 0);
  Halves sum = {_mm512_setzero_si512(), _mm512_setzero_si512()};
  for (int i = 0; i < inputs; ++i)
    AddProduct(t[i],
               Separate(_mm512_maskz_loadu_epi8(first, src[i] + c),
                        _mm512_maskz_loadu_epi8(second, src[i] + c + 64)),
               sum);
  BYTE *p = out + c;
  _mm512_mask_storeu_epi8(
      p, first,
      _mm512_xor_si512(_mm512_maskz_loadu_epi8(first, p), _mm512_unpacklo_epi8(sum.lo, sum.hi)));
  _mm512_mask_storeu_epi8(p + 64, second,
                          _mm512_xor_si512(_mm512_maskz_loadu_epi8(second, p + 64),
                                           _mm512_unpackhi_epi8(sum.lo, sum.hi)));
}

GO_AVX512 GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16SplitTables *tables = static_cast<Gf16SplitTables *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16SplitTables(factors[f], tables + f);
}

GO_AVX512 GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16SplitTables), AddRow);
}

}  // namespace

GO_AVX512 GO_SIMD_ENTRY void AddGf16SumAvx512(const void *in, void *out, DWORD bytes) {
  const BYTE *src = static_cast<const BYTE *>(in);
  BYTE *dst = static_cast<BYTE *>(out);
  bytes &= ~3u;  // as the 486 adds whole DWORDs alone
  for (; bytes >= 64; src += 64, dst += 64, bytes -= 64)
    _mm512_storeu_si512(dst, _mm512_xor_si512(_mm512_loadu_si512(dst), _mm512_loadu_si512(src)));
  const __mmask64 mask = Mask(bytes);
  _mm512_mask_storeu_epi8(
      dst, mask,
      _mm512_xor_si512(_mm512_maskz_loadu_epi8(mask, dst), _mm512_maskz_loadu_epi8(mask, src)));
}

const Gf16Kernel kGf16KernelAvx512 = {"avx512bw", sizeof(Gf16SplitTables), PrepareFactors,
                                      AddProducts, AddGf16SumAvx512};
