// MD5 of four messages at once in the lanes of the XMM registers.
#include <emmintrin.h>

#include "tools/kernels/md5_vector.hpp"
#include "tools/kernels/simd.hpp"

#define HELPER GO_SIMD("sse2") inline __attribute__((always_inline))

namespace {

typedef __m128i V;

// Four rows of four words become four columns: r[k] held word j of lane k,
// r[j] then holds word j of each lane. Its own inverse.
HELPER void Transpose(V r[4]) {
  const V t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
  const V t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
  r[0] = _mm_unpacklo_epi64(t0, t1);
  r[1] = _mm_unpackhi_epi64(t0, t1);
  r[2] = _mm_unpacklo_epi64(t2, t3);
  r[3] = _mm_unpackhi_epi64(t2, t3);
}

// The block of every lane, word j of each in x[j].
HELPER void LoadWords(V x[16], const BYTE *const p[4]) {
  for (int i = 0; i < 4; ++i) {
    V *r = x + 4 * i;
    for (int k = 0; k < 4; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const V *>(p[k] + 16 * i));
    Transpose(r);
  }
}

HELPER V Rotate(V x, int s) {
  return _mm_or_si128(_mm_slli_epi32(x, s), _mm_srli_epi32(x, 32 - s));
}

// The mixing functions as the 486's code writes them, so that as little
// as can be waits on b.
HELPER V F(V b, V c, V d) { return _mm_xor_si128(d, _mm_and_si128(b, _mm_xor_si128(c, d))); }
HELPER V G(V b, V c, V d) { return _mm_add_epi32(_mm_and_si128(b, d), _mm_andnot_si128(d, c)); }
HELPER V H(V b, V c, V d) { return _mm_xor_si128(b, _mm_xor_si128(c, d)); }
HELPER V I(V b, V c, V d) {
  return _mm_xor_si128(c, _mm_or_si128(b, _mm_xor_si128(d, _mm_set1_epi32(-1))));
}

#define STEP(f, a, b, c, d, k, t, s)                                   \
  a = _mm_add_epi32(a, _mm_add_epi32(x[k], _mm_set1_epi32((int)(t)))); \
  a = _mm_add_epi32(a, f(b, c, d));                                    \
  a = _mm_add_epi32(Rotate(a, s), b);

GO_SIMD("sse2") GO_SIMD_ENTRY void Blocks(const Md5Slots *slots, DWORD blocks) {
  V state[4];
  for (int k = 0; k < 4; ++k)
    state[k] = _mm_loadu_si128(reinterpret_cast<const V *>(slots->state[k]));
  Transpose(state);
  const BYTE *p[4];
  for (int k = 0; k < 4; ++k) p[k] = slots->block[k];
  const Crc32Tables &tables = TablesOfCrc32();
  SlotCrcs crcs;
  BeginCrcs(&crcs, slots, 4);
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
    state[0] = _mm_add_epi32(state[0], a);
    state[1] = _mm_add_epi32(state[1], b);
    state[2] = _mm_add_epi32(state[2], c);
    state[3] = _mm_add_epi32(state[3], d);
    for (int k = 0; k < 4; ++k) p[k] += slots->step[k];
  }
  EndCrcs(crcs, slots);
  Transpose(state);
  for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<V *>(slots->state[k]), state[k]);
}

#undef STEP

// Measured here, four messages at a time ran 1.4 times as fast as the
// 486's code on one after the other, three only 0.9 times: the last
// three or fewer of a set are left to that code.
const Md5Vectors kVectors = {Blocks, kMd5LanesSse2, 4};

}  // namespace

GO_SIMD("sse2") GO_SIMD_ENTRY void Md5AddLanesSse2(const Md5Lane *lanes, int count) {
  AddLanesInVectors(lanes, count, kVectors);
}
