// The CRC-32 variants for newer processors against the 486 code: on random
// bytes of every length up to a few KiB, at every alignment, continued from
// any CRC, and as shares of pieces; with their constants derived here bit
// by bit. A variant this processor or system cannot run is skipped.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tools/kernels/crc32.hpp"
#include "tools/kernels/crc32_fold.hpp"
#include "tools/kernels/kernels.hpp"

namespace {

struct Variant {
  const char *name;
  Crc32Function crc32;
  bool (*runs)(const CpuFeatures &);
};

void PrintTo(const Variant &v, std::ostream *os) { *os << v.name; }

CpuFeatures Here() {
  return FeaturesOf(ReadCpuReport(IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)));
}

class Crc32Variant : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override {
    MakeCrc32Tables();
    if (!GetParam().runs(Here())) GTEST_SKIP() << GetParam().name << ": not on this processor";
  }
  DWORD Crc(DWORD crc, const std::string &bytes, size_t at, size_t length) {
    return GetParam().crc32(crc, bytes.data() + at, (DWORD)length);
  }
};

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

TEST_P(Crc32Variant, KnownValues) {
  const struct {
    std::string bytes;
    DWORD crc;
  } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(1000, 'a'), 0x9A38DA03u},
      {std::string(1000, '\0'), 0x060B1780u},
      {std::string(300, '\xFF'), 0x1C0A1881u},
      {Pattern(4099), 0x9CE410F9u},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Crc(0, c.bytes, 0, c.bytes.size()), c.crc) << c.bytes.size();
}

// Each length from 0 to past 4 KiB, so that every count of whole steps of
// each width meets every tail; at every offset within a cache line; and
// from a CRC other than 0.
TEST_P(Crc32Variant, AgreesWithThe486CodeAtEveryLengthAndOffset) {
  std::mt19937 random(32);
  const std::string bytes = RandomBytes(random, 4096 + 600);
  for (size_t length = 0; length <= 4096 + 513; ++length) {
    const size_t at = length % 64;
    const DWORD start = (DWORD)random();
    ASSERT_EQ(Crc(start, bytes, at, length), Crc32(start, bytes.data() + at, (DWORD)length))
        << "length " << length << " at " << at;
  }
  for (size_t at = 0; at < 64; ++at)
    for (size_t length : {63u, 64u, 65u, 127u, 128u, 129u, 255u, 256u, 257u, 1000u, 3001u})
      ASSERT_EQ(Crc(0, bytes, at, length), Crc32(0, bytes.data() + at, (DWORD)length))
          << "length " << length << " at " << at;
}

TEST_P(Crc32Variant, LongTextsAgreeWithTheDefinition) {
  std::mt19937 random(7);
  for (size_t length : {1u << 16, (1u << 20) + 333}) {
    const std::string bytes = RandomBytes(random, length);
    EXPECT_EQ(Crc(0, bytes, 0, length), BitwiseCrc(bytes)) << length;
  }
}

// Random data cut at random places, each piece's CRC taken by the
// variant: continued in order, combined, or as shares XORed in any order,
// they give the CRC of the whole.
TEST_P(Crc32Variant, PiecesCombineIntoTheWhole) {
  std::mt19937 random(2025);
  for (int round = 0; round < 40; ++round) {
    const std::string bytes = RandomBytes(random, random() % 30000);
    std::vector<size_t> cuts = {0, bytes.size()};
    for (int k = 0; k < 6; ++k) cuts.push_back(bytes.empty() ? 0 : random() % bytes.size());
    std::sort(cuts.begin(), cuts.end());
    DWORD running = 0, combined = 0, shares = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const size_t at = cuts[i], length = cuts[i + 1] - cuts[i];
      running = Crc(running, bytes, at, length);
      const DWORD piece = Crc(0, bytes, at, length);
      combined = Crc32Combine(combined, piece, length);
      shares ^= Crc32Shift(piece, bytes.size() - cuts[i + 1]);
    }
    const DWORD whole = Crc32(0, bytes.data(), (DWORD)bytes.size());
    ASSERT_EQ(running, whole) << round;
    ASSERT_EQ(combined, whole) << round;
    ASSERT_EQ(shares, whole) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, Crc32Variant,
    ::testing::Values(
        Variant{"pclmul", Crc32Pclmul, [](const CpuFeatures &f) { return f.sse2 && f.pclmul; }},
        Variant{"vpclmul256", Crc32Vpclmul256,
                [](const CpuFeatures &f) { return f.avx2 && f.vpclmul; }},
        Variant{"vpclmul512", Crc32Vpclmul512,
                [](const CpuFeatures &f) { return f.avx512f && f.vpclmul; }}),
    [](const ::testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

// The fold constants from their definition, with no table and nothing of
// the code under test: x^n mod P and floor(x^64 / P), in the ordinary
// order (the top bit the highest power), then reflected as the products
// take them.
ULONGLONG PowerModP(int n) {
  const ULONGLONG p = 0x104C11DB7ull;
  ULONGLONG r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r >> 32) r ^= p;
  }
  return r;
}

// Long division of x^64, one power at a time from the top.
ULONGLONG QuotientOfX64() {
  const ULONGLONG p = 0x104C11DB7ull;
  ULONGLONG q = 0, rest = 0;
  for (int power = 64; power >= 0; --power) {
    rest = (rest << 1) | (power == 64 ? 1 : 0);
    q <<= 1;
    if (rest >> 32) {
      rest ^= p;
      q |= 1;
    }
  }
  return q;
}

ULONGLONG Reflect(ULONGLONG v, int bits) {
  ULONGLONG r = 0;
  for (int i = 0; i < bits; ++i) r |= ((v >> i) & 1) << (bits - 1 - i);
  return r;
}

ULONGLONG FoldConstant(int n) { return Reflect(PowerModP(n), 32) << 1; }

TEST(Crc32Fold, ConstantsAreThePowersOfX) {
  const Crc32FoldConstants &k = kCrc32Fold;
  EXPECT_EQ(k.x160, FoldConstant(160));
  EXPECT_EQ(k.x96, FoldConstant(96));
  EXPECT_EQ(k.x288, FoldConstant(288));
  EXPECT_EQ(k.x224, FoldConstant(224));
  EXPECT_EQ(k.x544, FoldConstant(544));
  EXPECT_EQ(k.x480, FoldConstant(480));
  EXPECT_EQ(k.x1056, FoldConstant(1056));
  EXPECT_EQ(k.x992, FoldConstant(992));
  EXPECT_EQ(k.x2080, FoldConstant(2080));
  EXPECT_EQ(k.x2016, FoldConstant(2016));
  EXPECT_EQ(k.x64, FoldConstant(64));
  EXPECT_EQ(k.quotient, Reflect(QuotientOfX64(), 33));
  EXPECT_EQ(k.polynomial, Reflect(0x104C11DB7ull, 33));
}

// From the features alone, the widest variant they allow; the 486 code
// where none.
TEST(Crc32Kernel, ChosenFromTheFeatures) {
  CpuFeatures none = {}, sse2 = {}, pclmul = {}, avx2 = {}, avx512 = {}, no_pclmul_vector = {};
  sse2.sse2 = true;
  pclmul = sse2;
  pclmul.pclmul = true;
  avx2 = pclmul;
  avx2.avx2 = avx2.vpclmul = true;
  avx512 = avx2;
  avx512.avx512f = avx512.avx512bw = avx512.avx512vl = true;
  no_pclmul_vector = avx512;
  no_pclmul_vector.vpclmul = false;
  const struct {
    const char *what;
    CpuFeatures features;
    Crc32Function chosen;
  } cases[] = {
      {"nothing past the 486", none, Crc32},
      {"SSE2 alone", sse2, Crc32},
      {"PCLMULQDQ", pclmul, Crc32Pclmul},
      {"VPCLMULQDQ with AVX2", avx2, Crc32Vpclmul256},
      {"VPCLMULQDQ with AVX-512", avx512, Crc32Vpclmul512},
      {"AVX-512 without VPCLMULQDQ", no_pclmul_vector, Crc32Pclmul},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ChooseCrc32Kernel(c.features).crc32, c.chosen) << c.what;
    EXPECT_EQ(ChooseKernels(c.features).crc32, c.chosen) << c.what;
  }
}

}  // namespace
