#include "tools/kernels/gf16.hpp"

namespace {

constexpr DWORD kPolynomial = 0x1100B;
constexpr DWORD kOrder = 65535;  // of the multiplicative group

// 256 KiB made at run time, in a millisecond, rather than carried in every
// DLL's file. g_exp has one entry past the group's order, 2^65535 = 1, so
// that a product's log needs one subtraction, not a division.
WORD g_exp[kOrder + 1];
WORD g_log[kOrder + 1];
bool g_tables_made;

WORD Times2(WORD a) { return (WORD)((a << 1) ^ ((a & 0x8000) ? (kPolynomial & 0xFFFF) : 0)); }

DWORD Load32(const BYTE *p) {
  DWORD value;
  __builtin_memcpy(&value, p, 4);  // x86 is little-endian and reads unaligned
  return value;
}

void Store32(BYTE *p, DWORD value) { __builtin_memcpy(p, &value, 4); }

// The products of two words packed in one DWORD, each through the tables.
DWORD TwoProducts(const Gf16Factor &f, DWORD in) {
  const DWORD lo = f.low[in & 0xFF] ^ f.high[(in >> 8) & 0xFF];
  const DWORD hi = f.low[(in >> 16) & 0xFF] ^ f.high[in >> 24];
  return lo | (hi << 16);
}

// The products of factor with every byte b, or with b << 8 when factor has
// been shifted by 8 already: the product is linear in b, so each entry is
// one XOR of an entry before it and a power of two times factor.
void FillByteProducts(WORD factor, WORD table[256]) {
  table[0] = 0;
  for (int bit = 1; bit < 256; bit <<= 1) {
    for (int b = 0; b < bit; ++b) table[bit + b] = (WORD)(table[b] ^ factor);
    factor = Times2(factor);
  }
}

}  // namespace

void MakeGf16Tables() {
  if (g_tables_made) return;
  DWORD x = 1;
  for (DWORD i = 0; i < kOrder; ++i) {
    g_exp[i] = (WORD)x;
    g_log[x] = (WORD)i;
    x <<= 1;
    if (x & 0x10000) x ^= kPolynomial;
  }
  g_exp[kOrder] = 1;
  g_tables_made = true;
}

WORD Gf16Multiply(WORD a, WORD b) {
  if (a == 0 || b == 0) return 0;
  DWORD log = (DWORD)g_log[a] + g_log[b];
  if (log >= kOrder) log -= kOrder;
  return g_exp[log];
}

WORD Gf16Inverse(WORD a) { return g_exp[kOrder - g_log[a]]; }

WORD Gf16Exp(DWORD n) { return g_exp[n % kOrder]; }

DWORD Gf16Log(WORD a) { return g_log[a]; }

void MakeGf16Factor(WORD factor, Gf16Factor *table) {
  FillByteProducts(factor, table->low);
  WORD shifted = factor;
  for (int i = 0; i < 8; ++i) shifted = Times2(shifted);
  FillByteProducts(shifted, table->high);
}

void AddGf16Product(const Gf16Factor &factor, const void *in, void *out, DWORD bytes) {
  const BYTE *src = static_cast<const BYTE *>(in);
  BYTE *dst = static_cast<BYTE *>(out);
  for (; bytes >= 16; src += 16, dst += 16, bytes -= 16) {
    const DWORD a = TwoProducts(factor, Load32(src));
    const DWORD b = TwoProducts(factor, Load32(src + 4));
    const DWORD c = TwoProducts(factor, Load32(src + 8));
    const DWORD d = TwoProducts(factor, Load32(src + 12));
    Store32(dst, Load32(dst) ^ a);
    Store32(dst + 4, Load32(dst + 4) ^ b);
    Store32(dst + 8, Load32(dst + 8) ^ c);
    Store32(dst + 12, Load32(dst + 12) ^ d);
  }
  for (; bytes >= 4; src += 4, dst += 4, bytes -= 4)
    Store32(dst, Load32(dst) ^ TwoProducts(factor, Load32(src)));
  if (bytes >= 2) {
    const WORD product = (WORD)(factor.low[src[0]] ^ factor.high[src[1]]);
    dst[0] ^= (BYTE)product;
    dst[1] ^= (BYTE)(product >> 8);
  }
}

void AddGf16Sum(const void *in, void *out, DWORD bytes) {
  const BYTE *src = static_cast<const BYTE *>(in);
  BYTE *dst = static_cast<BYTE *>(out);
  for (; bytes >= 4; src += 4, dst += 4, bytes -= 4) Store32(dst, Load32(dst) ^ Load32(src));
}

void AddGf16Multiple(WORD factor, const void *in, void *out, DWORD bytes) {
  if (factor == 0) return;
  if (factor == 1) {
    AddGf16Sum(in, out, bytes & ~3u);
    if (bytes & 2) {
      const BYTE *src = static_cast<const BYTE *>(in) + bytes - 2;
      BYTE *dst = static_cast<BYTE *>(out) + bytes - 2;
      dst[0] ^= src[0];
      dst[1] ^= src[1];
    }
    return;
  }
  Gf16Factor table;
  MakeGf16Factor(factor, &table);
  AddGf16Product(table, in, out, bytes);
}

void Gf16FactorColumns(WORD factor, WORD columns[16]) {
  for (int k = 0; k < 16; ++k, factor = Times2(factor)) columns[k] = factor;
}
