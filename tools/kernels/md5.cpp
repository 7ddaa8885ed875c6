/*
 * Computes MD5 over data given in any pieces, and on request the CRC-32 of the same bytes in the
 * same pass. Md5Begin comes first, then adding calls of any kind in any mix, then Md5End, which
 * uses up the state. How full the partial block is follows from the total length alone, so each
 * adding function must count exactly the bytes it takes. Both ways of hashing share TransformWith,
 * which calls a hook after each round.
 */
#include "tools/kernels/md5.hpp"

#include "tools/kernels/crc32.hpp"

namespace {

DWORD Load32(const BYTE *p) {
  DWORD value;
  __builtin_memcpy(&value, p, 4);  // x86 is little-endian and reads unaligned
  return value;
}

void Store32(BYTE *p, DWORD value) { __builtin_memcpy(p, &value, 4); }

// n must be 1 to 31, since a shift by 32 is undefined; the steps use 4 to 23.
DWORD Rotate(DWORD x, int n) { return (x << n) | (x >> (32 - n)); }

// One step of each round; the rounds differ only in their mixing function.
// Each step waits on the one before through b: the words of the message
// and the constant are added first, and the functions are written so that
// as little of them as can be waits on b (G adds its two halves, which
// share no bit, H takes c ^ d first). MD5 alone ran 5% faster so.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
  a += (x) + (t);                         \
  a += f(b, c, d);                        \
  a = Rotate(a, s) + b;
// Takes y's bit where x has a one and z's elsewhere, with no NOT.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ ((y) ^ (z)))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// One block; after each round `between` is given the next 16 bytes of it.
template <class Between>
void TransformWith(DWORD state[4], const BYTE *block, Between &between) {
  DWORD x[16];
  for (int i = 0; i < 16; ++i) x[i] = Load32(block + 4 * i);
  DWORD a = state[0], b = state[1], c = state[2], d = state[3];

  // The variables stay put and their roles turn instead: the one just computed is the next step's
  // b, and after four steps all are back in place.
  MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
  MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
  MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17)
  MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
  MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
  MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
  MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
  MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
  MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
  MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
  MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
  MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
  MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
  MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
  MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
  MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22)
  between(block + 0);

  // The word index now rises by 5 modulo 16 from 1: 1, 6, 11, 0.
  MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5)
  MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
  MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14)
  MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
  MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5)
  MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9)
  MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14)
  MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
  MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5)
  MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
  MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14)
  MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
  MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5)
  MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
  MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14)
  MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)
  between(block + 16);

  // Here it rises by 3 from 5: 5, 8, 11, 14, 1.
  MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
  MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
  MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
  MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
  MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
  MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
  MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
  MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
  MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
  MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
  MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
  MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
  MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
  MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
  MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
  MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)
  between(block + 32);

  // And here by 7 from 0: 0, 7, 14, 5.
  MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
  MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
  MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
  MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
  MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
  MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
  MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
  MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
  MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
  MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
  MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
  MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
  MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
  MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
  MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
  MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)
  between(block + 48);

  // The state that entered the block is added in, so it must stay untouched until here.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

struct NothingBetween {
  void operator()(const BYTE *) {}
};

// The CRC's lookups do not wait on MD5's steps, which each wait on the
// one before: given between the rounds, they fill that time.
struct CrcBetween {
  const Crc32Tables &tables;
  // The CRC register in its raw form, the complement of the value callers hold.
  DWORD reg;
  void operator()(const BYTE *p) { reg = Crc32Step16(tables, reg, p); }
};

void Transform(DWORD state[4], const BYTE *block) {
  NothingBetween nothing;
  TransformWith(state, block, nothing);
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// The cast drops only high bits, and the low six are all that count: a length of 130 gives 2.
DWORD Pending(const Md5 *md5) { return (DWORD)md5->length & 63; }

}  // namespace

void Md5Begin(Md5 *md5) {
  md5->state[0] = 0x67452301;
  md5->state[1] = 0xefcdab89;
  md5->state[2] = 0x98badcfe;
  md5->state[3] = 0x10325476;
  // A zero length also marks the block as empty, so its bytes need no clearing.
  md5->length = 0;
}

void Md5Add(Md5 *md5, const void *data, DWORD length) {
  const BYTE *p = static_cast<const BYTE *>(data);
  // Must be read before the length grows, since it is derived from it.
  DWORD pending = Pending(md5);
  md5->length += length;
  if (pending) {
    const DWORD take = length < 64 - pending ? length : 64 - pending;
    __builtin_memcpy(md5->block + pending, p, take);
    p += take;
    length -= take;
    // The input ran out before the block was full, and a partial block must not be transformed.
    // With 60 pending and 100 given, 4 bytes complete the block, 64 go straight through and 32 are
    // kept.
    if (pending + take < 64) return;
    Transform(md5->state, md5->block);
  }
  // Whole blocks straight from the caller's buffer, without a copy.
  for (; length >= 64; p += 64, length -= 64) Transform(md5->state, p);
  __builtin_memcpy(md5->block, p, length);
}

void Md5AddWithCrc32(Md5 *md5, DWORD *crc, const void *data, DWORD length) {
  const BYTE *p = static_cast<const BYTE *>(data);
  const DWORD pending = Pending(md5);
  // Brings the MD5 to a block boundary, so that whole blocks can be read from the caller's buffer.
  // If the input ends first, length is now 0 and the later parts add nothing.
  if (pending) {
    const DWORD take = length < 64 - pending ? length : 64 - pending;
    Md5Add(md5, p, take);
    *crc = Crc32(*crc, p, take);
    p += take;
    length -= take;
  }
  if (length >= 64) {
    MakeCrc32Tables();
    CrcBetween between = {TablesOfCrc32(), ~*crc};
    // These blocks bypass Md5Add, so they are counted here, before the loop uses up length. Of 200
    // bytes 192 are counted, and Md5Add counts the last 8 itself.
    md5->length += length & ~63u;
    for (; length >= 64; p += 64, length -= 64) TransformWith(md5->state, p, between);
    *crc = ~between.reg;
  }
  Md5Add(md5, p, length);
  *crc = Crc32(*crc, p, length);
}

void Md5AddZeros(Md5 *md5, ULONGLONG length) {
  DWORD pending = Pending(md5);
  md5->length += length;
  if (pending) {
    // The cast loses nothing, as it is made only when length is below 64.
    const DWORD take = length < 64 - pending ? (DWORD)length : 64 - pending;
    __builtin_memset(md5->block + pending, 0, take);
    length -= take;
    if (pending + take < 64) return;
    Transform(md5->state, md5->block);
  }
  // One block of zeros serves for every full block, so a long padding needs no buffer of its size.
  if (length >= 64) {
    BYTE zeros[64];
    __builtin_memset(zeros, 0, 64);
    for (; length >= 64; length -= 64) Transform(md5->state, zeros);
  }
  __builtin_memset(md5->block, 0, (DWORD)length);
}

void Md5End(Md5 *md5, BYTE digest[16]) {
  // The message length in bits, modulo 2^64; the padding below is not counted.
  const ULONGLONG bits = md5->length * 8;
  DWORD pending = Pending(md5);
  // At most 63 bytes are pending, so there is room for this one.
  md5->block[pending++] = 0x80;
  // The last 8 bytes of the final block hold the length. A 55-byte message reaches 56 with the
  // marker and still fits; a 56-byte one reaches 57, so 7 zeros close this block and another
  // carries the length.
  if (pending > 56) {
    __builtin_memset(md5->block + pending, 0, 64 - pending);
    Transform(md5->state, md5->block);
    pending = 0;
  }
  __builtin_memset(md5->block + pending, 0, 56 - pending);
  // The length goes in low word first.
  Store32(md5->block + 56, (DWORD)bits);
  Store32(md5->block + 60, (DWORD)(bits >> 32));
  Transform(md5->state, md5->block);
  for (int i = 0; i < 4; ++i) Store32(digest + 4 * i, md5->state[i]);
}

void Md5Of(const void *data, DWORD length, BYTE digest[16]) {
  Md5 md5;
  Md5Begin(&md5);
  Md5Add(&md5, data, length);
  Md5End(&md5, digest);
}
