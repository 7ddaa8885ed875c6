// UTF-8 and UTF-16 coded here, well-formed or refused; and the host's
// forms of packets' names, under the tests' Russian locale: OEM code page
// 866, ANSI 1251. String literals of this file are in code page 866 (as
// the host's names are) unless marked u8 or u.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/par2/hex.hpp"
#include "tools/par2/par_names.hpp"

namespace {

// The pointer looks into the string's own storage, so the string must outlive the call; its length
// travels apart, which lets a NUL stand inside a name.
const BYTE *Bytes(const std::string &s) { return reinterpret_cast<const BYTE *>(s.data()); }

// The count comes from the converter, not from a terminator, so a NUL inside the text is compared
// too. A refusal must not get here: -1 as a length would become a huge one.
std::u16string Units(const WCHAR *text, int units) {
  return std::u16string(reinterpret_cast<const char16_t *>(text), units);
}

// Kept apart from 0, which is the right answer for empty input.
const int kRefused = -1;

struct Utf8Case {
  const char *what;
  std::string utf8;
  int result;  // the units, or kRefused
  std::u16string utf16;
};

TEST(ParNames, Utf8ToUtf16) {
  // The rows stand in pairs around the borders of what is well-formed. F0 9F 98 80 codes 0x1F600:
  // less 0x10000 that is 0xF600, whose upper ten bits 0x3D give D83D and lower ten 0x200 give
  // DE00. ED A0 80 would give D800, a surrogate, so it is refused. "\xD0" "A" is split because the
  // A would otherwise be read as one more digit of the escape.
  const Utf8Case cases[] = {
      {"nothing", "", 0, u""},
      {"ASCII", "data.bin", 8, u"data.bin"},
      {"a NUL", std::string("a\0b", 3), 3, std::u16string(u"a\0b", 3)},
      {"Cyrillic", u8"отчёт", 5, u"отчёт"},
      {"three bytes", "\xE2\x82\xAC", 1, u"\x20AC"},
      {"the last before the surrogates", "\xED\x9F\xBF", 1, u"\xD7FF"},
      {"the last of the BMP", "\xEF\xBF\xBF", 1, u"\xFFFF"},
      {"four bytes", "\xF0\x9F\x98\x80", 2, u"\xD83D\xDE00"},
      {"the first of four bytes", "\xF0\x90\x80\x80", 2, u"\xD800\xDC00"},
      {"the last code point", "\xF4\x8F\xBF\xBF", 2, u"\xDBFF\xDFFF"},
      {"past the last code point", "\xF4\x90\x80\x80", kRefused, u""},
      {"a lead byte past F4", "\xF5\x80\x80\x80", kRefused, u""},
      {"FF", "a\xFF", kRefused, u""},
      {"overlong '/' in two", "\xC0\xAF", kRefused, u""},
      {"overlong in two, C1", "\xC1\xBF", kRefused, u""},
      {"overlong '/' in three", "\xE0\x80\xAF", kRefused, u""},
      {"overlong U+07FF in three", "\xE0\x9F\xBF", kRefused, u""},
      {"overlong U+FFFF in four", "\xF0\x8F\xBF\xBF", kRefused, u""},
      {"a high surrogate", "\xED\xA0\x80", kRefused, u""},
      {"a low surrogate", "\xED\xBF\xBF", kRefused, u""},
      {"a pair of surrogates, each coded", "\xED\xA0\xBD\xED\xB8\x80", kRefused, u""},
      {"a lone continuation", "a\x80", kRefused, u""},
      {"two bytes cut short", "a\xD0", kRefused, u""},
      {"three bytes cut short", "\xE2\x82", kRefused, u""},
      {"four bytes cut short", "\xF0\x9F\x98", kRefused, u""},
      {"no continuation", "\xD0" "A", kRefused, u""},
      {"no continuation at the third byte", "\xE2\x82" "A", kRefused, u""},
      {"ANSI 1251", "\xEE\xF2\xF7\xB8\xF2", kRefused, u""},
  };
  for (const auto &c : cases) {
    // Twice the longest row's 8 units, so a refusal here comes from the text and not from a lack
    // of room.
    WCHAR out[16];
    const int units = Utf8ToUtf16(Bytes(c.utf8), (DWORD)c.utf8.size(), out, 16);
    // Must end the test on a mismatch, since the next line takes units as a length. After a
    // refusal the buffer is not looked at.
    ASSERT_EQ(units, c.result) << c.what;
    if (units >= 0) EXPECT_EQ(Units(out, units), c.utf16) << c.what;
  }
}

struct Utf16Case {
  const char *what;
  std::u16string utf16;
  int result;  // the bytes, or kRefused
  std::string utf8;
};

TEST(ParNames, Utf16ToUtf8) {
  // A high surrogate counts only with a low one right after it. In D800 D800 DC00 the last two
  // make a good pair, but the first has no partner and the whole text is refused.
  const Utf16Case cases[] = {
      {"nothing", u"", 0, ""},
      {"ASCII", u"data.bin", 8, "data.bin"},
      {"Cyrillic", u"отчёт", 10, u8"отчёт"},
      {"three bytes", u"\x20AC", 3, "\xE2\x82\xAC"},
      {"a pair", u"\xD83D\xDE00", 4, "\xF0\x9F\x98\x80"},
      {"the last pair", u"\xDBFF\xDFFF", 4, "\xF4\x8F\xBF\xBF"},
      {"a high surrogate alone", u"a\xD800", kRefused, ""},
      {"a high surrogate before no low", u"\xD800z", kRefused, ""},
      {"two high surrogates", u"\xD800\xD800\xDC00", kRefused, ""},
      {"a low surrogate alone", u"\xDC00", kRefused, ""},
      {"a pair turned round", u"\xDE00\xD83D", kRefused, ""},
  };
  for (const auto &c : cases) {
    BYTE out[32];
    const int bytes = Utf16ToUtf8(reinterpret_cast<const WCHAR *>(c.utf16.data()),
                                  (int)c.utf16.size(), out, 32);
    ASSERT_EQ(bytes, c.result) << c.what;
    if (bytes >= 0) EXPECT_EQ(Hex(out, bytes), Hex(c.utf8)) << c.what;
  }
}

// Each way, the text fits exactly or is refused, and nothing is written
// past the capacity.
TEST(ParNames, CapacityLimits) {
  // Here fits counts UTF-16 units, not bytes: two Cyrillic letters are four bytes but 2 units, and
  // a letter with a four-byte character is 1 + 2 = 3.
  const struct { std::string utf8; int fits; } utf8_cases[] = {
      {"abc", 3}, {u8"ёё", 2}, {"\xF0\x9F\x98\x80", 2}, {"a\xF0\x9F\x98\x80", 3}};
  // Starting from 0 takes in the capacities that would split a surrogate pair: four bytes into 1
  // unit must be refused, not answered with half a pair.
  for (const auto &c : utf8_cases)
    for (int capacity = 0; capacity <= c.fits; ++capacity) {
      // The four extra units catch writes past the capacity, and keep data() pointing at real
      // storage when the capacity is 0. No text above contains 0x7777, so such a write would show.
      std::vector<WCHAR> out(capacity + 4, 0x7777);
      const int units = Utf8ToUtf16(Bytes(c.utf8), (DWORD)c.utf8.size(), out.data(), capacity);
      EXPECT_EQ(units, capacity == c.fits ? c.fits : kRefused) << Hex(c.utf8) << " in " << capacity;
      for (int i = capacity; i < capacity + 4; ++i) ASSERT_EQ(out[i], 0x7777) << Hex(c.utf8);
    }
  // Now fits counts bytes: the letter takes 1 and the surrogate pair 4, together 5.
  const struct { std::u16string utf16; int fits; } utf16_cases[] = {
      {u"abc", 3}, {u"ё", 2}, {u"\x20AC", 3}, {u"a\xD83D\xDE00", 5}};
  for (const auto &c : utf16_cases)
    for (int capacity = 0; capacity <= c.fits; ++capacity) {
      std::vector<BYTE> out(capacity + 4, 0x77);
      const int bytes = Utf16ToUtf8(reinterpret_cast<const WCHAR *>(c.utf16.data()),
                                    (int)c.utf16.size(), out.data(), capacity);
      EXPECT_EQ(bytes, capacity == c.fits ? c.fits : kRefused) << c.fits << " in " << capacity;
      for (int i = capacity; i < capacity + 4; ++i) ASSERT_EQ(out[i], 0x77);
    }
}

// Every code point but the surrogates goes to UTF-8 and back unchanged,
// in the bytes of its length.
TEST(ParNames, EveryCodePointRoundTrips) {
  // Up to 0xFFFF each code is tried, from 0x10000 on one in seven, about 150,000 of the million
  // there. Code 0 is left out here; a row of Utf8ToUtf16 has a NUL.
  for (DWORD code = 1; code <= 0x10FFFF; code += code < 0x10000 ? 1 : 7) {
    // A surrogate alone has no UTF-8 form; the converter refuses it, which would fail the length
    // check below.
    if (code >= 0xD800 && code < 0xE000) continue;
    WCHAR units[2];
    int count = 1;
    if (code < 0x10000) {
      units[0] = (WCHAR)code;
    } else {
      // The offset from 0x10000 has twenty bits, ten for each half. Offset 0 gives D800 DC00 and
      // the largest, 0xFFFFF, gives DBFF DFFF, so neither half can leave its range.
      units[0] = (WCHAR)(0xD800 + ((code - 0x10000) >> 10));
      units[1] = (WCHAR)(0xDC00 + ((code - 0x10000) & 0x3FF));
      count = 2;
    }
    BYTE utf8[4];
    const int bytes = Utf16ToUtf8(units, count, utf8, 4);
    // The round trip alone would pass if both converters agreed on a wrong form, such as an
    // overlong one; the length rules that out.
    ASSERT_EQ(bytes, code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4) << code;
    WCHAR back[2];
    ASSERT_EQ(Utf8ToUtf16(utf8, bytes, back, 2), count) << code;
    ASSERT_EQ(Units(back, count), Units(units, count)) << code;
  }
}

// An empty form means that the name has none of that kind and the result must be an empty string.
struct FormsCase {
  const char *what;
  std::string name;  // as a packet gives it
  std::string utf8;  // the expected forms, in code page 866
  std::string ansi;
};

TEST(ParNames, HostFormsOfName) {
  // MAX_PATH is 260, so 259 bytes and the terminator fill it exactly.
  const std::string longest(MAX_PATH - 1, 'n');
  std::string cyrillic_longest;
  // Each letter is D0 B6 in UTF-8 and the single byte A6 in code page 866: 518 bytes go in and 259
  // come out, so the limit must be on the converted name and not on the packet's bytes.
  for (int i = 0; i < MAX_PATH - 1; ++i) cyrillic_longest += u8"ж";
  // The ANSI bytes EE F2 are no UTF-8, as EE calls for a continuation byte and F2 is none; that
  // row therefore has only the ANSI form. Plain ASCII reads the same both ways and has both.
  const FormsCase cases[] = {
      {"ASCII", "data.bin.001", "data.bin.001", "data.bin.001"},
      {"Cyrillic in UTF-8", u8"отчёт.bin", "отчёт.bin", ""},
      {"Cyrillic in ANSI 1251", "\xEE\xF2\xF7\xB8\xF2.bin", "", "отчёт.bin"},
      {"capitals and a sign of 866", u8"ОТЧЁТ №1", "ОТЧЁТ №1", ""},
      {"a character without an OEM byte", u8"café", "", ""},
      {"the euro sign", u8"\u20AC.txt", "", ""},
      {"four bytes", u8"\U0001F600.txt", "", ""},
      {"a path", "sub/data.bin", "", ""},
      {"a Windows path", "sub\\data.bin", "", ""},
      {"a drive", "c:data.bin", "", ""},
      {"a NUL inside", std::string("data\0.bin", 9), "", ""},
      {"nothing", "", "", ""},
      {"the folder", ".", "", ""},
      {"its parent", "..", "", ""},
      {"a name of dots and more", "..a", "..a", "..a"},
      {"the longest", longest, longest, longest},
      {"one too long", longest + "n", "", ""},
      // The UTF-8 of this name takes two bytes a letter, more than MAX_PATH.
      {"the longest in Cyrillic", cyrillic_longest, std::string(MAX_PATH - 1, '\xA6'), ""},
      {"one too long in Cyrillic", cyrillic_longest + u8"ж", "", ""},
  };
  for (const auto &c : cases) {
    HostNameForms forms;
    // Filled with a byte that is not zero, so an empty form passes only if the function wrote its
    // terminator; zeroed memory would hide a missing one.
    std::memset(&forms, 0x55, sizeof forms);
    HostFormsOfName(Bytes(c.name), (DWORD)c.name.size(), &forms);
    ASSERT_LT(std::char_traits<char>::length(forms.utf8), (size_t)MAX_PATH) << c.what;
    ASSERT_LT(std::char_traits<char>::length(forms.ansi), (size_t)MAX_PATH) << c.what;
    // Compared as hexadecimal, so a failure shows the bytes whatever code page the console has.
    EXPECT_EQ(Hex(std::string(forms.utf8)), Hex(c.utf8)) << c.what;
    EXPECT_EQ(Hex(std::string(forms.ansi)), Hex(c.ansi)) << c.what;
  }
}

// Low byte first: the unit 0x0436 becomes 36 04.
std::string Utf16Le(const std::u16string &text) {
  std::string bytes;
  // The casts are needed because a braced list refuses to narrow an int to char.
  for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return bytes;
}

TEST(ParNames, HostFormOfUnicodeName) {
  const std::u16string longest(MAX_PATH - 1, u'ж');
  const struct { const char *what; std::u16string name; std::string form; } cases[] = {
      {"ASCII", u"data.bin", "data.bin"},
      {"Cyrillic", u"отчёт.bin", "отчёт.bin"},
      {"without an OEM byte", u"caf\xE9", ""},
      {"a pair of surrogates", u"\xD83D\xDE00", ""},
      {"a surrogate alone", u"a\xD800", ""},
      {"a path", u"sub/data.bin", ""},
      {"a Windows path", u"sub\\data.bin", ""},
      {"a drive", u"c:x", ""},
      {"a NUL inside", std::u16string(u"a\0b", 3), ""},
      {"nothing", u"", ""},
      {"its parent", u"..", ""},
      {"the longest", longest, std::string(MAX_PATH - 1, '\xA6')},
      {"one too long", longest + u"ж", ""},
  };
  for (const auto &c : cases) {
    const std::string bytes = Utf16Le(c.name);
    char form[MAX_PATH];
    std::memset(form, 0x55, sizeof form);
    // The length is in units, not bytes: the Cyrillic row is 18 bytes long and passes 9.
    HostFormOfUnicodeName(Bytes(bytes), (DWORD)c.name.size(), form);
    EXPECT_EQ(Hex(std::string(form)), Hex(c.form)) << c.what;
  }
}

}  // namespace
