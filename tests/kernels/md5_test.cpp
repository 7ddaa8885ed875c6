// MD5 against the values of RFC 1321 and of lengths about the padding's
// edges, and the running state over pieces and runs of zeros against the
// same bytes given whole; the pass that takes a CRC-32 along against both
// taken apart.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/kernels/bitwise_crc.hpp"
#include "tests/kernels/md5_vectors.hpp"
#include "tests/par2/hex.hpp"
#include "tools/kernels/md5.hpp"

namespace {

std::string Md5Hex(const std::string &bytes) {
  BYTE digest[16];
  Md5Of(bytes.data(), (DWORD)bytes.size(), digest);
  return Hex(digest, 16);
}

std::string EndHex(Md5 *md5) {
  BYTE digest[16];
  Md5End(md5, digest);
  return Hex(digest, 16);
}

void Add(Md5 *md5, const std::string &bytes) { Md5Add(md5, bytes.data(), (DWORD)bytes.size()); }

std::string RandomBytes(std::mt19937 &random, size_t size) {
  std::string bytes(size, '\0');
  for (char &c : bytes) c = static_cast<char>(random());
  return bytes;
}

TEST(Md5, KnownValues) {
  const struct { std::string bytes; const char *md5; } cases[] = {
      // Where the length no longer fits the last block, and whole blocks.
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
      {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
      {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
      {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
      {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Md5Vector &v : kRfc1321Vectors) EXPECT_EQ(Md5Hex(v.text), v.md5) << v.text;
  for (const auto &c : cases) EXPECT_EQ(Md5Hex(c.bytes), c.md5) << c.bytes.size() << " bytes";
}

// Two pieces split at every place, and many pieces of random sizes, give
// the hash of the whole.
TEST(Md5, PiecesGiveTheHashOfTheWhole) {
  std::mt19937 random(1321);
  const std::string bytes = RandomBytes(random, 300);
  const std::string whole = Md5Hex(bytes);
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Md5 md5;
    Md5Begin(&md5);
    Add(&md5, bytes.substr(0, cut));
    Add(&md5, bytes.substr(cut));
    ASSERT_EQ(EndHex(&md5), whole) << cut;
  }
  for (int round = 0; round < 100; ++round) {
    Md5 md5;
    Md5Begin(&md5);
    for (size_t at = 0; at < bytes.size();) {
      const size_t piece = random() % 140;
      Add(&md5, bytes.substr(at, piece));
      at += piece;
    }
    ASSERT_EQ(EndHex(&md5), whole) << round;
  }
}

// Zeros added after any part of a block, in runs short and long, hash as
// the same zeros given as bytes.
TEST(Md5, ZerosHashAsZeroBytes) {
  std::mt19937 random(16384);
  const std::string tail = RandomBytes(random, 70);
  for (size_t before : {0, 1, 31, 55, 56, 63, 64, 65, 100})
    for (size_t zeros : {0, 1, 7, 8, 63, 64, 65, 128, 1000, 20000}) {
      const std::string head = RandomBytes(random, before);
      Md5 with_zeros;
      Md5Begin(&with_zeros);
      Add(&with_zeros, head);
      Md5AddZeros(&with_zeros, zeros);
      Add(&with_zeros, tail);
      EXPECT_EQ(EndHex(&with_zeros), Md5Hex(head + std::string(zeros, '\0') + tail))
          << before << " bytes, then " << zeros << " zeros";
    }
}

// MD5 and CRC-32 in one pass give what each gives alone, from pieces that
// begin and end anywhere in MD5's blocks, the CRC carried over from bytes
// before and into bytes after.
TEST(Md5, WithTheCrcGivesBothHashes) {
  std::mt19937 random(1996);
  const std::string bytes = RandomBytes(random, 5000);
  const std::string whole = Md5Hex(bytes);
  const DWORD crc_of_whole = BitwiseCrc(bytes);
  const size_t firsts[] = {0, 1, 15, 16, 17, 63, 64, 65, 100, 4999, 5000};
  for (size_t first : firsts)
    for (int round = 0; round < 20; ++round) {
      Md5 md5;
      Md5Begin(&md5);
      DWORD crc = 0;
      for (size_t at = 0, piece = first; at < bytes.size(); at += piece, piece = random() % 300) {
        if (piece > bytes.size() - at) piece = bytes.size() - at;
        Md5AddWithCrc32(&md5, &crc, bytes.data() + at, (DWORD)piece);
      }
      ASSERT_EQ(EndHex(&md5), whole) << "first piece " << first << ", round " << round;
      ASSERT_EQ(crc, crc_of_whole) << "first piece " << first << ", round " << round;
    }
}

}  // namespace
