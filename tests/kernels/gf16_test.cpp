// GF(2^16) against the format's values and against a multiply done bit by
// bit from the polynomial, and the table-driven products of many words
// against one product a word.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/kernels/gf16.hpp"

namespace {

// The product as the field's definition gives it: a carry-less multiply,
// then the remainder by x^16 + x^12 + x^3 + x + 1.
WORD BitwiseMultiply(WORD a, WORD b) {
  DWORD product = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (b & (1 << bit)) product ^= (DWORD)a << bit;
  for (int bit = 31; bit >= 16; --bit)
    if (product & (1u << bit)) product ^= 0x1100Bu << (bit - 16);
  return (WORD)product;
}

class Gf16 : public ::testing::Test {
 protected:
  void SetUp() override { MakeGf16Tables(); }
};

TEST_F(Gf16, KnownValues) {
  EXPECT_EQ(Gf16Multiply(0x8000, 2), 0x100B);
  EXPECT_EQ(Gf16Multiply(0x1234, 0x5678), 0x6324);
  EXPECT_EQ(Gf16Inverse(2), 0x8805);
  EXPECT_EQ(Gf16Exp(0), 1);
  EXPECT_EQ(Gf16Exp(16), 0x100B);
  EXPECT_EQ(Gf16Exp(65535), 1);  // 2 has order 65535
  EXPECT_EQ(Gf16Exp(65536), 2);
  EXPECT_EQ(Gf16Exp(0xFFFFFFFFu), 1);  // 0xFFFFFFFF = 65535 * 65537
  EXPECT_EQ(Gf16Log(1), 0u);
  EXPECT_EQ(Gf16Log(0x100B), 16u);
  EXPECT_EQ(Gf16Multiply(0, 0x1234), 0);
  EXPECT_EQ(Gf16Multiply(0x1234, 0), 0);
}

// 2 generates the group: its powers meet every nonzero element once, the
// log undoes the power, and every element times its inverse is 1.
TEST_F(Gf16, PowersOfTwoAreEveryNonzeroElement) {
  std::vector<bool> seen(65536);
  for (DWORD n = 0; n < 65535; ++n) {
    const WORD a = Gf16Exp(n);
    ASSERT_NE(a, 0) << n;
    ASSERT_FALSE(seen[a]) << n;
    seen[a] = true;
    ASSERT_EQ(Gf16Log(a), n);
  }
  for (DWORD a = 1; a < 65536; ++a) ASSERT_EQ(Gf16Multiply((WORD)a, Gf16Inverse((WORD)a)), 1) << a;
}

TEST_F(Gf16, MultiplyAgreesWithTheBitwiseProduct) {
  std::mt19937 random(69643);
  for (int i = 0; i < 20000; ++i) {
    const WORD a = (WORD)random(), b = (WORD)random();
    ASSERT_EQ(Gf16Multiply(a, b), BitwiseMultiply(a, b)) << a << " * " << b;
  }
  for (DWORD a = 0; a < 65536; ++a) ASSERT_EQ(Gf16Multiply((WORD)a, 0xFFFF), BitwiseMultiply((WORD)a, 0xFFFF));
}

// Every even length about the unrolled steps, at every alignment of
// source and destination: each word gains factor times its source word,
// and the bytes about the range keep their values.
TEST_F(Gf16, AddProductAgreesWordByWord) {
  std::mt19937 random(4096);
  for (WORD f : std::vector<WORD>{0x0000, 0x0001, 0x0002, 0x8000, 0x1234, 0xFFFF, (WORD)random()}) {
    Gf16Factor factor;
    MakeGf16Factor(f, &factor);
    for (DWORD bytes = 0; bytes <= 72; bytes += 2)
      for (int in_at = 0; in_at < 4; ++in_at)
        for (int out_at = 0; out_at < 4; ++out_at) {
          std::vector<BYTE> in(bytes + 8), out(bytes + 8);
          for (BYTE &b : in) b = (BYTE)random();
          for (BYTE &b : out) b = (BYTE)random();
          std::vector<BYTE> expected = out;
          for (DWORD i = 0; i < bytes; i += 2) {
            const WORD word = (WORD)(in[in_at + i] | in[in_at + i + 1] << 8);
            const WORD product = Gf16Multiply(f, word);
            expected[out_at + i] ^= (BYTE)product;
            expected[out_at + i + 1] ^= (BYTE)(product >> 8);
          }
          std::vector<BYTE> multiple = out;
          AddGf16Product(factor, in.data() + in_at, out.data() + out_at, bytes);
          ASSERT_EQ(out, expected) << "factor " << f << ", " << bytes << " bytes from " << in_at
                                   << " to " << out_at;
          if (bytes % 4) continue;
          AddGf16Multiple(f, in.data() + in_at, multiple.data() + out_at, bytes);
          ASSERT_EQ(multiple, expected) << "multiple " << f << ", " << bytes << " bytes";
        }
  }
}

}  // namespace
