// NAME.crc as cut writes it and as join reads it, its own and other tools'.
#include <gtest/gtest.h>

#include <string>

#include "tools/sets/check_text.hpp"

namespace {

// Checks that a file's size and CRC-32 survive being written as text and read back, then tries the
// reader alone on tables of accepted and refused texts. FormatCheckText fills the caller's buffer
// and returns the length; ReadCheckText takes a pointer and that length and fills CheckValues. The
// tests share no state, and most reads start from preset values so that a result left unwritten
// shows.
TEST(CheckText, ThreeLinesEndedByCrLf) {
  // The CRC is padded to eight upper-case digits (1 gives 00000001), the size is unpadded and may
  // pass 32 bits, and a % in a name is copied as it stands.
  const struct { const char *name; ULONGLONG size; DWORD crc; const char *text; } cases[] = {
      {"report.txt", 10027, 0x21EB719Au, "filename=report.txt\r\nsize=10027\r\ncrc32=21EB719A\r\n"},
      {"empty", 0, 0, "filename=empty\r\nsize=0\r\ncrc32=00000000\r\n"},
      {"big.iso", 4294967296ull + 4096, 0x0000ABCDu,
       "filename=big.iso\r\nsize=4294971392\r\ncrc32=0000ABCD\r\n"},
      {"max", ~0ull, 0xFFFFFFFFu, "filename=max\r\nsize=18446744073709551615\r\ncrc32=FFFFFFFF\r\n"},
      {"\x8e\xe2\xe7\xa5\xe2 100%.doc", 7, 0x1u,
       "filename=\x8e\xe2\xe7\xa5\xe2 100%.doc\r\nsize=7\r\ncrc32=00000001\r\n"},
  };
  for (const auto &c : cases) {
    char out[kCheckTextSize];
    const int length = FormatCheckText(out, c.name, c.size, c.crc);
    EXPECT_EQ(std::string(out, length), c.text);
    CheckValues values = {1, 1};
    ASSERT_TRUE(ReadCheckText(out, (DWORD)length, &values)) << c.text;
    EXPECT_EQ(values.size, c.size);
    EXPECT_EQ(values.crc, c.crc);
  }
}

TEST(CheckText, LongestNameFits) {
  // MAX_PATH counts the ending NUL, so 259 characters are the longest name. With a 20-digit size
  // the lines take 270 + 27 + 16 = 313 characters, and the buffer must be larger still.
  const std::string name(MAX_PATH - 1, 'n');
  char out[kCheckTextSize];
  const int length = FormatCheckText(out, name.c_str(), ~0ull, 0xFFFFFFFFu);
  EXPECT_LT(length, kCheckTextSize);
  EXPECT_EQ(std::string(out, length), "filename=" + name + "\r\nsize=18446744073709551615\r\ncrc32=FFFFFFFF\r\n");
}

struct Case {
  const char *what;
  std::string text;
  ULONGLONG size;
  DWORD crc;
};

struct Malformed {
  const char *what;
  std::string text;
};

TEST(CheckText, FormsThatRead) {
  // Repeated keys are compared by value, so 3 and 003 agree, as do A and 0000000a (10). The file
  // name is neither required nor compared.
  const Case cases[] = {
      {"cut's own", "filename=a\r\nsize=10027\r\ncrc32=21EB719A\r\n", 10027, 0x21EB719A},
      {"LF endings", "filename=a\nsize=10027\ncrc32=21EB719A\n", 10027, 0x21EB719A},
      {"no end on the last line", "filename=a\r\nsize=10027\r\ncrc32=21EB719A", 10027, 0x21EB719A},
      {"lower-case digits", "size=1\r\ncrc32=21eb719a\r\n", 1, 0x21EB719A},
      {"keys in any case and order", "CRC32=00ff\r\nFileName=x\r\nSize=5\r\n", 5, 0xFF},
      {"no filename", "size=0\r\ncrc32=0\r\n", 0, 0},
      {"blank lines, other keys", "\r\n\nversion=2\r\nsize=3\r\n\r\nfoo\r\ncrc32=1\r\n\r\n", 3, 1},
      {"a key twice, same value", "size=3\r\nsize=003\r\ncrc32=A\r\ncrc32=0000000a\r\n", 3, 10},
      {"filename twice, different", "filename=a\r\nfilename=b\r\nsize=1\r\ncrc32=1\r\n", 1, 1},
      {"the largest size", "size=18446744073709551615\ncrc32=FFFFFFFF", ~0ull, 0xFFFFFFFF},
      {"mixed line ends", "size=7\ncrc32=7\r\n", 7, 7},
  };
  for (const auto &c : cases) {
    CheckValues values = {12345, 12345};
    ASSERT_TRUE(ReadCheckText(c.text.data(), (DWORD)c.text.size(), &values)) << c.what;
    EXPECT_EQ(values.size, c.size) << c.what;
    EXPECT_EQ(values.crc, c.crc) << c.what;
  }
}

TEST(CheckText, MalformedFormsDoNotRead) {
  // 18446744073709551616 is 2^64, one more than a size can hold. The length 17 keeps the written
  // NUL and the literal's own ending NUL in the string; the reader must not stop at them and take
  // the 1 before them as the whole value.
  const Malformed cases[] = {
      {"empty", ""},
      {"no size", "filename=a\r\ncrc32=21EB719A\r\n"},
      {"no crc32", "filename=a\r\nsize=10\r\n"},
      {"size twice, different", "size=10\r\nsize=11\r\ncrc32=1\r\n"},
      {"crc32 twice, different", "size=10\r\ncrc32=1\r\ncrc32=2\r\n"},
      {"size past 64 bits", "size=18446744073709551616\r\ncrc32=1\r\n"},
      {"size far past", "size=99999999999999999999999\r\ncrc32=1\r\n"},
      {"empty size", "size=\r\ncrc32=1\r\n"},
      {"signed size", "size=-1\r\ncrc32=1\r\n"},
      {"size with a space", "size= 10\r\ncrc32=1\r\n"},
      {"size in hexadecimal", "size=0x10\r\ncrc32=1\r\n"},
      {"nine digits", "size=1\r\ncrc32=121EB719A\r\n"},
      {"empty crc32", "size=1\r\ncrc32=\r\n"},
      {"not hexadecimal", "size=1\r\ncrc32=21EB719G\r\n"},
      {"crc32 with a space", "size=1\r\ncrc32=21EB719A \r\n"},
      {"a bad value repeated", "size=1\r\ncrc32=1\r\nsize=x\r\n"},
      {"a NUL in the value", std::string("size=1\r\ncrc32=1\0", 17) + "2\r\n"},
      {"only keys without =", "size\r\ncrc32\r\n"},
  };
  for (const auto &c : cases) {
    CheckValues values = {12345, 12345};
    EXPECT_FALSE(ReadCheckText(c.text.data(), (DWORD)c.text.size(), &values)) << c.what;
    // The size line may be good before the fault is met, as with size=10 and no crc32 after it;
    // even then it must not reach the caller's values.
    EXPECT_EQ(values.size, 12345u) << c.what;
  }
}

// The reading stays inside the length it is given: text past it is not
// looked at.
TEST(CheckText, ReadsOnlyTheLengthGiven) {
  // These are 23 characters. The first 16 end in the CR after crc32=1, which is enough to end that
  // line; all 23 bring in size=2, which contradicts size=1; 12 stop at crc3, a line with no =
  // sign.
  const std::string text = "size=1\r\ncrc32=1\r\nsize=2";
  CheckValues values;
  EXPECT_TRUE(ReadCheckText(text.data(), (DWORD)text.size() - 7, &values));
  EXPECT_FALSE(ReadCheckText(text.data(), (DWORD)text.size(), &values));
  EXPECT_FALSE(ReadCheckText(text.data(), 12, &values));  // "crc32=" cut short
}

}  // namespace
