// The constants of the input slices, the factors of the recovery slices,
// the format's known answer, and missing slices found again from recovery
// slices made of random data, including the systems no choice can solve.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/par2/hex.hpp"
#include "tests/par2/recovery.hpp"

namespace {

class RecoveryCode : public ::testing::Test {
 protected:
  void SetUp() override { MakeGf16Tables(); }
};

bool DividesNone(DWORD k) { return k % 3 && k % 5 && k % 17 && k % 257; }

TEST_F(RecoveryCode, InputSliceLogsSkipTheFactorsOf65535) {
  std::vector<DWORD> logs(kMaxInputSlices);
  InputSliceLogs(logs.data(), kMaxInputSlices);
  const std::vector<DWORD> first = {1,  2,  4,  7,  8,  11, 13, 14, 16, 19,
                                    22, 23, 26, 28, 29, 31, 32, 37, 38, 41};
  EXPECT_EQ(std::vector<DWORD>(logs.begin(), logs.begin() + first.size()), first);
  EXPECT_EQ(logs[129], 259u);  // the first past a multiple of 257
  EXPECT_EQ(logs[kMaxInputSlices - 1], 65534u);
  DWORD k = 0;
  for (int i = 0; i < kMaxInputSlices; ++i) {
    while (!DividesNone(++k)) {
    }
    ASSERT_EQ(logs[i], k) << i;
    ASSERT_EQ(InputSliceLog(i), k) << i;
  }
  std::vector<DWORD> few(5, 7777);
  InputSliceLogs(few.data(), 3);
  EXPECT_EQ(few, (std::vector<DWORD>{1, 2, 4, 7777, 7777}));
}

TEST_F(RecoveryCode, ConstantsArePowersOfTwo) {
  const WORD constants[] = {0x0002, 0x0004, 0x0010, 0x0080, 0x0100, 0x0800, 0x2000, 0x4000, 0x100B};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(RecoveryFactor(InputSliceLog(i), 1), constants[i]) << i;
}

// The factor is the constant to the exponent: a power by repeated
// products for small exponents, and exponents counted mod 65535.
TEST_F(RecoveryCode, FactorIsTheConstantToTheExponent) {
  for (int index : {0, 1, 5, 129, 32767}) {
    const DWORD k = InputSliceLog(index);
    const WORD c = Gf16Exp(k);
    WORD power = 1;
    for (DWORD e = 0; e < 40; ++e, power = Gf16Multiply(power, c)) {
      ASSERT_EQ(RecoveryFactor(k, e), power) << index << "^" << e;
      ASSERT_EQ(RecoveryFactor(k, e + 65535), power) << index << "^" << e;
    }
  }
  EXPECT_EQ(RecoveryFactor(65534, 0xFFFFFFFEu), 2);  // 65534 * 65534 = 1 mod 65535
  EXPECT_EQ(RecoveryFactor(65534, 65534), 2);
}

// Two files, hello.txt ("Hello, PAR2!\n") and two.txt ("second file"), in
// 8-byte slices, two.txt first as the main packet orders them.
TEST_F(RecoveryCode, KnownAnswer) {
  const std::string text[] = {std::string("second f"), std::string("ile\0\0\0\0\0", 8),
                              std::string("Hello, P"), std::string("AR2!\n\0\0\0", 8)};
  std::vector<Slice> inputs;
  for (const std::string &t : text) inputs.push_back(Slice(t.begin(), t.end()));
  const Slice zero = RecoverySlice(inputs, 0), one = RecoverySlice(inputs, 1);
  EXPECT_EQ(Hex(zero.data(), zero.size()), "133e58220b480036");
  EXPECT_EQ(Hex(one.data(), one.size()), "56ce13f03a2b679e");
}

struct SolveCase {
  const char *what;
  int slices;
  std::vector<int> unknown;
  std::vector<DWORD> exponents;
  bool solved;
  std::vector<int> chosen;  // when solved; empty for "the first ones"
};

void PrintTo(const SolveCase &c, std::ostream *os) { *os << c.what; }

class Solve : public ::testing::TestWithParam<SolveCase> {
 protected:
  void SetUp() override { MakeGf16Tables(); }
};

// The system of the case, on random slices: refused, or solved with the
// choice expected and every unknown slice given back.
TEST_P(Solve, RebuildsTheUnknownSlices) {
  const SolveCase &c = GetParam();
  std::mt19937 random(c.slices * 31 + (int)c.unknown.size());
  std::vector<Slice> inputs(c.slices, Slice(64));
  for (Slice &s : inputs)
    for (BYTE &b : s) b = (BYTE)random();
  std::vector<Slice> recovery;
  for (DWORD e : c.exponents) recovery.push_back(RecoverySlice(inputs, e));
  const std::vector<Slice> original = inputs;
  for (int u : c.unknown) inputs[u].assign(64, 0xEE);
  std::vector<int> chosen;
  ASSERT_EQ(Rebuild(&inputs, c.unknown, c.exponents, recovery, &chosen), c.solved);
  if (!c.solved) return;
  std::vector<int> expected = c.chosen;
  if (expected.empty())
    for (int r = 0; r < (int)c.unknown.size(); ++r) expected.push_back(r);
  EXPECT_EQ(chosen, expected);
  for (size_t i = 0; i < inputs.size(); ++i) ASSERT_EQ(inputs[i], original[i]) << "slice " << i;
}

std::vector<DWORD> Range(DWORD first, DWORD count) {
  std::vector<DWORD> range;
  for (DWORD e = first; e < first + count; ++e) range.push_back(e);
  return range;
}

std::vector<int> EveryThird(int count) {
  std::vector<int> slices;
  for (int i = 0; i < count; ++i) slices.push_back(3 * i + 1);
  return slices;
}

// The singular pairs: 2x2 systems with (k_a - k_b)(e2 - e1) = 0 mod 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, Solve,
    ::testing::Values(
        SolveCase{"one in the middle", 10, {4}, {0}, true, {}},
        SolveCase{"the last from a later exponent", 10, {9}, {3}, true, {}},
        SolveCase{"none", 10, {}, {0, 1}, true, {}},
        SolveCase{"five spread out", 20, {0, 5, 6, 13, 19}, Range(0, 5), true, {}},
        SolveCase{"three from scattered exponents", 20, {1, 2, 3}, {7, 40000, 65534, 32767},
                  true, {}},
        SolveCase{"thirty of a hundred", 100, EveryThird(30), Range(10, 30), true, {}},
        SolveCase{"the ends of the largest set", kMaxInputSlices, {0, kMaxInputSlices - 1},
                  {0, 1}, true, {}},
        SolveCase{"slices 0 and 2 from exponents 0 and 21845", 3, {0, 2}, {0, 21845}, false, {}},
        SolveCase{"slices 0 and 2 with a third exponent", 3, {0, 2}, {0, 21845, 5}, true,
                  {0, 2}},
        SolveCase{"slices 0 and 2, the dependent pair first", 3, {0, 2}, {21845, 0, 5}, true,
                  {0, 2}},
        SolveCase{"slices 1 and 129 from exponents 0 and 255", 130, {1, 129}, {0, 255}, false,
                  {}},
        SolveCase{"slices 1 and 129 with a third exponent", 130, {1, 129}, {0, 255, 1}, true,
                  {0, 2}},
        SolveCase{"exponents equal mod 65535", 5, {0, 1}, {1, 65536}, false, {}},
        SolveCase{"exponents equal mod 65535, and a third", 5, {0, 1}, {1, 65536, 2}, true,
                  {0, 2}},
        SolveCase{"fewer exponents than unknowns", 10, {1, 2, 3}, {0, 1}, false, {}},
        SolveCase{"one slice unknown twice", 10, {3, 3}, {0, 1}, false, {}}));

TEST_F(RecoveryCode, RefusesUnknownsOutsideTheSlices) {
  const DWORD exponents[] = {0, 1};
  int chosen[2];
  WORD inverse[4], work[16];
  for (int bad : {-1, (int)kMaxInputSlices}) {
    const int unknown[] = {0, bad};
    EXPECT_FALSE(SolveRecovery(unknown, 2, exponents, 2, chosen, inverse, work)) << bad;
  }
}

// The work space is what RecoveryWorkWords says, and no word past it or
// past the inverse is touched, even when rows must be passed over.
TEST_F(RecoveryCode, StaysInsideItsBuffers) {
  std::vector<int> unknown;
  for (int u = 0; u < 12; ++u) unknown.push_back(u * 11);
  std::vector<DWORD> exponents = Range(0, 12);
  exponents.insert(exponents.begin() + 3, 65535 + 2);  // the same as exponent 2
  const int m = (int)unknown.size();
  std::vector<WORD> inverse(m * m + 64, 0xA5A5), work(RecoveryWorkWords(m) + 64, 0x5A5A);
  std::vector<int> chosen(m + 8, -7);
  ASSERT_TRUE(SolveRecovery(unknown.data(), m, exponents.data(), (int)exponents.size(),
                            chosen.data(), inverse.data(), work.data()));
  for (int i = m * m; i < m * m + 64; ++i) ASSERT_EQ(inverse[i], 0xA5A5) << i;
  for (size_t i = RecoveryWorkWords(m); i < work.size(); ++i) ASSERT_EQ(work[i], 0x5A5A) << i;
  for (int i = m; i < m + 8; ++i) ASSERT_EQ(chosen[i], -7) << i;
  EXPECT_EQ(chosen[2], 2);
  EXPECT_EQ(chosen[3], 4);  // the repeat passed over
  EXPECT_LE(RecoveryWorkWords(m), (DWORD)(m * m + 4 * m));
}

}  // namespace
