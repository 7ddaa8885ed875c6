/*
 * Multiplies runs of GF(2^16) words by factors and XORs the products into output runs, 32 bytes a
 * step, by PSHUFB lookups; plain sums go 16 bytes a step. PrepareFactors turns each factor into
 * split tables, and AddProducts passes them with AddRow to the shared walk in blocks. AddRow
 * splits each input into low and high bytes, gathers the lookups of all inputs in one pair of
 * registers and interleaves the total into the output. The tables given to AddProducts must have
 * this kernel's layout.
 */
#include <immintrin.h>

#include "tools/kernels/gf16_split_tables.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_SSSE3 GO_SIMD("ssse3")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

// 16 words, 32 bytes, as two registers: their low bytes and their high
// bytes, since a PSHUFB table serves bytes of one kind.
struct Halves {
  __m128i lo, hi;
};

// The mask and the logical shift leave at most 255 in each word, so the saturating pack changes no
// value. Words 0x1234 and 0xABCD give 34, CD in lo and 12, AB in hi.
GO_SSSE3 GO_INLINE Halves Separate(const BYTE *p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16));
  const __m128i low = _mm_set1_epi16(0x00FF);
  return {_mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)),
          _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8))};
}

// Undoes Separate's order: the pack put the first 8 words' bytes in the low halves, so unpacklo
// rebuilds those words and unpackhi the last 8.
GO_SSSE3 GO_INLINE void Interleave(const Halves &sum, BYTE *p) {
  __m128i *out = reinterpret_cast<__m128i *>(p);
  _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(sum.lo, sum.hi)));
  _mm_storeu_si128(out + 1,
                   _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(sum.lo, sum.hi)));
}

// Each byte of n must be 0 to 15: PSHUFB gives zero for an index with its top bit set, which would
// drop that byte's product.
GO_SSSE3 GO_INLINE void AddPiece(const Gf16SplitTables &t, int piece, __m128i n, Halves &sum) {
  const __m128i *table = reinterpret_cast<const __m128i *>(t.table[2 * piece]);
  sum.lo = _mm_xor_si128(sum.lo, _mm_shuffle_epi8(_mm_loadu_si128(table), n));
  sum.hi = _mm_xor_si128(sum.hi, _mm_shuffle_epi8(_mm_loadu_si128(table + 1), n));
}

GO_SSSE3 GO_INLINE void AddProduct(const Gf16SplitTables &t, const Halves &in, Halves &sum) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  AddPiece(t, 0, _mm_and_si128(in.lo, nibble), sum);
  // SSE has no shift of single bytes, so the word shift drags in bits of the byte above and the
  // mask clears them: 0xABCD becomes 0x0ABC, then 0x0A0C.
  AddPiece(t, 1, _mm_and_si128(_mm_srli_epi16(in.lo, 4), nibble), sum);
  AddPiece(t, 2, _mm_and_si128(in.hi, nibble), sum);
  AddPiece(t, 3, _mm_and_si128(_mm_srli_epi16(in.hi, 4), nibble), sum);
}

// The steps of a run with one input, whose tables the compiler may keep
// in registers; the bytes done.
GO_SSSE3 DWORD AddRowOfOne(const Gf16SplitTables &t, const BYTE *in, BYTE *out, DWORD bytes) {
  DWORD c = 0;
  for (; bytes - c >= 32; c += 32) {
    Halves sum = {_mm_setzero_si128(), _mm_setzero_si128()};
    AddProduct(t, Separate(in + c), sum);
    Interleave(sum, out + c);
  }
  return c;
}

GO_SSSE3 GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                   DWORD at, BYTE *out, DWORD bytes) {
  const Gf16SplitTables *t = reinterpret_cast<const Gf16SplitTables *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  // With one input the helper does all the full steps, and the loop below finds fewer than 32
  // bytes left.
  DWORD c = inputs == 1 ? AddRowOfOne(t[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 32; c += 32) {
    Halves sum = {_mm_setzero_si128(), _mm_setzero_si128()};
    for (int i = 0; i < inputs; ++i) AddProduct(t[i], Separate(src[i] + c), sum);
    Interleave(sum, out + c);
  }
  if (c == bytes) return;
  // The last words, fewer than a step's, through a copy padded with zeros.
  const DWORD n = bytes - c;
  // Zero words have zero products, so the padding adds nothing. Each input overwrites the same n
  // bytes, which keeps the rest zero.
  BYTE chunk[32] = {};
  Halves sum = {_mm_setzero_si128(), _mm_setzero_si128()};
  for (int i = 0; i < inputs; ++i) {
    __builtin_memcpy(chunk, src[i] + c, n);
    AddProduct(t[i], Separate(chunk), sum);
  }
  // The inputs are already in sum, so the buffer can now take the output's bytes. Only n of them
  // go back, and nothing past the run is read or written.
  __builtin_memcpy(chunk, out + c, n);
  Interleave(sum, chunk);
  __builtin_memcpy(out + c, chunk, n);
}

GO_SSSE3 GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16SplitTables *tables = static_cast<Gf16SplitTables *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16SplitTables(factors[f], tables + f);
}

GO_SSSE3 GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16SplitTables), AddRow);
}

}  // namespace

GO_SSSE3 GO_SIMD_ENTRY void AddGf16SumSse2(const void *in, void *out, DWORD bytes) {
  const BYTE *src = static_cast<const BYTE *>(in);
  BYTE *dst = static_cast<BYTE *>(out);
  for (; bytes >= 16; src += 16, dst += 16, bytes -= 16) {
    __m128i *d = reinterpret_cast<__m128i *>(dst);
    _mm_storeu_si128(d, _mm_xor_si128(_mm_loadu_si128(d),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(src))));
  }
  // The rest goes by double words: of 30 bytes, one step of 16 and three of 4 are done and 2 stay
  // as they were.
  for (; bytes >= 4; src += 4, dst += 4, bytes -= 4) {
    DWORD a, b;
    __builtin_memcpy(&a, src, 4);
    __builtin_memcpy(&b, dst, 4);
    a ^= b;
    __builtin_memcpy(dst, &a, 4);
  }
}

const Gf16Kernel kGf16KernelSsse3 = {"ssse3", sizeof(Gf16SplitTables), PrepareFactors, AddProducts,
                                     AddGf16SumSse2};
