// MD5 of sixteen messages at once in the lanes of the ZMM registers, whose
// instructions rotate a word in one step and take any function of three
// words in another.
// GCC 12's AVX-512 intrinsics fill the lanes they leave undefined from
// themselves, which its own warnings then call uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "tools/kernels/md5_vector.hpp"
#include "tools/kernels/simd.hpp"

#define HELPER GO_SIMD("avx512f") inline __attribute__((always_inline))

namespace {

typedef __m512i V;

// Lanes k, k + 4, k + 8 and k + 12 share r[k], a quarter each: the
// instructions that interleave words work within each quarter, so one
// transposition of four rows serves all four. Word j of lane k, for
// k = 0..15, ends in element k of r[j].
HELPER V LoadQuad(const BYTE *const p[16], int k, DWORD at) {
  V r = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p[k] + at)));
  r = _mm512_inserti32x4(r, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p[k + 4] + at)), 1);
  r = _mm512_inserti32x4(r, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p[k + 8] + at)), 2);
  return _mm512_inserti32x4(r, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p[k + 12] + at)),
                            3);
}

HELPER void Transpose(V r[4]) {
  const V t0 = _mm512_unpacklo_epi32(r[0], r[1]), t1 = _mm512_unpacklo_epi32(r[2], r[3]);
  const V t2 = _mm512_unpackhi_epi32(r[0], r[1]), t3 = _mm512_unpackhi_epi32(r[2], r[3]);
  r[0] = _mm512_unpacklo_epi64(t0, t1);
  r[1] = _mm512_unpackhi_epi64(t0, t1);
  r[2] = _mm512_unpacklo_epi64(t2, t3);
  r[3] = _mm512_unpackhi_epi64(t2, t3);
}

HELPER void LoadWords(V x[16], const BYTE *const p[16]) {
  for (int i = 0; i < 4; ++i) {
    V *r = x + 4 * i;
    for (int k = 0; k < 4; ++k) r[k] = LoadQuad(p, k, 16 * i);
    Transpose(r);
  }
}

// The truth tables of the mixing functions over the three inputs' bit
// patterns, as the ternary-logic instruction takes them.
constexpr int kB = 0xF0, kC = 0xCC, kD = 0xAA;
constexpr int kF = kD ^ (kB & (kC ^ kD));
constexpr int kG = (kB & kD) | (kC & ~kD & 0xFF);
constexpr int kH = kB ^ kC ^ kD;
constexpr int kI = kC ^ ((kB | ~kD) & 0xFF);

HELPER V F(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, kF); }
HELPER V G(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, kG); }
HELPER V H(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, kH); }
HELPER V I(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, kI); }

#define STEP(f, a, b, c, d, k, t, s)                                            \
  a = _mm512_add_epi32(a, _mm512_add_epi32(x[k], _mm512_set1_epi32((int)(t)))); \
  a = _mm512_add_epi32(a, f(b, c, d));                                          \
  a = _mm512_add_epi32(_mm512_rol_epi32(a, s), b);

GO_SIMD("avx512f") GO_SIMD_ENTRY void Blocks(const Md5Slots *slots, DWORD blocks) {
  const BYTE *states[16];
  for (int k = 0; k < 16; ++k) states[k] = reinterpret_cast<const BYTE *>(slots->state[k]);
  V state[4];
  for (int k = 0; k < 4; ++k) state[k] = LoadQuad(states, k, 0);
  Transpose(state);
  const BYTE *p[16];
  for (int k = 0; k < 16; ++k) p[k] = slots->block[k];
  const Crc32Tables &tables = TablesOfCrc32();
  SlotCrcs crcs;
  BeginCrcs(&crcs, slots, 16);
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
    state[0] = _mm512_add_epi32(state[0], a);
    state[1] = _mm512_add_epi32(state[1], b);
    state[2] = _mm512_add_epi32(state[2], c);
    state[3] = _mm512_add_epi32(state[3], d);
    for (int k = 0; k < 16; ++k) p[k] += slots->step[k];
  }
  EndCrcs(crcs, slots);
  Transpose(state);
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k]),
                     _mm512_castsi512_si128(state[k]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k + 4]),
                     _mm512_extracti32x4_epi32(state[k], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k + 8]),
                     _mm512_extracti32x4_epi32(state[k], 2));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(slots->state[k + 12]),
                     _mm512_extracti32x4_epi32(state[k], 3));
  }
}

#undef STEP

// Measured here, two busy slots of sixteen ran 0.9 times as fast as the
// 486's code on the same messages, three 1.3 times as fast.
const Md5Vectors kVectors = {Blocks, kMd5LanesAvx512, 3};

}  // namespace

GO_SIMD("avx512f") GO_SIMD_ENTRY void Md5AddLanesAvx512(const Md5Lane *lanes, int count) {
  AddLanesInVectors(lanes, count, kVectors);
}
