// MD5 of eight messages at once in the lanes of the YMM registers.
#include <immintrin.h>

#include "tools/kernels/md5_vector.hpp"
#include "tools/kernels/simd.hpp"

#define HELPER GO_SIMD("avx2") inline __attribute__((always_inline))

namespace {

typedef __m256i V;

// Lanes k and k + 4 share r[k], in the low and the high 128 bits: the
// instructions that interleave words work within each half, so one
// transposition of four rows serves both halves, and 32-bit mode's eight
// registers suffice for it. Word j of lane k, for k = 0..7, ends in
// element k of r[j].
HELPER V LoadPair(const BYTE *low, const BYTE *high) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high));
  return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

HELPER void Transpose(V r[4]) {
  const V t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpacklo_epi32(r[2], r[3]);
  const V t2 = _mm256_unpackhi_epi32(r[0], r[1]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  r[0] = _mm256_unpacklo_epi64(t0, t1);
  r[1] = _mm256_unpackhi_epi64(t0, t1);
  r[2] = _mm256_unpacklo_epi64(t2, t3);
  r[3] = _mm256_unpackhi_epi64(t2, t3);
}

HELPER void LoadWords(V x[16], const BYTE *const p[8]) {
  for (int i = 0; i < 4; ++i) {
    V *r = x + 4 * i;
    for (int k = 0; k < 4; ++k) r[k] = LoadPair(p[k] + 16 * i, p[k + 4] + 16 * i);
    Transpose(r);
  }
}

HELPER V Rotate(V x, int s) {
  return _mm256_or_si256(_mm256_slli_epi32(x, s), _mm256_srli_epi32(x, 32 - s));
}

HELPER V F(V b, V c, V d) {
  return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
}
HELPER V G(V b, V c, V d) {
  return _mm256_add_epi32(_mm256_and_si256(b, d), _mm256_andnot_si256(d, c));
}
HELPER V H(V b, V c, V d) { return _mm256_xor_si256(b, _mm256_xor_si256(c, d)); }
HELPER V I(V b, V c, V d) {
  return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
}

#define STEP(f, a, b, c, d, k, t, s)                                            \
  a = _mm256_add_epi32(a, _mm256_add_epi32(x[k], _mm256_set1_epi32((int)(t)))); \
  a = _mm256_add_epi32(a, f(b, c, d));                                          \
  a = _mm256_add_epi32(Rotate(a, s), b);

GO_SIMD("avx2") GO_SIMD_ENTRY void Blocks(const Md5Slots *slots, DWORD blocks) {
  V state[4];
  for (int k = 0; k < 4; ++k)
    state[k] = LoadPair(reinterpret_cast<const BYTE *>(slots->state[k]),
                        reinterpret_cast<const BYTE *>(slots->state[k + 4]));
  Transpose(state);
  const BYTE *p[8];
  for (int k = 0; k < 8; ++k) p[k] = slots->block[k];
  const Crc32Tables &tables = TablesOfCrc32();
  SlotCrcs crcs;
  BeginCrcs(&crcs, slots, 8);
  for (; blocks; --blocks) {
    V x[16];
    LoadWords(x, p);
    V a = state[0], b = state[1], c = state[2], d = state[3];
    MD5_ROUND_1(STEP)
    StepCrcs(&crcs, tables, p, 0);
    MD5_ROUND_2(STEP)
    StepCrcs(&crcs, tables, p, 16);
    MD5_ROUND_3(STEP)
    StepCrcs(&crcs, tables, p, 32);
    MD5_ROUND_4(STEP)
    StepCrcs(&crcs, tables, p, 48);
    state[0] = _mm256_add_epi32(state[0], a);
    state[1] = _mm256_add_epi32(state[1], b);
    state[2] = _mm256_add_epi32(state[2], c);
    state[3] = _mm256_add_epi32(state[3], d);
    for (int k = 0; k < 8; ++k) p[k] += slots->step[k];
  }
  EndCrcs(crcs, slots);
  Transpose(state);
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k]),
                     _mm256_castsi256_si128(state[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k + 4]),
                     _mm256_extracti128_si256(state[k], 1));
  }
}

#undef STEP

// Measured here, three busy slots of eight ran as fast as the 486's code
// on the same messages, four 1.35 times as fast.
const Md5Vectors kVectors = {Blocks, kMd5LanesAvx2, 4};

}  // namespace

GO_SIMD("avx2") GO_SIMD_ENTRY void Md5AddLanesAvx2(const Md5Lane *lanes, int count) {
  AddLanesInVectors(lanes, count, kVectors);
}
