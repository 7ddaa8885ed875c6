// Table checks of the padding rules, run on the compiled function itself.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tools/fill/pad_number.hpp"

namespace {

struct PadCase {
  const char *source;
  int width;
  const char *expected;
};

const PadCase kPadCases[] = {
    // The everyday cases.
    {"shot1", 2, "shot01"},
    {"shot2", 2, "shot02"},
    {"shot10", 2, "shot10"},
    {"shot7", 3, "shot007"},
    {"shot0007", 3, "shot007"},
    {"shot007", 2, "shot07"},
    {"shot007", 1, "shot7"},
    {"shot007", 0, "shot7"},
    {"shot000", 0, "shot0"},
    {"shot000", 2, "shot00"},
    {"0", 0, "0"},
    // Only the first run changes.
    {"a1b2", 3, "a001b2"},
    {"v01.2.03", 0, "v1.2.03"},
    // Where the run sits.
    {"12abc", 4, "0012abc"},
    {"abc12", 4, "abc0012"},
    {"7", 3, "007"},
    // No number: the name stays, whatever the width.
    {"readme.txt", 5, "readme.txt"},
    {"", 3, ""},
    {"..", 3, ".."},
    // Runs beyond 32 bits keep their digits; no value wraps around.
    {"big99999999999", 3, "big99999999999"},
    {"x4294967297", 12, "x004294967297"},
    {"x2147483648", 0, "x2147483648"},
    {"x00000000000000000000042", 3, "x042"},
    // A negative width counts as 0.
    {"shot007", -3, "shot7"},
    {"shot5", INT_MIN, "shot5"},
    // Code page 866 letters and other high bytes are no digits.
    {"снимок7", 3, "снимок007"},
    {"\xB1\xB2\xF0\xF9" "5", 2, "\xB1\xB2\xF0\xF9" "05"},
    {"\x80" "9\xFF", 2, "\x80" "09\xFF"},
};

TEST(FillPadFirstNumber, Table) {
  for (const PadCase &c : kPadCases) {
    char out[kMaxNameLength + 1];
    EXPECT_TRUE(PadFirstNumber(out, c.source, c.width))
        << c.source << " width " << c.width;
    EXPECT_STREQ(c.expected, out) << c.source << " width " << c.width;
  }
}

// A file type's digits name its format, not a count: such a name has no
// number, at any width, and adds nothing to the proposed width.
TEST(FillTypedName, DigitsInsideTheTypeAreNoNumber) {
  for (const char *name : {"intro.mp3", "clip.mp4", "photo.jp2", "archive.7z",
                           "data.tar.bz2", "a.b2c", "song.mp4"}) {
    EXPECT_EQ(0, FirstNumberLength(name)) << name;
    for (int width : {0, 1, 2, 3, 9}) {
      char out[kMaxNameLength + 1];
      EXPECT_TRUE(PadFirstNumber(out, name, width)) << name << " width " << width;
      EXPECT_STREQ(name, out) << name << " width " << width;
    }
  }
}

TEST(FillTypedName, NumberBeforeTheTypeOrAllDigitTypeIsPadded) {
  const struct {
    const char *name;
    int number_length;
    int width;
    const char *expected;
  } cases[] = {
      {"shot1.mp3", 1, 3, "shot001.mp3"},
      {"shot10.png", 2, 2, "shot10.png"},
      {"v2.7z", 1, 3, "v002.7z"},
      // A type of digits alone numbers the name.
      {"log.1", 1, 2, "log.01"},
      {"log.010", 3, 2, "log.10"},
      {"x.tar.2", 1, 2, "x.tar.02"},
      {"1.2.3", 1, 2, "01.2.3"},
      // Digits before the type are found as ever, wherever they are.
      {"2024.mp3", 4, 5, "02024.mp3"},
      {"mp3 player 1.txt", 1, 2, "mp03 player 1.txt"},
      // A dot that is the first or the last character starts no type.
      {".7z", 1, 2, ".07z"},
      {"a.7z.", 1, 2, "a.07z."},
      // Before a type of digits alone, the file's own type is passed over.
      {"movie.mp4.001", 3, 3, "movie.mp4.001"},
      {"movie.mp4.010", 3, 2, "movie.mp4.10"},
      {"song.mp3.1", 1, 2, "song.mp3.01"},
      {"clip.h264.2", 1, 2, "clip.h264.02"},
      {"scan.jp2.7", 1, 3, "scan.jp2.007"},
      {"a.b2c.3", 1, 2, "a.b2c.03"},
      // ... unless it is all digits too, or a number comes before it.
      {"img.0012.raw", 4, 5, "img.00012.raw"},
      {"a.12.3", 2, 3, "a.012.3"},
      {"take2.mp4.001", 1, 3, "take002.mp4.001"},
      {"x2.y3.4", 1, 2, "x02.y3.4"},
      // Only the last type makes the one before it a type.
      {"report.v2.docx", 1, 3, "report.v002.docx"},
      // Its dots are counted as for the last type: a first dot is none.
      {".mp4.001", 1, 2, ".mp04.001"},
      {"mp4.001", 1, 2, "mp04.001"},
      {"a..001", 3, 2, "a..01"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.number_length, FirstNumberLength(c.name)) << c.name;
    char out[kMaxNameLength + 1];
    EXPECT_TRUE(PadFirstNumber(out, c.name, c.width)) << c.name;
    EXPECT_STREQ(c.expected, out) << c.name << " width " << c.width;
  }
}

TEST(FillPadFirstNumber, LongestNameFitsOneMoreIsRefused) {
  const std::string name = std::string(255, 'a') + "1";  // 256 characters
  char out[kMaxNameLength + 1];
  ASSERT_TRUE(PadFirstNumber(out, name.c_str(), 4));
  EXPECT_EQ(std::string(255, 'a') + "0001", out);
  EXPECT_FALSE(PadFirstNumber(out, name.c_str(), 5));
  EXPECT_STREQ("", out);
}

TEST(FillPadFirstNumber, HugeWidthsAreRefusedAndWriteNothing) {
  for (int width : {260, 1000000, INT_MAX - 1, INT_MAX}) {
    char out[kMaxNameLength + 2];
    out[kMaxNameLength + 1] = '#';
    EXPECT_FALSE(PadFirstNumber(out, "shot1", width)) << width;
    EXPECT_STREQ("", out);
    EXPECT_EQ('#', out[kMaxNameLength + 1]);
  }
}

TEST(FillPadFirstNumber, NameWithoutNumberStaysAtAnyWidth) {
  const std::string name(kMaxNameLength, 'z');
  char out[kMaxNameLength + 1];
  EXPECT_TRUE(PadFirstNumber(out, name.c_str(), INT_MAX));
  EXPECT_EQ(name, out);
}

TEST(FillPadFirstNumber, LongDigitRunIsKeptAsText) {
  const std::string run(200, '9');
  char out[kMaxNameLength + 1];
  ASSERT_TRUE(PadFirstNumber(out, ("n" + run).c_str(), 3));
  EXPECT_EQ("n" + run, out);
  ASSERT_TRUE(PadFirstNumber(out, (std::string(250, '0') + "5").c_str(), 2));
  EXPECT_STREQ("05", out);
}

TEST(FillPadFirstNumber, SourceWithoutTerminatorInNameLengthIsRefused) {
  std::string name(kMaxNameLength + 20, 'q');  // terminated only past the field
  name[3] = '1';
  char out[kMaxNameLength + 1];
  EXPECT_FALSE(PadFirstNumber(out, name.c_str(), 2));
  EXPECT_STREQ("", out);
}

TEST(FillFirstNumberLength, StopsAtTheEndOfTheNameField) {
  const std::string digits(kMaxNameLength + 20, '1');  // terminated only past it
  EXPECT_EQ(kMaxNameLength + 1, FirstNumberLength(digits.c_str()));
}

TEST(FillFirstNumberLength, Table) {
  const struct {
    const char *name;
    int expected;
  } cases[] = {
      {"shot10", 2},  {"shot0007", 4}, {"a1b22", 1},
      {"12abc", 2},   {"abc123", 3},   {"readme", 0},
      {"", 0},        {"снимок42", 2}, {"\xB0\xB9x", 0},
      {"x99999999999", 11},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.expected, FirstNumberLength(c.name)) << c.name;
}

}  // namespace
