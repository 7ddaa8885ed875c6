/*
 * Multiplies runs of 16-bit words by GF(2^16) factors and XORs the products into the outputs, 64
 * bytes a step, with byte shuffles serving as 16-entry lookups. PrepareFactors must first turn the
 * factors into split tables; AddProducts then lets AddGf16ProductsInBlocks call AddRow for each
 * block, output and group of inputs. A step gathers the products of all its inputs in one pair of
 * registers, so the output is loaded and stored once however many inputs there are.
 */
#include <immintrin.h>

#include "tools/kernels/gf16_split_tables.hpp"
#include "tools/kernels/gf16_variant.hpp"
#include "tools/kernels/simd.hpp"

#define GO_AVX2 GO_SIMD("avx2")
#define GO_INLINE inline __attribute__((always_inline))

namespace {

// 32 words, 64 bytes, as their low bytes and their high bytes, each
// 128-bit lane on its own as PSHUFB works.
struct Halves {
  // The lower lane holds words 0-7 and 16-23, the upper 8-15 and 24-31, as packing within lanes
  // leaves them.
  __m256i lo, hi;
};

GO_AVX2 GO_INLINE Halves Separate(const BYTE *p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
  const __m256i low = _mm256_set1_epi16(0x00FF);
  // The pack saturates signed words, so the high bytes must be cleared first: 0x1234 unmasked
  // would become 0xFF, not 0x34.
  return {_mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
          _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8))};
}

// Unpacking within lanes exactly undoes the order Separate left: the low halves give words 0-15,
// the high halves words 16-31, with no permute across lanes.
GO_AVX2 GO_INLINE void Interleave(const Halves &sum, BYTE *p) {
  __m256i *out = reinterpret_cast<__m256i *>(p);
  _mm256_storeu_si256(
      out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(sum.lo, sum.hi)));
  _mm256_storeu_si256(
      out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(sum.lo, sum.hi)));
}

GO_AVX2 GO_INLINE __m256i Table(const BYTE *table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(table)));
}

// Looks up one nibble of every word: table 2 * piece gives the product's low byte, the one after
// it the high byte. Each byte of n must be below 16.
GO_AVX2 GO_INLINE void AddPiece(const Gf16SplitTables &t, int piece, __m256i n, Halves &sum) {
  sum.lo = _mm256_xor_si256(sum.lo, _mm256_shuffle_epi8(Table(t.table[2 * piece]), n));
  sum.hi = _mm256_xor_si256(sum.hi, _mm256_shuffle_epi8(Table(t.table[2 * piece + 1]), n));
}

// Multiplication distributes over XOR, so 0x1234 is looked up as the nibbles 4, 3, 2 and 1, pieces
// 0 to 3, and the results XORed.
GO_AVX2 GO_INLINE void AddProduct(const Gf16SplitTables &t, const Halves &in, Halves &sum) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  AddPiece(t, 0, _mm256_and_si256(in.lo, nibble), sum);
  // AVX2 has no shift of single bytes; the mask drops the bits that the word shift brings in from
  // the neighbouring byte.
  AddPiece(t, 1, _mm256_and_si256(_mm256_srli_epi16(in.lo, 4), nibble), sum);
  AddPiece(t, 2, _mm256_and_si256(in.hi, nibble), sum);
  AddPiece(t, 3, _mm256_and_si256(_mm256_srli_epi16(in.hi, 4), nibble), sum);
}

// The steps of a run with one input, whose tables the compiler may keep
// in registers; the bytes done.
GO_AVX2 DWORD AddRowOfOne(const Gf16SplitTables &t, const BYTE *in, BYTE *out, DWORD bytes) {
  DWORD c = 0;
  // c never passes bytes, so the unsigned difference cannot wrap. Of 130 bytes this does 128 and
  // leaves 2 to AddRow.
  for (; bytes - c >= 64; c += 64) {
    Halves sum = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    AddProduct(t, Separate(in + c), sum);
    Interleave(sum, out + c);
  }
  return c;
}

GO_AVX2 GO_SIMD_ENTRY void AddRow(const BYTE *factors, const void *const *in, int inputs,
                                  DWORD at, BYTE *out, DWORD bytes) {
  const Gf16SplitTables *t = reinterpret_cast<const Gf16SplitTables *>(factors);
  // Read from the caller's array, each input's place would be loaded again
  // after every store to the output, which costs a third of the speed.
  const BYTE *src[kGf16RowInputs];
  // Only the inputs move by `at`: the caller has already advanced out to the block. inputs must
  // not exceed kGf16RowInputs, the size of src.
  for (int i = 0; i < inputs; ++i) src[i] = static_cast<const BYTE *>(in[i]) + at;
  DWORD c = inputs == 1 ? AddRowOfOne(t[0], src[0], out, bytes) : 0;
  for (; bytes - c >= 64; c += 64) {
    Halves sum = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int i = 0; i < inputs; ++i) AddProduct(t[i], Separate(src[i] + c), sum);
    Interleave(sum, out + c);
  }
  if (c == bytes) return;
  // The last words, fewer than a step's, through a copy padded with zeros.
  const DWORD n = bytes - c;
  BYTE chunk[64] = {};
  Halves sum = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  for (int i = 0; i < inputs; ++i) {
    // Each input overwrites the same n bytes, so the padding stays zero and adds nothing to the
    // sum.
    __builtin_memcpy(chunk, src[i] + c, n);
    AddProduct(t[i], Separate(chunk), sum);
  }
  __builtin_memcpy(chunk, out + c, n);
  Interleave(sum, chunk);
  // Only n bytes go back, so nothing past the run is written.
  __builtin_memcpy(out + c, chunk, n);
}

GO_AVX2 GO_SIMD_ENTRY void PrepareFactors(const WORD *factors, DWORD count, void *prepared) {
  Gf16SplitTables *tables = static_cast<Gf16SplitTables *>(prepared);
  for (DWORD f = 0; f < count; ++f) MakeGf16SplitTables(factors[f], tables + f);
}

GO_AVX2 GO_SIMD_ENTRY void AddProducts(const Gf16Products &job) {
  AddGf16ProductsInBlocks(job, sizeof(Gf16SplitTables), AddRow);
}

}  // namespace

// Serves the kernel with GFNI on YMM as well. Of 47 bytes, 32 go in one step and 12 as three
// DWORDs; the last 3 stay as they were.
GO_AVX2 GO_SIMD_ENTRY void AddGf16SumAvx2(const void *in, void *out, DWORD bytes) {
  const BYTE *src = static_cast<const BYTE *>(in);
  BYTE *dst = static_cast<BYTE *>(out);
  for (; bytes >= 32; src += 32, dst += 32, bytes -= 32) {
    __m256i *d = reinterpret_cast<__m256i *>(dst);
    _mm256_storeu_si256(
        d, _mm256_xor_si256(_mm256_loadu_si256(d),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src))));
  }
  for (; bytes >= 4; src += 4, dst += 4, bytes -= 4) {
    DWORD a, b;
    __builtin_memcpy(&a, src, 4);
    __builtin_memcpy(&b, dst, 4);
    a ^= b;
    __builtin_memcpy(dst, &a, 4);
  }
}

const Gf16Kernel kGf16KernelAvx2 = {"avx2", sizeof(Gf16SplitTables), PrepareFactors, AddProducts,
                                    AddGf16SumAvx2};
