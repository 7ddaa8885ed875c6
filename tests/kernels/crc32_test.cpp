// The CRC-32 and the combination of the CRCs of pieces, against values of
// the standard and against a plain bit-by-bit CRC.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/kernels/bitwise_crc.hpp"
#include "tools/kernels/crc32.hpp"

namespace {

DWORD CrcOf(const std::string &bytes) { return Crc32(0, bytes.data(), (DWORD)bytes.size()); }

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(Crc32, KnownValues) {
  const struct { std::string bytes; DWORD crc; } cases[] = {
      {"", 0x00000000u},
      {"123456789", 0xCBF43926u},
      {"a", 0xE8B7BE43u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
      {std::string(32, '\xFF'), 0xFF6CAB0Bu},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(CrcOf(c.bytes), c.crc) << c.bytes;
    EXPECT_EQ(BitwiseCrc(c.bytes), c.crc) << c.bytes;
  }
}

// Every length and alignment around the eight-byte steps, and a running
// CRC continued over pieces, give the CRC of the whole.
TEST(Crc32, AgreesWithTheDefinitionAtEveryLengthAndOffset) {
  std::mt19937 random(19);
  const std::string bytes = RandomBytes(random, 4096 + 64);
  for (size_t offset = 0; offset < 9; ++offset)
    for (size_t length = 0; length < 70; ++length) {
      const std::string piece = bytes.substr(offset, length);
      ASSERT_EQ(Crc32(0, bytes.data() + offset, (DWORD)length), BitwiseCrc(piece))
          << offset << " " << length;
    }
  DWORD running = 0;
  for (size_t at = 0; at < bytes.size(); at += 777)
    running = Crc32(running, bytes.data() + at, (DWORD)bytes.substr(at, 777).size());
  EXPECT_EQ(running, BitwiseCrc(bytes));
}

// Random data cut at random places: combining the pieces' CRCs in order, or
// XORing their shares in any order, gives the CRC of the whole.
TEST(Crc32, PiecesCombineIntoTheWhole) {
  std::mt19937 random(2024);
  for (int round = 0; round < 50; ++round) {
    const std::string bytes = RandomBytes(random, random() % 20000);
    std::vector<size_t> cuts = {0, bytes.size()};
    for (int k = random() % 6; k > 0; --k) cuts.push_back(bytes.empty() ? 0 : random() % bytes.size());
    std::sort(cuts.begin(), cuts.end());
    DWORD combined = 0, shares = 0;
    std::vector<size_t> order(cuts.size() - 1);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      const std::string piece = bytes.substr(cuts[i], cuts[i + 1] - cuts[i]);
      combined = Crc32Combine(combined, CrcOf(piece), piece.size());
    }
    for (size_t i : order) {
      const std::string piece = bytes.substr(cuts[i], cuts[i + 1] - cuts[i]);
      shares ^= Crc32Shift(CrcOf(piece), bytes.size() - cuts[i + 1]);
    }
    EXPECT_EQ(combined, BitwiseCrc(bytes)) << round;
    EXPECT_EQ(shares, BitwiseCrc(bytes)) << round;
  }
}

// Lengths far past what can be hashed here: a shift by a + b bytes is a
// shift by a then by b, and zero bytes appended shift the raw remainder.
TEST(Crc32, ShiftsOfHugeLengths) {
  const DWORD crc = CrcOf("123456789");
  const ULONGLONG lengths[] = {0, 1, 4096, 1ull << 32, (1ull << 32) + 5, 0x123456789ABull,
                               ~0ull - 7, ~0ull};
  for (ULONGLONG a : lengths) {
    const ULONGLONG b = 8;
    if (a > ~0ull - b) continue;
    EXPECT_EQ(Crc32Shift(Crc32Shift(crc, a), b), Crc32Shift(crc, a + b)) << a;
  }
  EXPECT_EQ(Crc32Shift(crc, 0), crc);
  // A CRC of zero bytes moved past n zero bytes, combined with the CRC of
  // those n bytes, is the CRC of 2n zero bytes.
  const std::string zeros(1000, '\0');
  EXPECT_EQ(Crc32Combine(CrcOf(zeros), CrcOf(zeros), zeros.size()), CrcOf(zeros + zeros));
  // The CRC of a 5 GiB file of zeros, from halves that are never hashed.
  DWORD crc_of_gib = CrcOf(std::string(1 << 20, '\0'));
  for (int k = 0; k < 10; ++k) crc_of_gib = Crc32Combine(crc_of_gib, crc_of_gib, (1ull << 20) << k);
  DWORD five = crc_of_gib;
  for (int k = 1; k < 5; ++k) five = Crc32Combine(five, crc_of_gib, 1ull << 30);
  EXPECT_EQ(five, Crc32Combine(Crc32Combine(crc_of_gib, crc_of_gib, 1ull << 30),
                               Crc32Combine(Crc32Combine(crc_of_gib, crc_of_gib, 1ull << 30),
                                            crc_of_gib, 1ull << 30),
                               3ull << 30));
}

}  // namespace
