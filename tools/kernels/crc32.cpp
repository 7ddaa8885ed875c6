#include "tools/kernels/crc32.hpp"

namespace {

constexpr DWORD kPolynomial = 0xEDB88320u;

// Sixteen bytes a step, each through its own table: table k holds the CRC of
// a byte followed by k zero bytes. Made at run time, in a few microseconds,
// rather than carried in the DLL: 16 KiB of file for each tool.
Crc32Tables g_tables;
bool g_tables_made;

// Polynomials over GF(2) modulo the CRC's, reflected as the CRC is: the
// top bit is x^0. a times b.
constexpr DWORD MultiplyModP(DWORD a, DWORD b) {
  DWORD product = 0;
  for (DWORD bit = 0x80000000u; bit; bit >>= 1) {
    if (a & bit) product ^= b;
    b = (b >> 1) ^ ((b & 1) ? kPolynomial : 0);  // b times x
  }
  return product;
}

// x^(2^k) for k = 0..66: enough for a shift by 2^64 - 1 bytes, that is
// by fewer than 2^67 bits.
enum { kPowerCount = 67 };
struct Powers {
  DWORD of[kPowerCount];
};

constexpr Powers MakePowers() {
  Powers p{};
  p.of[0] = 0x40000000u;  // x
  for (int k = 1; k < kPowerCount; ++k) p.of[k] = MultiplyModP(p.of[k - 1], p.of[k - 1]);
  return p;
}

constexpr Powers kPowers = MakePowers();

DWORD ByteStep(DWORD crc, BYTE b) { return g_tables[0][(crc ^ b) & 0xFF] ^ (crc >> 8); }

}  // namespace

void MakeCrc32Tables() {
  if (g_tables_made) return;
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ ((c & 1) ? kPolynomial : 0);
    g_tables[0][i] = c;
  }
  for (int k = 1; k < 16; ++k)
    for (int i = 0; i < 256; ++i)
      g_tables[k][i] = (g_tables[k - 1][i] >> 8) ^ g_tables[0][g_tables[k - 1][i] & 0xFF];
  g_tables_made = true;
}

const Crc32Tables &TablesOfCrc32() { return g_tables; }

DWORD Crc32(DWORD crc, const void *data, DWORD length) {
  const BYTE *p = static_cast<const BYTE *>(data);
  MakeCrc32Tables();
  crc = ~crc;
  for (; length >= 16; p += 16, length -= 16) crc = Crc32Step16(g_tables, crc, p);
  for (; length != 0; --length) crc = ByteStep(crc, *p++);
  return ~crc;
}

// Zero bytes leave the register multiplied by x^(8n): the shift of the
// register, which is the CRC inverted, with no pass over any bytes.
DWORD Crc32Zeros(DWORD crc, DWORD length) { return ~Crc32Shift(~crc, length); }

DWORD Crc32Shift(DWORD first, ULONGLONG length) {
  DWORD crc = first;
  for (int k = 3; length != 0; length >>= 1, ++k)
    if (length & 1) crc = MultiplyModP(kPowers.of[k], crc);
  return crc;
}
