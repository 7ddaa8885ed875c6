// The image checksum over small buffers whose sums are worked out by hand:
// the carries folded back in, an odd last byte, and the field counted as
// zero wherever it lies, even across a word or past the end.
#include <gtest/gtest.h>

#include <string>

#include "launcher/image_checksum.hpp"

namespace {

struct ChecksumCase {
  const char *title;
  std::string bytes;
  unsigned long field;
  unsigned expected;
};

const unsigned long kNoField = 0x1000;

// The bytes of a literal, zeros included.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

const ChecksumCase kCases[] = {
    {"Empty", Bytes(""), kNoField, 0},
    {"OneWordPlusTheSize", Bytes("\x01\x02"), kNoField, 0x0201 + 2},
    {"OddLastByteIsAWordOfItsOwn", Bytes("\x01\x02\x03"), kNoField, 0x0201 + 0x0003 + 3},
    {"CarryFoldedBackIn", Bytes("\xff\xff\x02\x00"), kNoField, 0x0002 + 4},
    {"AllOnesStayAllOnes", Bytes("\xff\xff\xff\xff"), kNoField, 0xffff + 4},
    {"FieldOnTwoWords", Bytes("\x11\x22\x33\x44\x55\x66\x77\x88"), 2, 0x2211 + 0x8877 + 8},
    {"FieldAcrossThreeWords", Bytes("\x11\x22\x33\x44\x55\x66\x77\x88"), 1,
     0x0011 + 0x6600 + 0x8877 + 8},
    {"FieldRunningPastTheEnd", Bytes("\x11\x22\x33\x44\x55\x66\x77\x88"), 6, 0x2211 + 0x4433 + 0x6655 + 8},
    {"FieldAtTheStart", Bytes("\xff\xff\xff\xff\x01\x00"), 0, 0x0001 + 6},
};

class ImageChecksumOf : public testing::TestWithParam<ChecksumCase> {};

TEST_P(ImageChecksumOf, AddsTheWordsAsWindowsDoes) {
  const ChecksumCase &c = GetParam();
  EXPECT_EQ(ImageChecksum(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                          c.bytes.size(), c.field),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ImageChecksumOf, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChecksumCase> &info) {
                           return std::string(info.param.title);
                         });

}  // namespace
