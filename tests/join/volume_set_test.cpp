// Which names are volumes of which set, and which lists of sizes make a set
// that joins.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tools/common/name_set.hpp"
#include "tools/join/volume_set.hpp"

namespace {

// Checks the decisions a join rests on without touching a file. SetNameLength and VolumeNumberIn
// turn an entry's name into a set name and a number. BeginSetSizes, AddVolumeSize and IsSoundSet
// judge the sizes, which have to be added in volume order, because the first is the measure for
// the others and the last may be smaller.
constexpr ULONGLONG kGiB = 1ull << 30;

TEST(SetName, ADotAndThreeDigitsOrMore) {
  // A length of 0 means no volume, which is also the answer for .001 with nothing before its dot.
  // The last dot counts, so a.b.001 gives 3.
  const struct { const char *name; int length; } cases[] = {
      {"a.001", 1},       {"a.007", 1},        {"a.999", 1},      {"a.1000", 1},
      {"a.b.001", 3},     {"my file.002", 7},  {"a.000", 1},      {"a.0001", 1},
      {"a.01", 0},        {"a.1", 0},          {"a.bat", 0},      {"a.001x", 0},
      {"a001", 0},        {".001", 0},         {"001", 0},        {"a.", 0},
      {"a.00a1", 0},      {"", 0},             {"a.12345678901234567890", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(SetNameLength(c.name), c.length) << c.name;
}

// A number too large is returned as 0x7FFFFFFF and is not named, so 2147483646 is the highest that
// is. Zero stands for volume 000 as well as for no volume.
TEST(SetName, VolumeNumbersOfASet) {
  BYTE fold[256];
  BuildNameFold(fold);
  // named: the name cut gives that volume.
  const struct { const char *entry, *set; int number; bool named; } cases[] = {
      {"a.001", "a", 1, true},          {"A.002", "a", 2, true},
      {"a.999", "a", 999, true},        {"a.1000", "a", 1000, true},
      {"a.0003", "a", 3, false},        {"a.01000", "a", 1000, false},
      {"a.000", "a", 0, false},         {"a.01", "a", 0, false},
      {"ab.001", "a", 0, false},        {"a.001.bak", "a", 0, false},
      {"b.001", "a", 0, false},         {"a", "a", 0, false},
      {"a.", "a", 0, false},            {"a.b.001", "a.b", 1, true},
      {"a.99999999999", "a", 0x7FFFFFFF, false},
      {"a.2147483647", "a", 0x7FFFFFFF, false},
      {"a.2147483646", "a", 0x7FFFFFFE, true},
  };
  for (const auto &c : cases) {
    // Starts as the wrong answer, so a call that leaves it unset fails.
    bool named = !c.named;
    EXPECT_EQ(VolumeNumberIn(c.entry, c.set, lstrlenA(c.set), fold, &named), c.number)
        << c.entry << " in " << c.set;
    EXPECT_EQ(named, c.named) << c.entry << " in " << c.set;
  }
}

bool Sound(std::initializer_list<ULONGLONG> sizes, ULONGLONG *total = nullptr) {
  SetSizes s;
  BeginSetSizes(&s);
  for (ULONGLONG size : sizes) AddVolumeSize(&s, size);
  // Handed out before the verdict, so a refused set reports its total too.
  if (total) *total = s.total;
  return IsSoundSet(s);
}

TEST(SetSizes, EveryVolumeButTheLastOfTheFirstsSizeAndTheLastNotLarger) {
  const struct { const char *what; std::initializer_list<ULONGLONG> sizes; bool sound; } cases[] = {
      {"no volume", {}, false},
      {"one", {100}, true},
      {"one empty", {0}, true},
      {"a short last", {100, 100, 1}, true},
      {"an even last", {100, 100, 100}, true},
      {"an empty last", {100, 0}, true},
      {"a last larger than the first", {100, 101}, false},
      {"a short middle", {100, 99, 50}, false},
      {"a long middle", {100, 101, 50}, false},
      {"a short first", {99, 100, 100}, false},
      {"two short, one in the middle", {100, 50, 50}, false},
      {"past 4 GiB each", {5 * kGiB, 5 * kGiB, kGiB}, true},
      {"differing above 32 bits", {5 * kGiB, kGiB, kGiB}, false},
  };
  // 5 GiB and 1 GiB agree in their low 32 bits, so sizes cut to 32 bits would make the last case
  // look sound.
  for (const auto &c : cases) EXPECT_EQ(Sound(c.sizes), c.sound) << c.what;
}

TEST(SetSizes, TotalsIn64Bits) {
  ULONGLONG total = 0;
  EXPECT_TRUE(Sound({3 * kGiB, 3 * kGiB, 7}, &total));
  EXPECT_EQ(total, 6 * kGiB + 7);
  // Sizes no file system has, but a total that would wrap is no set.
  EXPECT_FALSE(Sound({~0ull / 2 + 1, ~0ull / 2 + 1}, &total));
  // Twice 2^63 - 1 is 2^64 - 2, which still fits; one byte more in each gives 2^64, which wraps to
  // 0.
  EXPECT_TRUE(Sound({~0ull / 2, ~0ull / 2}, &total));
  EXPECT_EQ(total, ~0ull - 1);
}

}  // namespace
